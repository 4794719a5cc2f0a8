#pragma once
// What every bound control of the window has in common, so that one BindingSet finds them
// all by the bytes they show: Show() puts the image on the control (and emits shown), bytes()
// is the element it shows now, with the bits of it the control shows (a check box over one
// bit of a mask shows that bit only).
//
// The sliders (SliderBinding), the checkable buttons (ToggleBinding) and the button groups
// (ChoiceBinding) derive from it.

#include <QObject>

#include <optional>

#include "link/EditPlan.h"
#include "model/ByteRange.h"

namespace mzr {

struct UiContext;

class Binding : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(Binding)

 public:
  // What a change the user makes (not one Show makes) does while `refreshing` is 1.
  enum class DuringRefresh {
    ignored,             // nothing stored, nothing sent: the sliders
    // Stored in the image without a frame, and no follow-up: the subwoofer's low-pass slope
    // and LR->SW, as the unit's users have always relied on.
    storedWithoutFrame,
    carried,  // stored and sent as at any other time: the Preset and PROLOGIC II boxes
  };

  // The image's value on the control; false when the control shows no element now.
  virtual bool Show() = 0;
  // The bytes of the element the control shows now, and of each the bits it shows.
  virtual std::optional<ByteRange> bytes() const = 0;

 signals:
  // Show put the image's value on the control.
  void shown();

 protected:
  explicit Binding(QObject* parent) : QObject(parent) {}

  // A change of the user's carried out by rule: true when it was stored and sent (the caller
  // runs its follow-up), false when it was refused, left alone or stored without a frame.
  static bool CarryUserChange(UiContext& context, DuringRefresh rule, EditPlan plan);
};

}  // namespace mzr
