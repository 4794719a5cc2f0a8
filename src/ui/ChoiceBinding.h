#pragma once
// A group of exclusive buttons (radio items), optionally with a check box that switches the
// whole choice off, bound to a field's element, made from the field's editable row. Item i
// stands for the value first + i; with a switch, 0 stands for "off" (the subwoofer's
// low-pass: off, or the slope of item i stored as i + 1). A click on an item or on the switch
// calls an intent with the new value (by default the field's own SetField); the binding owns
// both directions:
// - Show() checks the image's item (the first while the choice is off) and the switch. The
//   binding listens to the user's clicks only, so nothing Show checks calls the intent.
// - A click stores and sends through the intent, then runs the follow-up; while
//   `refreshing` is 1 the binding's DuringRefresh rule says what happens instead.

#include <functional>
#include <optional>
#include <utility>

#include "ui/Binding.h"
#include "model/EditableFields.h"
#include "model/FieldTable.h"

class QAbstractButton;
class QButtonGroup;

namespace mzr {

class ChoiceBinding final : public Binding {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ChoiceBinding)

 public:
  using Intent = std::function<EditPlan(int value)>;
  // edited: after the user's click was stored and sent; else after Show.
  using FollowUp = std::function<void(bool edited)>;

  // items (ids 0, 1, ...) and the switch belong to the caller's widget; the switch may be
  // null. The element is the row's first (row 0, entry 0).
  ChoiceBinding(UiContext& context, const EditableField& row, QButtonGroup* items, int first,
                QAbstractButton* onOff, QObject* parent);

  void setIntent(Intent intent) { m_intent = std::move(intent); }
  void setFollowUp(FollowUp followUp) { m_followUp = std::move(followUp); }
  void setDuringRefresh(DuringRefresh rule) { m_duringRefresh = rule; }

  bool Show() override;
  std::optional<ByteRange> bytes() const override;
  // The value the buttons stand for now.
  int value() const;

 private:
  void OnClicked();

  UiContext& m_context;
  std::optional<FieldElement> m_element;
  QButtonGroup* m_items;
  int m_first;
  QAbstractButton* m_onOff;
  Intent m_intent;
  FollowUp m_followUp;
  DuringRefresh m_duringRefresh = DuringRefresh::ignored;
};

}  // namespace mzr
