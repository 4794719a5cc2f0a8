/*
 * Builds the graphic-equalizer panel: one vertical slider and value text per band in columns 20
 * pixels apart, a painted decibel scale and band names, and a SliderBinding that ties each slider
 * to its band of the current tab's geqGain row. The binding asks the tab bar for the channel each
 * time it is used, turns a move into the workspace's SetBandGain intent, then redesigns that
 * band's section on the shared graph and redraws the graph only after an edit. A settle registered
 * with the context's binding set draws the graph once after bindings are shown again. Refresh and
 * Flatten go through every binding in turn.
 */
#include "ui/equalizer/GraphicEqPanel.h"

#include <QLabel>
#include <QSlider>
#include <QTabBar>

#include "core/AppState.h"
#include "dsp/FilterDesign.h"
#include "link/EditOperation.h"
#include "workspace/EditIntents.h"
#include "workspace/Workspace.h"
#include "model/EditableFields.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/equalizer/PageControls.h"
#include "ui/equalizer/ScaleCaptions.h"
#include "ui/SliderBinding.h"
#include "ui/UiContext.h"
#include "ui/equalizer/ResponseGraphWidget.h"

namespace mzr {
namespace {

// Band n is centred at 34 + 20 n: band 1 at 54, band 2 at 74.
constexpr int kFirstColumn = 34;   // centre of band 0
constexpr int kColumnPitch = 20;
constexpr int kBarTop = 24;
constexpr int kBarHeight = 130;
constexpr int kHandleHalf = 6;     // the handle is 12 pixels tall
constexpr int kTextTop = 158;
constexpr int kTextRowStep = 18;   // odd bands' texts sit one row lower, so each is 38 wide
constexpr int kTextWidth = 38;
constexpr int kLabelWidth = 40;
constexpr const char* kScale[] = {"+6", "+3", "0", "-3", "-6"};

int ColumnOf(int band) { return kFirstColumn + kColumnPitch * band; }

// The row of the handle's centre for a position, for the scale beside the bars.
int RowOfPosition(int position) {
  // Maps a position linearly onto the handle centre's 118-pixel travel: position 0 gives row 30
  // and maxPosition gives row 148. Multiplying before dividing keeps the integer result exact at
  // both ends.
  return kBarTop + kHandleHalf + position * (kBarHeight - 2 * kHandleHalf) / slider::geqBand.maxPosition;
}

QString BandName(int band) { return ToText(GeqBandLabel(band)) + QStringLiteral("Hz"); }

}  // namespace

GraphicEqPanel::GraphicEqPanel(UiContext& context, ResponseGraphWidget& graph, const QTabBar& tabs, QWidget* parent)
    : QWidget(parent), m_context(context), m_graph(graph), m_tabs(tabs) {
  setObjectName(QStringLiteral("graphicEqPanel"));
  resize(kWidth, kHeight);

  // The decibel marks beside the first bar and the bands' names above them, painted together
  // under the bars.
  auto* captions = new ScaleCaptions(this);
  captions->setObjectName(QStringLiteral("graphicEqScale"));
  for (int i = 0; i < 5; ++i) {
    // Marks for positions 0, 30, 60, 90 and 120 are centred on their rows, 12 pixels tall. They
    // sit in the 20 columns left of band 0's bar, which starts at 24.
    captions->Add(QRect(0, RowOfPosition(30 * i) - 6, 20, 12), QString::fromLatin1(kScale[i]), Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int band = 0; band < kGeqBands; ++band) {
    // Names are 40 wide but the columns are only 20 apart, so odd bands drop 11 rows and
    // neighbours do not overlap.
    captions->Add(QRect(ColumnOf(band) - kLabelWidth / 2, 1 + (band % 2) * 11, kLabelWidth, 11), ToText(GeqBandLabel(band)),
                  Qt::AlignCenter);
  }

  // The band's bar and text, built in one loop; band n is TrackBar(4+n) and Edit(4+n).
  for (int band = 0; band < kGeqBands; ++band) {
    const int x = ColumnOf(band);
    const QByteArray barName = "TrackBar" + QByteArray::number(4 + band);
    const QByteArray textName = "Edit" + QByteArray::number(4 + band);
    QSlider* bar = MakeTrackBar(this, barName.constData(), Qt::Vertical, slider::geqBand.minPosition,
                                slider::geqBand.maxPosition, slider::geqBand.constant);
    bar->setGeometry(x - kColumnPitch / 2, kBarTop, kColumnPitch, kBarHeight);
    QLabel* text = MakeValueText(this, textName.constData(), QStringLiteral("0.0dB"));
    text->setGeometry(x - kTextWidth / 2, kTextTop + (band % 2) * kTextRowStep, kTextWidth, 16);
    m_bars[static_cast<std::size_t>(band)] = bar;
    m_texts[static_cast<std::size_t>(band)] = text;
    auto* binding = new SliderBinding(
        context, Editable("geqGain"), bar, text,
        [this, band]() -> std::optional<SliderBinding::Place> {
          const int ch = m_tabs.currentIndex();
          // On the subwoofer and monitor tabs the binding gets no place, so the bars stand for no
          // row there. The channel is read at each use, not fixed when the panel is built.
          if (ch < 0 || ch >= kSubwooferChannel) return std::nullopt;
          return SliderBinding::Place{ch, band};
        },
        this);
    binding->setIntent([this, band](const FieldElement& element, int gain) {
      return m_context.workspace.intents().SetBandGain(element.row, band, gain);
    });
    // The other 28 sections in the store are still this channel's.
    binding->setFollowUp([this, band](const FieldElement& element, bool edited) {
      // Only this band's section is redesigned. The graph is redrawn only for an edit, so a plain
      // show of values leaves drawing to the caller or the settle.
      m_graph.DesignSection(m_context.image, element.row, band, SectionKind::GraphicBand);
      if (edited) m_graph.DrawEqualizerGraph(element.row);
    });
    m_bindings[static_cast<std::size_t>(band)] = binding;
    // The settle is registered by its address and its body is assigned after the loop, so the body
    // set below is what the set reaches.
    context.bindings.Add(binding, &m_drawGraph);
  }
  m_drawGraph = [this] {
    const int ch = m_tabs.currentIndex();
    // Guards the same tab range as the place, so a settle after switching to tab 5 or 6 draws
    // nothing here.
    if (ch >= 0 && ch < kSubwooferChannel) m_graph.DrawEqualizerGraph(ch);
  };
}

void GraphicEqPanel::Refresh() {
  for (SliderBinding* binding : m_bindings) binding->Show();
}

void GraphicEqPanel::Flatten() {
  // Each move goes through its binding, so the band's intent and follow-up run as they would for a
  // user's move. OnFlatClicked wraps these calls in one edit gesture.
  for (SliderBinding* binding : m_bindings) binding->Move(slider::geqBand.constant);
}

void GraphicEqPanel::ApplyLanguage() {
  const AppState& state = m_context.state;
  for (int band = 0; band < kGeqBands; ++band) {
    const QString name = BandName(band);
    // The bar is named "Band " plus its label and "Hz"; the text adds " dB" to that.
    m_bars[static_cast<std::size_t>(band)]->setAccessibleName(Caption(state, "频段 ", "Band ") + name);
    m_texts[static_cast<std::size_t>(band)]->setAccessibleName(Caption(state, "频段 ", "Band ") + name +
                                                               QStringLiteral(" dB"));
  }
}

}  // namespace mzr
