/*
 * Ties a slider to one element of a field, found anew through the locator on each call and cached
 * per place. Show reads the image's stored number, maps it through the row's scale onto the slider
 * and sets the text. A user move goes the other way: position to stored number through the scale,
 * then an edit plan from the intent, carried by the edit operation. m_showing is what tells the
 * binding's own echo from a user move.
 */
#include "ui/SliderBinding.h"

#include <QLabel>
#include <QSlider>

#include "core/AppState.h"
#include "link/EditOperation.h"
#include "ui/UiContext.h"
#include "workspace/EditIntents.h"
#include "workspace/FieldEdit.h"
#include "workspace/Workspace.h"

namespace mzr {

SliderBinding::SliderBinding(UiContext& context, const EditableField& row, QSlider* slider, QLabel* text,
                             Locator locate, QObject* parent)
    : Binding(parent),
      m_context(context),
      m_row(row),
      m_scale(row.Scale().value()),  // a row shown on a slider has its scale
      m_slider(slider),
      m_text(text),
      m_locate(std::move(locate)) {
  // Default intent: a SetField for this element with the stored number; the edited flag and edit
  // index come from the row and the element.
  m_intent = [this](const FieldElement& element, int stored) {
    FieldEdit edit;
    edit.element = element;
    edit.edited = m_row.edited;
    edit.editIndex = EditIndexOf(element);
    edit.number = stored;
    return m_context.workspace.intents().SetField(edit);
  };
  connect(m_slider, &QSlider::valueChanged, this, &SliderBinding::OnMoved);
}

std::optional<FieldElement> SliderBinding::element() const {
  const std::optional<Place> place = m_locate();
  if (!place) return std::nullopt;
  // Linear search of the places met so far. A new place is worked out once with ElementOf and kept
  // even when it gives nothing, so the walk is not repeated.
  for (const auto& [at, element] : m_elements) {
    if (at.row == place->row && at.index == place->index) return element;
  }
  // (The fader shows inputs 5 to 7 too, which a unit may hold though no editor chooses them.)
  m_elements.emplace_back(*place, ElementOf(m_row, place->row, place->index));
  return m_elements.back().second;
}

std::optional<ByteRange> SliderBinding::bytes() const {
  const std::optional<FieldElement> e = element();
  if (!e) return std::nullopt;
  return ByteRange{e->address, e->size};
}

bool SliderBinding::Show() {
  const std::optional<FieldElement> e = element();
  if (!e) return false;
  // An element with no stored number shows as 0.
  const int stored = StoredNumber(m_context.image, *e).value_or(0);
  {
    // Only a guarded binding sets m_showing. With sendsWhenShownOutsideRefresh the valueChanged
    // reaches OnMoved, which still stops while `refreshing` is 1.
    const bool guarded = m_echo == Echo::guarded;
    m_showing = guarded;
    m_slider->setValue(m_scale.ToPosition(stored));
    m_showing = false;
  }
  ShowText(*e);
  if (m_followUp) m_followUp(*e, false);
  emit shown();
  return true;
}

void SliderBinding::Move(int position) {
  if (m_slider->value() == position) return;
  // setValue raises valueChanged, so OnMoved stores and sends just as for a drag.
  m_slider->setValue(position);
}

void SliderBinding::OnMoved(int position) {
  if (m_showing || m_context.state.refreshing == 1) return;
  const std::optional<FieldElement> e = element();
  if (!e) return;
  // A refused move (no input chosen for the fader) stores nothing and leaves the text.
  if (!m_context.edits.Carry(m_intent(*e, m_scale.ToStored(position)))) return;
  ShowText(*e);
  if (m_followUp) m_followUp(*e, true);
}

void SliderBinding::ShowText(const FieldElement& element) {
  if (m_text != nullptr) m_text->setText(QString::fromStdString(DisplayText(m_context.image, element)));
}

}  // namespace mzr
