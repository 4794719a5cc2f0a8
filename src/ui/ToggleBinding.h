#pragma once
// A checkable button (a check box, a toggle button) bound to one bit of a field's element,
// made from the field's editable row. Toggling it calls an intent with the new state (by
// default the field's own SetField with that bit changed and the others as the image holds
// them); the binding owns both directions:
// - Show() checks the button as the image's bit says. The toggled this causes is the
//   binding's own echo and calls no intent, unless the binding passes its echo on.
// - A toggle by the user stores and sends through the intent, then runs the follow-up;
//   while `refreshing` is 1 the binding's DuringRefresh rule says what happens instead.
//
// bytes() is the element's byte with this one bit, so that an undo of another bit of the
// same mask (the master mute beside LR->SW) does not count as shown by this button.

#include <functional>
#include <optional>
#include <utility>

#include "ui/Binding.h"
#include "model/EditableFields.h"
#include "model/FieldTable.h"

class QAbstractButton;

namespace mzr {

class ToggleBinding final : public Binding {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ToggleBinding)

 public:
  using Intent = std::function<EditPlan(bool on)>;
  // edited: after the user's toggle was stored and sent; else after Show.
  using FollowUp = std::function<void(bool edited)>;

  enum class Echo {
    guarded,  // a toggle made by Show calls no intent
    // The Preset and PROLOGIC II boxes: a Show that changes the box stores the image's bit
    // again and sends the mask, whatever `refreshing` says, as the unit's panel expects.
    passedOn,
  };

  // button belongs to the caller's widget; bit is the bit of the row's element (row 0,
  // entry 0) the button shows.
  ToggleBinding(UiContext& context, const EditableField& row, QAbstractButton* button, int bit, QObject* parent);

  void setIntent(Intent intent) { m_intent = std::move(intent); }
  void setFollowUp(FollowUp followUp) { m_followUp = std::move(followUp); }
  void setEcho(Echo echo) { m_echo = echo; }
  void setDuringRefresh(DuringRefresh rule) { m_duringRefresh = rule; }

  bool Show() override;
  std::optional<ByteRange> bytes() const override;
  QAbstractButton* button() const { return m_button; }

 private:
  void OnToggled(bool on);

  UiContext& m_context;
  const EditableField& m_row;
  std::optional<FieldElement> m_element;
  QAbstractButton* m_button;
  int m_bit;
  Intent m_intent;
  FollowUp m_followUp;
  Echo m_echo = Echo::guarded;
  DuringRefresh m_duringRefresh = DuringRefresh::ignored;
  bool m_showing = false;
};

}  // namespace mzr
