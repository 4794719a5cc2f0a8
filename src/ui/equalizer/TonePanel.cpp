/*
 * Builds the bass and treble shelf controls and binds them to the toneControl record of the
 * current tab through a locator that reads the tab bar on each use. A fifth binding shares the
 * bass turnover bar and finds its field only on the subwoofer tab, where the bar sets the low-pass
 * corner. After a user edit each binding's follow-up runs the matching refresher inside
 * workspace.Refresh; after an undo the BindingSet runs the same refresher as a settle. ShowFor
 * switches which controls show and how the shared bar is named.
 */
#include "ui/equalizer/TonePanel.h"

#include <QLabel>
#include <QSlider>
#include <QTabBar>

#include <array>
#include <tuple>

#include "core/AppState.h"
#include "dsp/FilterDesign.h"
#include "link/EditOperation.h"
#include "model/EditableFields.h"
#include "model/ParameterImage.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/equalizer/PageControls.h"
#include "ui/BindingSet.h"
#include "ui/SliderBinding.h"
#include "ui/UiContext.h"
#include "workspace/Workspace.h"

namespace mzr {
namespace {

// Caption table rows for the four column captions.
constexpr int kBassRow = 61;
constexpr int kTrebleRow = 62;
constexpr int kBassFreqRow = 63;
constexpr int kTrebleFreqRow = 64;

}  // namespace

TonePanel::TonePanel(UiContext& context, const QTabBar& tabs, Refreshers refreshers, QWidget* parent)
    : QWidget(parent), m_context(context), m_tabs(tabs), m_refreshers(std::move(refreshers)) {
  setObjectName(QStringLiteral("tonePanel"));
  // kHeight + 76 = 196, the same height as SubwooferPanel::kHeight.
  resize(kWidth, kHeight + 76);

  // Two gain columns, bass then treble, lined up with the band bars beside them.
  m_bassCaption = MakeCaption(this, QString(), Qt::AlignCenter, "StaticText27");
  m_bassCaption->setGeometry(0, 2, 48, 20);
  m_bassGain = MakeTrackBar(this, "TrackBar2", Qt::Vertical, slider::shelfGain.minPosition,
                            slider::shelfGain.maxPosition, slider::shelfGain.constant);
  m_bassGain->setGeometry(14, 24, 20, 130);
  m_bassGainText = MakeValueText(this, "Edit1", QStringLiteral("    0dB"));
  m_bassGainText->setGeometry(1, 158, 46, 16);

  m_trebleCaption = MakeCaption(this, QString(), Qt::AlignCenter, "StaticText28");
  m_trebleCaption->setGeometry(48, 2, 48, 20);
  m_trebleGain = MakeTrackBar(this, "TrackBar1", Qt::Vertical, slider::shelfGain.minPosition,
                              slider::shelfGain.maxPosition, slider::shelfGain.constant);
  m_trebleGain->setGeometry(62, 24, 20, 130);
  m_trebleGainText = MakeValueText(this, "Edit2", QStringLiteral("    0dB"));
  m_trebleGainText->setGeometry(49, 158, 46, 16);

  // The turnover column, which the subwoofer panel leaves uncovered.
  const int x = kCornerColumnLeft;
  // w = 196 - 98 = 98, so each corner text of width 62 starts at 98 + 18 = 116, centred in the
  // column.
  const int w = kWidth - kCornerColumnLeft;
  m_bassFreqCaption = MakeCaption(this, QString(), Qt::AlignCenter, "StaticText31");
  m_bassFreqCaption->setGeometry(x, 0, w, 17);
  m_bassFreq = MakeTrackBar(this, "TrackBar3", Qt::Horizontal, slider::bassCorner.minPosition,
                            slider::bassCorner.maxPosition, 5);
  m_bassFreq->setGeometry(x + 4, 18, w - 8, 20);
  m_bassFreqText = MakeValueText(this, "Edit3", QStringLiteral("500Hz"));
  m_bassFreqText->setGeometry(x + (w - 62) / 2, 39, 62, 16);

  m_trebleFreqCaption = MakeCaption(this, QString(), Qt::AlignCenter, "StaticText32");
  m_trebleFreqCaption->setGeometry(x, 60, w, 17);
  m_trebleFreq = MakeTrackBar(this, "TrackBar32", Qt::Horizontal, slider::trebleCorner.minPosition,
                              slider::trebleCorner.maxPosition, 5);
  m_trebleFreq->setGeometry(x + 4, 78, w - 8, 20);
  m_trebleFreqText = MakeValueText(this, "Edit31", QStringLiteral("1KHz"));
  m_trebleFreqText->setGeometry(x + (w - 62) / 2, 99, 62, 16);

  // The four bars bound to the current full-range tab's tone record (TrackBar2Change,
  // TrackBar1Change, TrackBar3Change, TrackBar32Change): a move stores and sends the shelf's
  // pair, then the tone refresher shows the record, designs both shelves and draws.
  const auto channel = [this]() -> std::optional<SliderBinding::Place> {
    const int ch = m_tabs.currentIndex();
    // No current tab (-1), the subwoofer tab and anything past it give no place, so the four tone
    // bindings find no field there; tabs 0 to 4 give {0, tab}.
    if (ch < 0 || ch >= kSubwooferChannel) return std::nullopt;
    return SliderBinding::Place{0, ch};
  };
  const auto refreshTone = [this](const FieldElement&, bool edited) {
    // The refresher redraws the record, both shelves and the curve, so a single bar move updates
    // the whole channel.
    if (edited) m_context.workspace.Refresh([this] { m_refreshers.refreshTone(); });
  };
  const std::array<std::tuple<SliderBinding**, QSlider*, QLabel*, const char*>, 4> tone{{
      {&m_bassGainBinding, m_bassGain, m_bassGainText, "bassGain"},
      {&m_trebleGainBinding, m_trebleGain, m_trebleGainText, "trebleGain"},
      {&m_bassFreqBinding, m_bassFreq, m_bassFreqText, "bassFreq"},
      {&m_trebleFreqBinding, m_trebleFreq, m_trebleFreqText, "trebleFreq"},
  }};
  for (const auto& [binding, bar, text, member] : tone) {
    *binding = new SliderBinding(context, Editable("toneControl", member), bar, text, channel, this);
    (*binding)->setFollowUp(refreshTone);
    // m_settleTone is handed over by address here and only assigned at the end of the constructor.
    context.bindings.Add(*binding, &m_settleTone);
  }
  // On the subwoofer tab TrackBar3 is the low-pass corner: a second binding on the same bar,
  // whose locator finds its field only there. A move stores and sends the low-pass pair, then
  // the subwoofer refresher designs the channel and draws.
  m_lowPassBinding = new SliderBinding(
      context, Editable("subLpfFreq"), m_bassFreq, m_bassFreqText,
      [this]() -> std::optional<SliderBinding::Place> {
        if (m_tabs.currentIndex() != kSubwooferChannel) return std::nullopt;
        // The low-pass field has a single element, so the place is fixed.
        return SliderBinding::Place{0, 0};
      },
      this);
  m_lowPassBinding->setFollowUp([this](const FieldElement&, bool edited) {
    // The subwoofer refresher designs the whole channel, low-pass slots included, then draws.
    if (edited) m_context.workspace.Refresh([this] { m_refreshers.refreshSubwooferPanel(); });
  });
  context.bindings.Add(m_lowPassBinding, &m_settleLowPass);
  // All four tone bindings share this settle, so an undo that shows several of them still
  // refreshes once.
  m_settleTone = [this] { m_refreshers.refreshTone(); };
  m_settleLowPass = [this] { m_refreshers.refreshSubwooferPanel(); };
}

void TonePanel::Refresh() {
  // A zero shelf gain stays 0 here and in the image: its section is designed flat.
  for (SliderBinding* binding : {m_bassGainBinding, m_trebleGainBinding, m_bassFreqBinding, m_trebleFreqBinding}) {
    binding->Show();
  }
}

void TonePanel::ShowLowPassCorner() { m_lowPassBinding->Show(); }

void TonePanel::ShowFor(bool subwooferTab) {
  m_subwooferTab = subwooferTab;
  for (QWidget* w : std::initializer_list<QWidget*>{m_bassCaption, m_trebleCaption, m_bassGain, m_trebleGain,
                                                    m_bassGainText, m_trebleGainText, m_trebleFreq,
                                                    m_trebleFreqText, m_trebleFreqCaption}) {
    // The bass turnover caption and text are not in this list, so they stay visible on every tab
    // together with the bar.
    w->setVisible(!subwooferTab);
  }
  m_bassFreq->setVisible(true);
  // The shared bar's accessible name depends on the tab, so it is set again on each switch.
  ApplyAccessibleNames();
}

void TonePanel::Flatten() {
  // Treble first, then bass; each Move acts as a user move, so each one triggers its own store,
  // send and follow-up refresh.
  m_trebleGainBinding->Move(slider::shelfGain.constant);
  m_bassGainBinding->Move(slider::shelfGain.constant);
}

void TonePanel::ApplyLanguage() {
  const AppState& state = m_context.state;
  m_bassCaption->setText(Caption(state, kBassRow));
  m_trebleCaption->setText(Caption(state, kTrebleRow));
  m_bassFreqCaption->setText(Caption(state, kBassFreqRow));
  m_trebleFreqCaption->setText(Caption(state, kTrebleFreqRow));
  ApplyAccessibleNames();
}

void TonePanel::ApplyAccessibleNames() {
  const AppState& state = m_context.state;
  m_bassGain->setAccessibleName(Caption(state, "低音增益", "Bass gain"));
  m_bassGainText->setAccessibleName(Caption(state, "低音增益 dB", "Bass gain dB"));
  m_trebleGain->setAccessibleName(Caption(state, "高音增益", "Treble gain"));
  m_trebleGainText->setAccessibleName(Caption(state, "高音增益 dB", "Treble gain dB"));
  // The same bar is named as the low-pass corner on the subwoofer tab and as the bass turnover
  // elsewhere, following the last ShowFor.
  if (m_subwooferTab) {
    m_bassFreq->setAccessibleName(Caption(state, "低通滤波频率", "Low-pass frequency"));
    m_bassFreqText->setAccessibleName(Caption(state, "低通滤波频率 Hz", "Low-pass frequency Hz"));
  } else {
    m_bassFreq->setAccessibleName(Caption(state, "低音折转频率", "Bass turnover frequency"));
    m_bassFreqText->setAccessibleName(Caption(state, "低音折转频率 Hz", "Bass turnover frequency Hz"));
  }
  m_trebleFreq->setAccessibleName(Caption(state, "高音折转频率", "Treble turnover frequency"));
  m_trebleFreqText->setAccessibleName(Caption(state, "高音折转频率 Hz", "Treble turnover frequency Hz"));
}

}  // namespace mzr
