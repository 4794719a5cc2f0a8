/*
 * Ties a checkable button to one bit of a field's element, fixed at construction. Show sets the
 * button from the image's bit. A user toggle builds a new mask from the image's byte and sends it
 * through the intent, and CarryUserChange applies the refresh rule.
 */
#include "ui/ToggleBinding.h"

#include <QAbstractButton>

#include "ui/UiContext.h"
#include "workspace/EditIntents.h"
#include "workspace/FieldEdit.h"
#include "workspace/Workspace.h"

namespace mzr {

ToggleBinding::ToggleBinding(UiContext& context, const EditableField& row, QAbstractButton* button, int bit,
                             QObject* parent)
    : Binding(parent),
      m_context(context),
      m_row(row),
      m_element(ElementOf(row)),
      m_button(button),
      m_bit(bit) {
  // Default intent: the element's current number with only m_bit changed. For example, bit 2 with
  // stored 0b0001 gives 0b0101 when on; 0b0101 gives 0b0001 when off.
  m_intent = [this](bool on) {
    const int stored = StoredNumber(m_context.image, *m_element).value_or(0);
    FieldEdit edit;
    edit.element = *m_element;
    edit.edited = m_row.edited;
    edit.editIndex = EditIndexOf(*m_element);
    edit.number = on ? stored | (1 << m_bit) : stored & ~(1 << m_bit);
    return m_context.workspace.intents().SetField(edit);
  };
  connect(m_button, &QAbstractButton::toggled, this, &ToggleBinding::OnToggled);
}

std::optional<ByteRange> ToggleBinding::bytes() const {
  if (!m_element) return std::nullopt;
  // One byte with a bit mask, so undo steps on other bits of the same byte do not match this
  // button.
  return ByteRange{m_element->address, 1, static_cast<std::uint8_t>(1u << m_bit)};
}

bool ToggleBinding::Show() {
  if (!m_element) return false;
  const int stored = StoredNumber(m_context.image, *m_element).value_or(0);
  // With passedOn, m_showing stays false, so a state change made here reaches OnToggled and is
  // stored and sent.
  m_showing = m_echo == Echo::guarded;
  m_button->setChecked((stored & (1 << m_bit)) != 0);
  m_showing = false;
  if (m_followUp) m_followUp(false);
  emit shown();
  return true;
}

void ToggleBinding::OnToggled(bool on) {
  if (m_showing || !m_element) return;
  // The follow-up runs only when CarryUserChange reports the change was carried.
  if (CarryUserChange(m_context, m_duringRefresh, m_intent(on)) && m_followUp) m_followUp(true);
}

}  // namespace mzr
