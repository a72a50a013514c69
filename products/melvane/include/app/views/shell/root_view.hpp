#pragma once
// The one entry of the main window's views.
//
// [UI thread]

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/kit_context.hpp"

namespace app {

// Draws the whole main window from `view` and `state`, in order: keyboard
// shortcuts, title and menu bar, status bar, workspace, the file-drop hint,
// the resize borders, the floating notice, the start screen, the dialogs.
// Returns the actions queued in this pass, in order (possibly none).
AppActionList show_main_window(kavri::KitContext& context, const ViewContext& view, ViewState& state);

}  // namespace app
