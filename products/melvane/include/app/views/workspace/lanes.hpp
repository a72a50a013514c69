#pragma once
// The expression-lane panel under the note canvas: the notes' gain, formant,
// vibrato, drift and fine values over the canvas's visible window. A lane
// switch changes the view state; a lane edit is queued for the handler.
//
// [UI thread, inside a pass]

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "app/state/clip/canvas_feed.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_pitch/expression_lanes.hpp"

namespace app::views {

// The pass's lane input for `clip`: the canvas's visible window, the five
// translated lane names, a 64-px label column, the play position (at least
// 0), `selection` (borrowed: it must outlive the pass), the active lane, and
// editing on only while the program is ready.
kavri_pitch::ExpressionLanes lane_panel_input(const CanvasFeed& clip, const ViewContext& view,
                                              const ViewState& state, const kavri_pitch::NoteSelection& selection,
                                              const kavri::TextCatalog& catalog);

// Draws the lanes at the cursor and walks their results in order: a lane
// switch stores the lane in `state.active_lane`; a lane edit queues EditLane
// with its values, commit flag and lane.
void show_lane_panel(kavri::KitContext& ui, const CanvasFeed& clip, const ViewContext& view, ViewState& state,
                     AppActionList& actions);

}  // namespace app::views
