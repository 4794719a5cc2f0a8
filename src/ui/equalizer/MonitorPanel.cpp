/*
 * Builds the panel that covers the channel page on the monitor tab. Each channel gets a head word,
 * a vertical level slider and its value text, and the panel has one column of scale marks. Each
 * slider is bound to element i of row 0 of the monitorLevel field, whatever tab is shown. The
 * constructor only creates the widgets; resizeEvent places all of them around the panel's
 * horizontal centre, so nothing is in place until the panel is given a size, which the page does
 * when it makes the panel and on each resize.
 */
#include "ui/equalizer/MonitorPanel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSlider>

#include "core/AppState.h"
#include "link/EditOperation.h"
#include "model/EditableFields.h"
#include "model/ParameterImage.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/SkinRole.h"
#include "ui/equalizer/PageControls.h"
#include "ui/BindingSet.h"
#include "ui/SliderBinding.h"
#include "ui/UiContext.h"

namespace mzr {
namespace {

constexpr int kHeadsRow = 45;  // the output drawer's column heads, also shown here
constexpr int kPitch = 95;
constexpr int kHeadTop = 40;
constexpr int kBarTop = 66;
constexpr int kBarHeight = 290;
constexpr int kHandleHalf = 6;
constexpr int kTextWidth = 60;

}  // namespace

MonitorPanel::MonitorPanel(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
  setObjectName(QStringLiteral("Panel3"));
  SetSkinRole(this, SkinRole::PanelBackground);
  setAttribute(Qt::WA_StyledBackground, true);

  m_title = MakeCaption(this, QString(), Qt::AlignLeft | Qt::AlignVCenter, "monitorTitle");
  SetSkinRole(m_title, SkinRole::SectionTitle);
  m_headRow = new QWidget(this);
  m_headRow->setObjectName(QStringLiteral("StaticText120"));
  for (int i = 0; i < kChannels; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_heads[k] = MakeCaption(m_headRow, QString(), Qt::AlignCenter);
    const QByteArray barName = "suiTrackBar" + QByteArray::number(15 + i);
    const QByteArray textName = "StaticText" + QByteArray::number(121 + i);
    m_bars[k] = MakeTrackBar(this, barName.constData(), Qt::Vertical, slider::monitorLevel.minPosition,
                             slider::monitorLevel.maxPosition, 3);
    m_texts[k] = MakeValueText(this, textName.constData(), QStringLiteral("-3dB"));
    // The unit takes the whole monitor table in one write; no graph on this tab.
    m_bindings[k] = new SliderBinding(context, Editable("monitorLevel"), m_bars[k], m_texts[k],
                                      [i] { return std::optional<SliderBinding::Place>({0, i}); }, this);
    // Added without a settle, so showing these bars again triggers no further drawing.
    context.bindings.Add(m_bindings[k]);
  }
  for (std::size_t s = 0; s < m_scale.size(); ++s) {
    // Mark s reads -10 s: 0, -10, -20 and so on, one per scale entry.
    m_scale[s] = MakeCaption(this, QString::number(-10 * static_cast<int>(s)), Qt::AlignRight | Qt::AlignVCenter);
    SetSkinRole(m_scale[s], SkinRole::ScaleCaption);
  }
}

void MonitorPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centres the row of columns: for width W, column i sits at firstColumn + 95 i, with firstColumn
  // = W/2 - 95 (kChannels - 1)/2 in integer division. The outer two columns are therefore centred
  // on W/2 to within a pixel.
  const int firstColumn = width() / 2 - kPitch * (kChannels - 1) / 2;
  m_title->setGeometry(firstColumn - 60, 10, 300, 20);
  m_headRow->setGeometry(0, kHeadTop, width(), 20);
  for (int i = 0; i < kChannels; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int x = firstColumn + kPitch * i;
    m_heads[k]->setGeometry(x - kPitch / 2, 0, kPitch, 20);
    m_bars[k]->setGeometry(x - 12, kBarTop, 24, kBarHeight);
    m_texts[k]->setGeometry(x - kTextWidth / 2, kBarTop + kBarHeight + 6, kTextWidth, 18);
  }
  const int travel = kBarHeight - 2 * kHandleHalf;
  for (std::size_t s = 0; s < m_scale.size(); ++s) {
    // The 278-pixel travel is cut into 7 steps, so mark s sits at 72 + 278 s / 7. That gives rows
    // 72, 111 and 151 for s = 0, 1 and 2.
    const int y = kBarTop + kHandleHalf + static_cast<int>(s) * travel / 7;
    // The marks end at firstColumn - 26, left of the first bar, which starts at firstColumn - 12.
    m_scale[s]->setGeometry(firstColumn - 56, y - 6, 30, 12);
  }
}

void MonitorPanel::Refresh() {
  for (SliderBinding* binding : m_bindings) binding->Show();
}

void MonitorPanel::ApplyLanguage() {
  const AppState& state = m_context.state;
  // Row 45 pads its six words with blanks for one wide label; here each word heads its bar.
  const QStringList words = Caption(state, kHeadsRow).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  // The head row keeps the whole padded caption as its accessible name.
  m_headRow->setAccessibleName(Caption(state, kHeadsRow));
  m_title->setText(Caption(state, "监听输出电平", "Monitor output level"));
  for (int i = 0; i < kChannels; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // If the caption has fewer words than there are channels, the remaining heads and the matching
    // accessible names get an empty word.
    const QString word = i < words.size() ? words[i] : QString();
    m_heads[k]->setText(word);
    m_bars[k]->setAccessibleName(Caption(state, "监听 ", "Monitor ") + word);
    m_texts[k]->setAccessibleName(Caption(state, "监听 ", "Monitor ") + word + QStringLiteral(" dB"));
  }
}

}  // namespace mzr
