/*
 * Binds a button group, optionally with an on/off switch, to one field element. Show writes the
 * stored number onto the buttons. A click turns the buttons' value into an edit plan through the
 * intent and carries it by the DuringRefresh rule, and the follow-up runs only when the plan was
 * stored and sent.
 */
#include "ui/ChoiceBinding.h"

#include <QAbstractButton>
#include <QButtonGroup>

#include "ui/UiContext.h"
#include "workspace/EditIntents.h"
#include "workspace/FieldEdit.h"
#include "workspace/Workspace.h"

namespace mzr {

ChoiceBinding::ChoiceBinding(UiContext& context, const EditableField& row, QButtonGroup* items, int first,
                             QAbstractButton* onOff, QObject* parent)
    : Binding(parent), m_context(context), m_element(ElementOf(row)), m_items(items), m_first(first), m_onOff(onOff) {
  // The default intent holds row by reference, so row must outlive the binding. It builds a
  // FieldEdit for the element with the new number.
  m_intent = [this, &row](int value) {
    FieldEdit edit;
    edit.element = *m_element;
    edit.edited = row.edited;
    edit.editIndex = EditIndexOf(*m_element);
    edit.number = value;
    return m_context.workspace.intents().SetField(edit);
  };
  // Clicks only: the checks Show makes raise neither signal.
  connect(m_items, &QButtonGroup::idClicked, this, &ChoiceBinding::OnClicked);
  if (m_onOff != nullptr) connect(m_onOff, &QAbstractButton::clicked, this, &ChoiceBinding::OnClicked);
}

std::optional<ByteRange> ChoiceBinding::bytes() const {
  if (!m_element) return std::nullopt;
  return ByteRange{m_element->address, m_element->size};
}

int ChoiceBinding::value() const {
  // Switched off, the value is 0 whatever item is checked.
  const int item = m_items->checkedId();
  // With a switch, off or no checked item both give 0. For example, with first 1, item 2 checked
  // and the switch on, the value is 3.
  if (m_onOff != nullptr && (!m_onOff->isChecked() || item < 0)) return 0;
  return m_first + item;
}

bool ChoiceBinding::Show() {
  if (!m_element) return false;
  const int stored = StoredNumber(m_context.image, *m_element).value_or(0);
  const bool off = m_onOff != nullptr && stored == 0;
  // Off shows the first item; a value no item stands for leaves the items as they are.
  QAbstractButton* item = m_items->button(off ? 0 : stored - m_first);
  if (item != nullptr) item->setChecked(true);
  if (m_onOff != nullptr) m_onOff->setChecked(!off);
  if (m_followUp) m_followUp(false);
  emit shown();
  return true;
}

void ChoiceBinding::OnClicked() {
  if (!m_element) return;
  if (CarryUserChange(m_context, m_duringRefresh, m_intent(value())) && m_followUp) m_followUp(true);
}

}  // namespace mzr
