#pragma once
// A slider bound to one element of a field, made from the field's editable row: the slider's
// range and scale and the text beside it (the field's display text) come from the row, a
// move calls an intent (by default the field's own SetField). The binding owns both
// directions:
// - Show() puts the image's value on the slider and its text. The valueChanged this causes
//   is the binding's own echo and calls no intent, whatever the `refreshing` flag says.
// - A move by the user stores and sends through the intent, shows the text and runs the
//   control's follow-up (a graph section designed again, the graph drawn).
// - Move() moves the slider as the user would, through the same path: Flat moves each bar so.
//
// Which element the slider shows may depend on the page (the channel tab, the chosen input):
// the binding asks its locator each time. bytes() is that element's place in the image, so
// an undo step's byte range finds the bindings that show it (BindingSet).

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "link/EditPlan.h"
#include "model/ByteRange.h"
#include "ui/Binding.h"
#include "model/EditableFields.h"
#include "model/FieldTable.h"

class QLabel;
class QSlider;

namespace mzr {

struct UiContext;

class SliderBinding final : public Binding {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SliderBinding)

 public:
  // Which element of the row's field the slider shows now; nothing: none (the fader while
  // no input with a fader is chosen, a band bar on the subwoofer tab).
  struct Place {
    int row = 0;
    int index = 0;
  };
  using Locator = std::function<std::optional<Place>()>;
  using Intent = std::function<EditPlan(const FieldElement& element, int stored)>;
  // edited: after the user's move (or Move); else after Show.
  using FollowUp = std::function<void(const FieldElement& element, bool edited)>;

  enum class Echo {
    guarded,  // a move made by Show calls no intent
    // The main fader: the unit's panel expects the faders' frame again when a refresh moves
    // the fader while `refreshing` is 0, so Show's move goes through the handler.
    sendsWhenShownOutsideRefresh,
  };

  // slider and text belong to the caller's widget; text may be null.
  SliderBinding(UiContext& context, const EditableField& row, QSlider* slider, QLabel* text, Locator locate,
                QObject* parent);

  void setIntent(Intent intent) { m_intent = std::move(intent); }
  // Runs after an edit and after Show (a graph section designed again; drawn after an edit).
  void setFollowUp(FollowUp followUp) { m_followUp = std::move(followUp); }
  void setEcho(Echo echo) { m_echo = echo; }

  // The image's value on the slider and its text; false when the slider shows no element.
  bool Show() override;
  // As the user would move it: stores and sends through the intent.
  void Move(int position);

  std::optional<FieldElement> element() const;
  std::optional<ByteRange> bytes() const override;
  QSlider* slider() const { return m_slider; }
  QLabel* text() const { return m_text; }

 private:
  void OnMoved(int position);
  void ShowText(const FieldElement& element);

  UiContext& m_context;
  const EditableField& m_row;
  const SliderScale m_scale;
  QSlider* m_slider;
  QLabel* m_text;
  Locator m_locate;
  Intent m_intent;
  FollowUp m_followUp;
  Echo m_echo = Echo::guarded;
  bool m_showing = false;
  // The elements met so far (ElementOf walks the whole field).
  mutable std::vector<std::pair<Place, std::optional<FieldElement>>> m_elements;
};

}  // namespace mzr
