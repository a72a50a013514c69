/*
 * Builds the starting view state and copies the tool from the new viewport, so both agree.
 */
#include "app/state/view_state.hpp"

namespace app {

ViewState init_view_state() {
    ViewState state;
    state.canvas_viewport = kavri_pitch::new_canvas_viewport();
    state.canvas_tool = state.canvas_viewport.tool;
    return state;
}

}  // namespace app
