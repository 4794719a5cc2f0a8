/*
 * Builds the output drawer's contents: a head label, six OutputColumn objects that make their
 * widgets as this widget's children, and the generator group of six exclusive radio buttons.
 * Geometry constants are drawer pixels, title bar included, and InContent shifts them up by
 * SideChannel::kTitleHeight into this widget's coordinates. Refresh, language and accessible-name
 * requests are passed on to each column in slot order. Painting draws the widget first and then
 * each column's tick marks on top with one shared pen.
 */
#include "ui/output/OutputDrawer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

#include "core/AppState.h"
#include "link/EditOperation.h"
#include "model/EditableFields.h"
#include "model/ParameterImage.h"
#include "model/ValueFormat.h"
#include "ui/CaptionTable.h"
#include "ui/SkinRole.h"
#include "ui/output/ColumnHeadLabel.h"
#include "ui/window/SideChannel.h"
#include "ui/UiContext.h"

namespace mzr {

namespace {

// Caption table rows: the column heads, the generator's first item and the generator group's
// title.
constexpr int kHeadRow = 45;
constexpr int kPinkRow = 49;
constexpr int kGeneratorRow = 50;

// Geometry in drawer pixels (the drawer's title bar included), as the drawer is drawn.
constexpr int kHeadsTop = 25;
const QRect kGeneratorBounds(30, 449, 611, 41);

// Captions of generator items 1 to 5, read as kGeneratorFrequencies[item - 1]; item 0 takes its
// caption from kPinkRow instead.
const char* const kGeneratorFrequencies[] = {"120Hz", "500Hz", "1KHz", "5KHz", "10KHz"};

// Drawer pixels to the content's, which starts under the drawer's title bar.
QRect InContent(const QRect& drawerBounds) { return drawerBounds.translated(0, -SideChannel::kTitleHeight); }

}  // namespace

OutputDrawer::OutputDrawer(UiContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
  setObjectName(QStringLiteral("outputDrawerContent"));

  // The head label gets each column's centre x, so each head sits over its own column.
  QList<int> centres;
  for (int slot = 0; slot < kSlots; ++slot) centres << OutputColumn::CentreX(slot);
  m_columnHeads = new ColumnHeadLabel(centres, this);
  m_columnHeads->setObjectName(QStringLiteral("StaticText21"));
  SetSkinRole(m_columnHeads, SkinRole::HeadCaption);
  m_columnHeads->setGeometry(InContent(QRect(0, kHeadsTop, 650, 16)));
  m_columnHeads->setText(CaptionTable::Text(kHeadRow, 0));

  for (int slot = 0; slot < kSlots; ++slot) {
    // Every column must exist before ApplyAccessibleNames and paintEvent run, since both
    // dereference all six entries.
    auto& column = m_columns[static_cast<std::size_t>(slot)];
    column = std::make_unique<OutputColumn>(m_context, slot, this);
  }
  BuildGenerator();
  ApplyAccessibleNames();
}

void OutputDrawer::BuildGenerator() {
  m_generator = new QGroupBox(CaptionTable::Text(kGeneratorRow, 0), this);
  m_generator->setObjectName(QStringLiteral("suiRadioGroup3"));
  m_generator->setGeometry(InContent(kGeneratorBounds));
  m_generatorGroup = new QButtonGroup(m_generator);
  // Exclusive, so only one item is checked at a time and checkedId() names a single generator
  // type.
  m_generatorGroup->setExclusive(true);
  auto* row = new QHBoxLayout(m_generator);
  row->setContentsMargins(10, 4, 4, 0);
  row->setSpacing(0);
  for (int item = 0; item < kGeneratorItems; ++item) {
    const QString text =
        item == 0 ? CaptionTable::Text(kPinkRow, 0) : QString::fromUtf8(kGeneratorFrequencies[item - 1]);
    auto* button = new QRadioButton(text, m_generator);
    button->setObjectName(QStringLiteral("suiRadioGroup3Item%1").arg(item));
    SetSkinRole(button, SkinRole::OutputLamp);
    // The button's id is its item index, so idToggled and checkedId() give the generator type 0 to
    // 5 directly.
    m_generatorGroup->addButton(button, item);
    row->addWidget(button, 1);
    m_generatorItems[static_cast<std::size_t>(item)] = button;
  }
  // Nothing is connected to the group yet, so this only sets the starting display to the first
  // item.
  m_generatorItems[0]->setChecked(true);
}

void OutputDrawer::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // One pen for every column's tick marks; PaintTicks draws with the painter as set here.
  painter.setPen(QColor(0x4a, 0x55, 0x61));
  for (const auto& column : m_columns) column->PaintTicks(painter);
}

// ---- Handlers -------------------------------------------------------------------------

// ---- Refresh, language ----------------------------------------------------------------------

void OutputDrawer::RefreshOutputSection() {
  for (const auto& column : m_columns) column->Refresh();
}

void OutputDrawer::ApplyLanguage() {
  const AppState& state = m_context.state;
  m_columnHeads->setText(Caption(state, kHeadRow));
  for (const auto& column : m_columns) column->ApplyLanguage();
  // Only the six output boxes: suiCheckBox14 takes its own caption with the channel page.
  const QString name = GeneratorCaption(state, m_context.image.testSignalType());
  // The six output boxes show the name of the generator type the image holds, not the one the
  // group shows.
  for (const auto& column : m_columns) column->testBox()->setText(name);
  m_generatorItems[0]->setText(Caption(state, kPinkRow));
  m_generator->setTitle(Caption(state, kGeneratorRow));
  ApplyAccessibleNames();
}

void OutputDrawer::ApplyAccessibleNames() {
  for (const auto& column : m_columns) column->ApplyAccessibleNames();
}

}  // namespace mzr
