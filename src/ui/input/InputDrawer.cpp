/*
 * Builds the input drawer's content and keeps it in step with the parameter image. For each of
 * five inputs it makes a framed box holding a name label, a value text, a horizontal preset-level
 * slider with a fitted scale beneath it, and a Preset check box. The first four boxes also get a
 * PROLOGIC II box, and the microphone input's box gets a two-item routing group. Sliders and check
 * boxes are wrapped in bindings registered with the context's binding set, so a refresh only asks
 * each binding to Show. The routing items are read from and written to micRouteFlags by this class
 * itself.
 */
#include "ui/input/InputDrawer.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "core/AppState.h"
#include "link/EditOperation.h"
#include "model/EditableFields.h"
#include "model/ParameterImage.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/SkinRole.h"
#include "ui/window/SideChannel.h"
#include "ui/BindingSet.h"
#include "ui/SliderBinding.h"
#include "ui/ToggleBinding.h"
#include "ui/UiContext.h"

namespace mzr {

namespace {

constexpr int kPresetRow = 33;
constexpr int kInputNameRow = 34;  // rows 34..38, one per input
// Caption rows of the two routing items: item 0 takes kCenterRow, item 1 takes kSurroundRow.
constexpr int kCenterRow = 42;
constexpr int kSurroundRow = 43;

// The boxes' tops in the drawer (whose title bar sits above this widget), in input order.
constexpr int kBoxTops[InputDrawer::kInputCount] = {28, 128, 229, 330, 431};
// Box geometry shared by all five boxes; only the top differs, taken from kBoxTops.
constexpr int kBoxLeft = 9;
constexpr int kBoxWidth = 278;
constexpr int kBoxHeight = 92;

const char* const kNameLabels[InputDrawer::kInputCount] = {"StaticText42", "StaticText41", "StaticText44",
                                                           "StaticText46", "StaticText48"};

const QString kScaleText =
    QStringLiteral("0         1.0      2.0      3.0     4.0      5.0      6.0      7.0      8.0      9.0      10.0");
const QString kPrologicCaption = QStringLiteral("PROLOGIC II");

// Valid for i in 0..7 only, so that the bit fits the byte; for example, i = 1 gives 0x02.
constexpr std::uint8_t MaskBit(int i) { return static_cast<std::uint8_t>(1u << i); }

// Sets or clears bit i and leaves every other bit as it was; for example, mask 0x03 with i = 0 and
// on false gives 0x02.
std::uint8_t WithBit(std::uint8_t mask, int i, bool on) {
  return on ? static_cast<std::uint8_t>(mask | MaskBit(i)) : static_cast<std::uint8_t>(mask & ~MaskBit(i));
}

// The fixed scale text under a preset bar, spaced so that its "0" sits under the bar's
// lowest position and its "10.0" under the highest: the handle's centre travels from half a
// handle in from each end of the groove.
void FitScaleUnder(QLabel* scale, const QRect& bar) {
  constexpr int kHandleWidth = 12;  // the skin's slider handle
  QFont font = scale->font();
  font.setPixelSize(9);
  const QFontMetricsF natural(font);
  const qreal zero = natural.horizontalAdvance(QStringLiteral("0"));
  const qreal ten = natural.horizontalAdvance(QStringLiteral("10.0"));
  // The handle centre's range of travel: with the 249-pixel bars built below, 249 - 12 = 237
  // pixels.
  const qreal travel = bar.width() - kHandleWidth;
  // The natural distance from the centre of "0" to the centre of "10.0", before any letter spacing
  // is added.
  const qreal centres = natural.horizontalAdvance(kScaleText) - zero / 2 - ten / 2;
  // Spreads the shortfall or excess evenly over the gaps between the characters, so that the two
  // end centres land exactly one travel apart.
  font.setLetterSpacing(QFont::AbsoluteSpacing, (travel - centres) / (kScaleText.size() - 1));
  scale->setFont(font);
  // Puts the centre of "0" under the handle centre at the lowest position: for the bar at x 14,
  // that is 14 + 6 minus half the glyph.
  const int left = bar.left() + kHandleWidth / 2 - static_cast<int>(zero / 2);
  // The label's top is one pixel below the bar's bottom; its width covers the travel plus both
  // half-glyphs, with 4 pixels to spare.
  scale->setGeometry(left, bar.bottom() + 1, static_cast<int>(travel + zero / 2 + ten / 2) + 4, 13);
}

// A box bound to bit `bit` of row's mask, registered with the window's bindings: toggled, not
// clicked, so a refresh (or an undo) that changes the box stores and sends the image's bit.
ToggleBinding* EchoedBox(UiContext& context, const EditableField& row, QCheckBox* box, int bit, QObject* parent) {
  auto* binding = new ToggleBinding(context, row, box, bit, parent);
  binding->setEcho(ToggleBinding::Echo::passedOn);
  binding->setDuringRefresh(Binding::DuringRefresh::carried);
  context.bindings.Add(binding);
  return binding;
}

}  // namespace

InputDrawer::InputDrawer(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
  setObjectName(QStringLiteral("inputDrawerContent"));
  for (int i = 0; i < kInputCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("inputBox%1").arg(i + 1));
    SetSkinRole(box, SkinRole::InputBox);
    box->setFrameShape(QFrame::StyledPanel);
    // kBoxTops are in drawer pixels, and this widget starts under the title bar, so the title
    // height is subtracted.
    box->setGeometry(kBoxLeft, kBoxTops[i] - SideChannel::kTitleHeight, kBoxWidth, kBoxHeight);
    m_boxes[at] = box;

    auto* name = new QLabel(box);
    name->setObjectName(QString::fromLatin1(kNameLabels[i]));
    SetSkinRole(name, SkinRole::HeadCaption);
    name->setGeometry(10, 5, 200, 18);
    m_names[at] = name;

    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("StaticText%1").arg(i + 1));
    SetSkinRole(value, SkinRole::LcdText);
    value->setAlignment(Qt::AlignCenter);
    value->setGeometry(226, 5, 40, 18);
    m_levelTexts[at] = value;

    auto* bar = new QSlider(Qt::Horizontal, box);
    bar->setObjectName(QStringLiteral("suiTrackBar%1").arg(i + 1));
    bar->setProperty("Tag", i);
    // The slider's range comes from the field's slider scale, so positions match what the binding
    // stores.
    bar->setRange(slider::presetLevel.minPosition, slider::presetLevel.maxPosition);
    bar->setPageStep(2);
    bar->setSingleStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(5);
    bar->setGeometry(14, 26, 249, 20);
    m_levelBars[at] = bar;
    // The input's preset level (suiTrackBar1Change ...): the unit takes the whole table.
    m_levelBindings[at] = new SliderBinding(m_context, Editable("presetLevel"), bar, value,
                                            [i] { return std::optional<SliderBinding::Place>({0, i}); }, this);
    m_context.bindings.Add(m_levelBindings[at]);

    auto* scale = new QLabel(kScaleText, box);
    scale->setObjectName(QStringLiteral("presetScale%1").arg(i + 1));
    SetSkinRole(scale, SkinRole::ScaleText);
    // Has to follow the bar's setGeometry, because the scale is placed from bar->geometry().
    FitScaleUnder(scale, bar->geometry());

    auto* preset = new QCheckBox(box);
    preset->setObjectName(QStringLiteral("suiCheckBox%1").arg(i + 1));
    SetSkinRole(preset, SkinRole::InputLamp);
    preset->setProperty("Tag", i);
    preset->setGeometry(12, 64, 110, 22);
    m_presetBoxes[at] = preset;
    // Each Preset box owns bit i of presetEnableMask, so the five boxes share one mask byte.
    m_presetBindings[at] = EchoedBox(m_context, Editable("presetEnableMask"), preset, i, this);
  }

  // Only boxes 0..3 receive a PROLOGIC II box; their object names run from suiCheckBox30 to
  // suiCheckBox33.
  for (int i = 0; i < kPrologicInputs; ++i) {
    auto* prologic = new QCheckBox(kPrologicCaption, m_boxes[static_cast<std::size_t>(i)]);
    prologic->setObjectName(QStringLiteral("suiCheckBox%1").arg(30 + i));
    SetSkinRole(prologic, SkinRole::InputLamp);
    prologic->setProperty("Tag", i);
    prologic->setGeometry(140, 64, 128, 22);
    m_prologicBoxes[static_cast<std::size_t>(i)] = prologic;
    m_prologicBindings[static_cast<std::size_t>(i)] = EchoedBox(m_context, Editable("prologicMask"), prologic, i, this);
  }

  // Two check items in two columns.
  m_micRouting = new QWidget(m_boxes[kMicInput]);
  m_micRouting->setObjectName(QStringLiteral("suiCheckGroup1"));
  m_micRouting->setGeometry(124, 64, 148, 22);
  auto* columns = new QHBoxLayout(m_micRouting);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(4);
  // Tag 0 is center and Tag 1 is surround, matching bits 0 and 1 of micRouteFlags in
  // OnMicRouteToggled.
  for (int item = 0; item < 2; ++item) {
    auto* check = new QCheckBox(m_micRouting);
    check->setObjectName(QStringLiteral("suiCheckGroup1Item%1").arg(item));
    SetSkinRole(check, SkinRole::InputLamp);
    check->setProperty("Tag", item);
    // A stretch of 1 on both items splits the group's width into equal columns.
    columns->addWidget(check, 1);
    // toggled fires on setChecked as well as on clicks, so RefreshPresetSection also reaches the
    // handler, which then relies on its refreshing guard.
    connect(check, &QCheckBox::toggled, this, &InputDrawer::OnMicRouteToggled);
    m_micRouteItems[static_cast<std::size_t>(item)] = check;
  }
}

void InputDrawer::RefreshPresetSection() {
  const ParameterImage& image = m_context.image;
  for (int i = 0; i < kInputCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    m_levelBindings[at]->Show();
    m_presetBindings[at]->Show();
  }
  // Only the first four inputs have PROLOGIC II bindings; this loop covers exactly those.
  for (ToggleBinding* prologic : m_prologicBindings) prologic->Show();
  const std::uint8_t route = image.micRouteFlags();
  // Sets the marks straight from the image's bits 0 and 1; the remaining bits of the byte are not
  // shown.
  m_micRouteItems[0]->setChecked((route & MaskBit(0)) != 0);
  m_micRouteItems[1]->setChecked((route & MaskBit(1)) != 0);
}

void InputDrawer::ApplyLanguage() {
  const AppState& state = m_context.state;
  for (int i = 0; i < kInputCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // Each input's name lives in its own caption row, from 34 to 38.
    const QString name = Caption(state, kInputNameRow + i);
    m_names[at]->setText(name);
    m_presetBoxes[at]->setText(Caption(state, kPresetRow));
    // What a screen reader speaks: the input's name with what the control sets.
    m_levelBars[at]->setAccessibleName(name + Caption(state, " 预设电平", " preset level"));
    m_levelTexts[at]->setAccessibleName(name + Caption(state, " 预设电平数值", " preset level value"));
    m_presetBoxes[at]->setAccessibleName(name + QLatin1Char(' ') + Caption(state, kPresetRow));
    m_boxes[at]->setAccessibleName(name);
  }
  for (int i = 0; i < kPrologicInputs; ++i)
    m_prologicBoxes[static_cast<std::size_t>(i)]->setAccessibleName(Caption(state, kInputNameRow + i) +
                                                                    QLatin1Char(' ') + kPrologicCaption);
  // The microphone's name is row 34 + 4 = 38.
  const QString mic = Caption(state, kInputNameRow + kMicInput);
  const int rows[2] = {kCenterRow, kSurroundRow};
  for (int item = 0; item < 2; ++item) {
    QCheckBox* check = m_micRouteItems[static_cast<std::size_t>(item)];
    check->setText(Caption(state, rows[item]));
    check->setAccessibleName(mic + QLatin1Char(' ') + Caption(state, rows[item]));
  }
  m_micRouting->setAccessibleName(mic + Caption(state, " 输出分配", " routing"));
}

void InputDrawer::OnMicRouteToggled() {
  ParameterImage& image = m_context.image;
  // While a test signal plays only the mark on screen changes; the next refresh puts it
  // back as the image has it.
  if (image.testSignalMask() != 0 || m_context.state.refreshing == 1) return;
  // Starts from the image's byte so that bits 2..7 pass through unchanged; for example, 0x05 with
  // center off and surround on becomes 0x04 and then 0x06.
  std::uint8_t route = image.micRouteFlags();
  route = WithBit(route, 0, m_micRouteItems[0]->isChecked());
  route = WithBit(route, 1, m_micRouteItems[1]->isChecked());
  // Both items' bits go out together as one byte through the edit operation, under field
  // micRouteFlags with element 0.
  m_context.edits.Apply(EditedField::micRouteFlags, 0, [route](ParameterImage& target) { target.setMicRouteFlags(route); });
}

}  // namespace mzr
