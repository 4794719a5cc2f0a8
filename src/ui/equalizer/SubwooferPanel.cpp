/*
 * Builds the subwoofer panel's two parametric sections and its low-pass and routing controls, and
 * ties each control to the image through a binding. Each slider binding stores its member of
 * section k; when the edit came from the user, its follow-up redesigns both sections in the shared
 * graph and redraws. The slope group and LR->SW are stored only on clicks. Undo settles redraw the
 * graph only while the subwoofer channel is selected. Refresh, Flatten and ApplyLanguage act on
 * controls the constructor has already built.
 */
#include "ui/equalizer/SubwooferPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "core/AppState.h"
#include "dsp/FilterDesign.h"
#include "link/EditOperation.h"
#include "workspace/EditIntents.h"
#include "workspace/Workspace.h"
#include "model/EditableFields.h"
#include "model/ParameterImage.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/SkinRole.h"
#include "ui/equalizer/PageControls.h"
#include "ui/BindingSet.h"
#include "ui/ChoiceBinding.h"
#include "ui/SliderBinding.h"
#include "ui/ToggleBinding.h"
#include "ui/UiContext.h"
#include "ui/equalizer/ResponseGraphWidget.h"

namespace mzr {
namespace {

// Caption table rows for the low-pass switch and the slope group title.
constexpr int kLowPassRow = 112;
constexpr int kSlopeRow = 113;
// Bit mask handed to the LR->SW toggle binding, so only this bit of masterFlags follows the check
// box.
constexpr int kMasterFlagLrToSw = 1;  // bit of masterFlags

// Control names per section k, as the unit's documents list them.
constexpr const char* kGainBars[] = {"TrackBar31", "TrackBar35"};
constexpr const char* kFreqBars[] = {"TrackBar33", "TrackBar37"};
constexpr const char* kQBars[] = {"TrackBar34", "TrackBar36"};
constexpr const char* kGainTexts[] = {"Edit34", "Edit35"};
constexpr const char* kFreqTexts[] = {"Edit32", "Edit37"};
constexpr const char* kQTexts[] = {"Edit33", "Edit36"};
// Starting positions of the two frequency bars, also formatted into their initial texts.
constexpr int kFreqStart[] = {60, 80};
constexpr const char* kSlopeTexts[] = {"12dB/OCT", "24dB/OCT", "36dB/OCT", "48dB/OCT"};
constexpr const char* kGainScale[] = {"+3", "0", "-3", "-6", "-9", "-12"};

constexpr int kSectionWidth = 246;
constexpr int kGainBarTop = 26;
constexpr int kGainBarHeight = 136;

// Display name of section k, counted from one: k = 0 gives "PEQ1".
QString SectionName(int k) { return QStringLiteral("PEQ%1").arg(k + 1); }

}  // namespace

SubwooferPanel::SubwooferPanel(UiContext& context, ResponseGraphWidget& graph, QWidget* parent)
    : QWidget(parent), m_context(context), m_graph(graph) {
  setObjectName(QStringLiteral("Panel1"));
  SetSkinRole(this, SkinRole::PanelBackground);
  setAttribute(Qt::WA_StyledBackground, true);
  resize(kWidth, kHeight);

  for (int k = 0; k < kSections; ++k) {
    const auto i = static_cast<std::size_t>(k);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("subSection%1").arg(k));
    SetSkinRole(box, SkinRole::SubSection);
    // Each box is 246 wide with 6 between: section 0 starts at x 6, section 1 at 258.
    box->setGeometry(6 + (kSectionWidth + 6) * k, 4, kSectionWidth, kHeight - 8);
    QLabel* title = MakeCaption(box, SectionName(k), Qt::AlignLeft | Qt::AlignVCenter);
    SetSkinRole(title, SkinRole::SectionTitle);
    title->setGeometry(8, 3, 60, 16);

    // Gain column: caption, bar with its scale, text.
    MakeCaption(box, QStringLiteral("Cut:"), Qt::AlignCenter)->setGeometry(4, 22, 44, 14);
    m_gain[i] = MakeTrackBar(box, kGainBars[k], Qt::Vertical, slider::subPeqGain.minPosition,
                             slider::subPeqGain.maxPosition, slider::subPeqGain.constant);
    m_gain[i]->setGeometry(32, kGainBarTop + 12, 20, kGainBarHeight - 12);
    // Travel is 136 - 24 = 112 pixels, so the six marks sit at tops 38, 60, 82, 105, 127 and 150
    // (s * 112 / 5 truncated), spanning the bar from +3 at the top to -12 at the bottom.
    const int travel = kGainBarHeight - 12 - 12;
    for (int s = 0; s < 6; ++s) {
      QLabel* mark = MakeCaption(box, QString::fromLatin1(kGainScale[s]), Qt::AlignRight | Qt::AlignVCenter);
      SetSkinRole(mark, SkinRole::ScaleCaption);
      mark->setGeometry(4, kGainBarTop + 12 + 6 + s * travel / 5 - 6, 26, 12);
    }
    m_gainText[i] = MakeValueText(box, kGainTexts[k], QStringLiteral("0"));
    m_gainText[i]->setGeometry(12, kGainBarTop + kGainBarHeight + 2, 60, 16);

    // Frequency and Q rows.
    MakeCaption(box, QStringLiteral("fc:"), Qt::AlignRight | Qt::AlignVCenter)->setGeometry(78, 34, 24, 20);
    m_freq[i] = MakeTrackBar(box, kFreqBars[k], Qt::Horizontal, slider::subPeqFreq.minPosition,
                             slider::subPeqFreq.maxPosition, kFreqStart[k]);
    m_freq[i]->setGeometry(106, 34, 132, 20);
    m_freqText[i] = MakeValueText(box, kFreqTexts[k], ToText(FormatHz(kFreqStart[k])));
    m_freqText[i]->setGeometry(172, 58, 64, 16);

    MakeCaption(box, QStringLiteral("Q:"), Qt::AlignRight | Qt::AlignVCenter)->setGeometry(78, 100, 24, 20);
    m_q[i] = MakeTrackBar(box, kQBars[k], Qt::Horizontal, slider::subPeqQ.minPosition, slider::subPeqQ.maxPosition, 1);
    m_q[i]->setGeometry(106, 100, 132, 20);
    m_qText[i] = MakeValueText(box, kQTexts[k], ToText(FormatQ(1)));
    m_qText[i]->setGeometry(172, 124, 64, 16);

    // Each bar stores its member of section k and sends the section's span, then both
    // sections are designed again and the curve drawn (TrackBar31Change, TrackBar37Change,
    // TrackBar36Change).
    const auto place = [k] { return std::optional<SliderBinding::Place>({0, k}); };
    // Redraws only for the user's edits, not when a refresh shows the image.
    const auto redraw = [this](const FieldElement&, bool edited) {
      if (edited) RedrawSections();
    };
    const std::array<std::pair<QSlider*, QLabel*>, 3> controls{
        {{m_gain[i], m_gainText[i]}, {m_freq[i], m_freqText[i]}, {m_q[i], m_qText[i]}}};
    const std::array<const EditableField*, 3> rows{&Editable("subPeq", "gain"), &Editable("subPeq", "freq"),
                                                   &Editable("subPeq", "qIndex")};
    for (std::size_t c = 0; c < controls.size(); ++c) {
      auto* binding = new SliderBinding(context, *rows[c], controls[c].first, controls[c].second, place, this);
      binding->setFollowUp(redraw);
      // Stored at 3k + c so gain, frequency and Q of section k are adjacent, as gainBinding and
      // Flatten index them.
      m_bindings[3 * i + c] = binding;
      // m_redraw is handed over by address here and only gets its function below, after the loop.
      context.bindings.Add(binding, &m_redraw);
    }
  }

  m_redraw = [this] {
    // The graph is shared with the other tabs, so an undo on a hidden subwoofer panel must not
    // overwrite another channel's curve.
    if (m_context.state.selectedChannel == kSubwooferChannel) RedrawSections();
  };

  // The low-pass switch, its slope and LR->SW; the low-pass frequency bar is just right of it.
  const int x = 6 + 2 * (kSectionWidth + 6);
  // x = 6 + 2 * 252 = 510 and w = 668 - 510 - 2 = 156: the column right of the two sections.
  const int w = kWidth - x - 2;
  m_lowPass = new QCheckBox(this);
  m_lowPass->setObjectName(QStringLiteral("suiCheckBox15"));
  SetSkinRole(m_lowPass, SkinRole::PageLamp);
  m_lowPass->setChecked(true);
  m_lowPass->setGeometry(x + 4, 6, w - 4, 20);
  m_slopeGroup = new QGroupBox(this);
  m_slopeGroup->setObjectName(QStringLiteral("suiRadioGroup4"));
  m_slopeGroup->setGeometry(x, 30, w, 122);
  m_slopeButtons = new QButtonGroup(this);
  for (int s = 0; s < kSlopes; ++s) {
    auto* item = new QRadioButton(QString::fromLatin1(kSlopeTexts[s]), m_slopeGroup);
    item->setObjectName(QStringLiteral("suiRadioGroup4Item%1").arg(s));
    SetSkinRole(item, SkinRole::PageLamp);
    item->setGeometry(10, 22 + 24 * s, w - 14, 20);
    m_slopeButtons->addButton(item, s);
    m_slopes[static_cast<std::size_t>(s)] = item;
  }
  // Item 1 (24dB/OCT) and both check boxes start checked until a refresh shows the image.
  m_slopes[1]->setChecked(true);
  m_lrToSw = new QCheckBox(QStringLiteral("LR->SW"), this);
  m_lrToSw->setObjectName(QStringLiteral("suiCheckBox29"));
  SetSkinRole(m_lrToSw, SkinRole::PageLamp);
  m_lrToSw->setChecked(true);
  m_lrToSw->setGeometry(x + 4, 162, w - 4, 20);

  // The switch and the slope listen to the user's clicks only; what a refresh checks is the
  // image's and has nothing to store.
  m_slopeBinding = new ChoiceBinding(context, Editable("subLpfSlope"), m_slopeButtons, 1, m_lowPass, this);
  m_slopeBinding->setIntent([this](int slope) { return m_context.workspace.intents().SetSubLowPassSlope(slope); });
  m_slopeBinding->setDuringRefresh(Binding::DuringRefresh::storedWithoutFrame);
  m_slopeBinding->setFollowUp([this](bool edited) {
    // A slope or switch change alters the low-pass slots too, so they are redesigned along with
    // the two sections.
    if (edited) RedrawWithLowPass();
  });
  context.bindings.Add(m_slopeBinding, &m_redrawWithLowPass);
  m_redrawWithLowPass = [this] {
    if (m_context.state.selectedChannel == kSubwooferChannel) RedrawWithLowPass();
  };
  // The graph does not show the routing: nothing to redraw.
  m_lrToSwBinding = new ToggleBinding(context, Editable("masterFlags"), m_lrToSw, kMasterFlagLrToSw, this);
  m_lrToSwBinding->setIntent([this](bool on) { return m_context.workspace.intents().SetLrToSubwoofer(on); });
  m_lrToSwBinding->setDuringRefresh(Binding::DuringRefresh::storedWithoutFrame);
  context.bindings.Add(m_lrToSwBinding);
}

void SubwooferPanel::Refresh() {
  // All six slider bindings, gain, frequency and Q of both sections, then the two click-only
  // bindings.
  for (SliderBinding* binding : m_bindings) binding->Show();
  m_slopeBinding->Show();
  m_lrToSwBinding->Show();
}

void SubwooferPanel::RedrawSections() {
  // The low-pass slots are left as last designed; only the slope path redesigns them.
  m_graph.DesignSection(m_context.image, kSubwooferChannel, 0, SectionKind::SubPeak);
  m_graph.DesignSection(m_context.image, kSubwooferChannel, 1, SectionKind::SubPeak);
  m_graph.DrawEqualizerGraph(kSubwooferChannel);
}

void SubwooferPanel::RedrawWithLowPass() {
  m_graph.DesignSection(m_context.image, kSubwooferChannel, 0, SectionKind::SubPeak);
  m_graph.DesignSection(m_context.image, kSubwooferChannel, 1, SectionKind::SubPeak);
  // Inclusive range: both kFirstLowPassSlot and kLastLowPassSlot are designed.
  for (int slot = kFirstLowPassSlot; slot <= kLastLowPassSlot; ++slot) {
    m_graph.DesignSection(m_context.image, kSubwooferChannel, slot, SectionKind::SubLowPass);
  }
  // Drawing once after all slots are designed evaluates the curve only one time per edit.
  m_graph.DrawEqualizerGraph(kSubwooferChannel);
}

void SubwooferPanel::Flatten() {
  // Only the gain bindings (index 3k) move; frequency and Q keep their positions.
  for (std::size_t k = 0; k < kSections; ++k) m_bindings[3 * k]->Move(slider::subPeqGain.constant);
}

void SubwooferPanel::ApplyLanguage() {
  const AppState& state = m_context.state;
  m_lowPass->setText(Caption(state, kLowPassRow));
  m_slopeGroup->setTitle(Caption(state, kSlopeRow));
  m_slopeGroup->setAccessibleName(Caption(state, kSlopeRow));
  for (int k = 0; k < kSections; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Prefix such as "PEQ2 " so screen readers tell the two sections' controls apart.
    const QString name = SectionName(k) + QLatin1Char(' ');
    m_gain[i]->setAccessibleName(name + Caption(state, "增益", "gain"));
    m_gainText[i]->setAccessibleName(name + Caption(state, "增益 dB", "gain dB"));
    m_freq[i]->setAccessibleName(name + Caption(state, "频率", "frequency"));
    m_freqText[i]->setAccessibleName(name + Caption(state, "频率 Hz", "frequency Hz"));
    m_q[i]->setAccessibleName(name + Caption(state, "Q值", "Q"));
    m_qText[i]->setAccessibleName(name + Caption(state, "Q值", "Q value"));
  }
  // The switch and slope group get their text from the caption rows above; LR->SW keeps its fixed
  // label and only gets an accessible name.
  m_lrToSw->setAccessibleName(Caption(state, "左右声道送往次低频 LR->SW", "LR->SW: left and right to the subwoofer"));
}

}  // namespace mzr
