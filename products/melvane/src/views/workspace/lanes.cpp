/*
 * Connects the expression lanes under the note canvas to the application. Each frame
 * lane_panel_input gathers notes, names, time window and playhead into one input, the lane widget
 * draws it and returns what the user did, and show_lane_panel sorts the results: the chosen lane
 * goes into the view state, edited values into the action list.
 */
#include "app/views/workspace/lanes.hpp"

#include <utility>
#include <variant>

#include "app/i18n/app_texts.hpp"

namespace app::views {

namespace {

constexpr float kLabelColumnWidth = 64.0f;  // px, the canvas's key column

}  // namespace

// The result keeps a pointer to `selection`, which must outlive it; show_lane_panel holds both as
// locals for that reason.
kavri_pitch::ExpressionLanes lane_panel_input(const CanvasFeed& clip, const ViewContext& view,
                                              const ViewState& state, const kavri_pitch::NoteSelection& selection,
                                              const kavri::TextCatalog& catalog) {
    kavri_pitch::ExpressionLanes lanes;
    lanes.window = kavri_pitch::visible_time_window(state.canvas_viewport, clip.duration);
    // The names are matched to lanes by position, so their order matters.
    lanes.names = {std::string(kavri::translate_text(catalog, "lane.gain")),
                   std::string(kavri::translate_text(catalog, "lane.formant")),
                   std::string(kavri::translate_text(catalog, "lane.vibrato")),
                   std::string(kavri::translate_text(catalog, "lane.drift")),
                   std::string(kavri::translate_text(catalog, "lane.fine"))};
    lanes.notes = clip.notes;
    lanes.selection = &selection;
    lanes.key_column_width = kLabelColumnWidth;
    lanes.active = state.active_lane;
    // In every status other than Ready the lanes are passed as not editable.
    lanes.editing_enabled = view.status == AppStatus::Ready;
    return kavri_pitch::with_playhead(std::move(lanes), view.play_position);
}

void show_lane_panel(kavri::KitContext& ui, const CanvasFeed& clip, const ViewContext& view, ViewState& state,
                     AppActionList& actions) {
    const kavri_pitch::NoteSelection selection(state.note_selection.begin(), state.note_selection.end());
    const kavri_pitch::ExpressionLanes lanes =
        lane_panel_input(clip, view, state, selection, app_text_catalog(state.ui_language));
    // The loop variable is not const, so that the edited values can be moved into the action.
    for (kavri_pitch::LaneAction& result : kavri_pitch::show_expression_lanes(lanes, ui)) {
        if (const auto* pick = std::get_if<kavri_pitch::SelectLane>(&result)) {
            state.active_lane = pick->lane;
        } else if (auto* edit = std::get_if<kavri_pitch::SetLaneValues>(&result)) {
            actions.push_back(action::EditLane{LaneEdit{std::move(edit->values), edit->commit, edit->lane}});
        }
    }
}

}  // namespace app::views
