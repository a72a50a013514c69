#pragma once
// The one entry of the main window's views, and how the frame update keeps
// what a pass of them produced.
//
// [UI thread]

#include <functional>

#include "app/actions/app_action.hpp"
#include "app/views/shell/view_context.hpp"
#include "app/views/shell/view_state.hpp"
#include "kavri/kit_context.hpp"

namespace app {

struct AppState;

// The views as the frame update calls them; tests put stand-ins here.
using MainWindowViews = std::function<AppActionList(kavri::KitContext&, const ViewContext&, ViewState&)>;

// Draws the whole main window from `view` and `state`, in order: keyboard
// shortcuts, title and menu bar, status bar, workspace, the file-drop hint,
// the resize borders, the floating notice, the start screen, the dialogs.
// Returns the actions queued in this pass, in order (possibly none).
AppActionList show_main_window(kavri::KitContext& context, const ViewContext& view, ViewState& state);

// Keeps a pass's result: `view_state` replaces the working copy; a non-empty
// `actions` replaces the pending action list, an empty one leaves it as it is.
void store_view_frame(AppState& state, ViewState view_state, AppActionList actions);

}  // namespace app
