/*
 * Carries a user's change by its DuringRefresh rule. The rule decides only while state.refreshing
 * is exactly 1; at any other value every change goes straight to context.edits.Carry.
 */
#include "ui/Binding.h"

#include <utility>

#include "core/AppState.h"
#include "link/EditOperation.h"
#include "ui/UiContext.h"
#include "workspace/EditIntents.h"

namespace mzr {

bool Binding::CarryUserChange(UiContext& context, DuringRefresh rule, EditPlan plan) {
  if (context.state.refreshing == 1) {
    switch (rule) {
      case DuringRefresh::ignored:
        return false;
      case DuringRefresh::storedWithoutFrame:
        // The Unsent intent's result is dropped, so the caller runs no follow-up.
        context.edits.Carry(EditIntents::Unsent(std::move(plan)));
        return false;
      case DuringRefresh::carried:
        break;
    }
  }
  return context.edits.Carry(plan);
}

}  // namespace mzr
