#pragma once
// The per-pass update of the main window: folds the jobs' results into the
// state (fold_frame_updates), draws the views on a working copy of the UI
// state and, only when the pass is kept, commits the copy, applies the queued
// actions and turns the first dropped file into an open or import command.
//
// [UI thread]

#include "app/state/app_state.hpp"
#include "kavri/kit_context.hpp"

namespace app {

// One pass, at `now` on the notice clock.
void update_frame(AppState& state, kavri::KitContext& context, NoticeClock::time_point now);
void update_frame(AppState& state, kavri::KitContext& context);

// Keeps a pass's result: `view_state` replaces the working copy; a non-empty
// `actions` replaces the pending action list, an empty one leaves it as it is.
void store_view_frame(AppState& state, ViewState view_state, AppActionList actions);

}  // namespace app
