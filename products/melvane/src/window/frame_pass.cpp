// The main window's pass: what the jobs brought is folded in, the views draw
// on a working copy of the UI state, and a kept pass commits it and applies
// the queued actions.
#include "app/window/frame_pass.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "app/actions/action_handler.hpp"
#include "app/state/clip/clip_view.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/plugin_glue/companion_windows.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "app/views/plugin_editor/plugin_editor_window.hpp"
#include "app/views/shell/root_view.hpp"
#include "app/state/clip/canvas_feed.hpp"
#include "engine/recording/microphone_recorder.hpp"
#include "kavri/window_requests.hpp"
#include "update/ui/update_dialog.hpp"

namespace app {

namespace {

// What the updater asks the release feed about.
constexpr std::string_view kUpdateProduct = "melvane";
// Passed together with kUpdateProduct to the update dialog at the end of each kept pass.
constexpr std::string_view kUpdateVersion = "0.1.0";

// `render_due` is set when the companion windows changed an insert.
ViewContext build_view_context(AppState& state, float notice_age, NoticeClock::time_point now, bool& render_due) {
    const engine::SessionSnapshot status = read_session_status(state.session);
    const engine::PlaybackStatus playback = read_playback_status(state.audio);
    ViewContext view;
    // A phase above kIdlePhase is clamped to it, so the cast to AppStatus never gets a larger
    // value.
    view.status = static_cast<AppStatus>(std::min<std::uint8_t>(state.progress_phase, kIdlePhase));
    view.progress = state.progress_fraction;
    view.project = status.project;
    view.clip_id = state.selected_clip;
    view.dirty = status.dirty;
    view.can_undo = status.can_undo;
    view.can_redo = status.can_redo;
    view.playing = playback.playing;
    view.play_position = playback.position;
    view.loop_region = playback.loop_region;
    view.loop_enabled = playback.loop_enabled;
    view.unedited_selected = playback.listen_original;
    view.note_clipboard_filled = !state.note_clipboard.empty();
    view.audio_loaded = is_audio_loaded(state.audio);
    view.audio_error = playback.error;
    view.audio_retry = can_retry_output(state.audio);
    view.output_left = playback.meter_left;
    view.output_right = playback.meter_right;
    view.recording = engine::is_microphone_recording(state.recorder);
    if (view.recording) {
        const engine::RecorderStatus recorder = engine::read_recording_status(state.recorder);
        view.recording_seconds = recorder.recorded_seconds;
        view.input_level = recorder.peak;
    }
    if (state.plugin_host) view.companion = companion_insert(state.plugin_host->inserts(), state.selected_track);
    // Set before detector_fallback, which takes it as an argument. Without an engine the test
    // stops early and the runtime counts as unavailable.
    view.runtime_available = state.engine && engine::is_onnx_runtime_available(*state.engine);
    view.detector_fallback = detector_is_yin(state.progress_phase, state.clip_correction.has_value(),
                                             state.analysis_used_yin, view.runtime_available);
    // From here the view borrows: these are raw pointers into `state`, null where the value is
    // absent. They hold only as long as the clip correction and the overviews stay in place, and
    // update_frame drops the view before it applies any action.
    view.clip = state.clip_correction ? &*state.clip_correction : nullptr;
    view.take_overview = state.take_overview ? &*state.take_overview : nullptr;
    view.incoming_overview = state.incoming_overview.get();
    view.preview_overview = state.preview_overview ? &state.preview_overview->overview : nullptr;
    view.stale_spans = state.stale_spans;
    view.render_rate = status.project ? status.project->render_settings.sample_rate : 0;
    view.notice = &state.notice.notice;
    view.notice_age_seconds = notice_age;
    view.recent_paths = state.recent_paths;
    view.custom_presets = state.custom_presets;
    // Only in a pass that is kept, like the rest of the commit.
    view.show_companion_windows = [&state, now, &render_due](kavri::KitContext& context) {
        // The closure refers to `state` and to the caller's render_due, so it may run only while
        // update_frame's drawing block is alive. In a discarded pass it returns here and leaves
        // render_due as it was.
        if (!state.plugin_host || context.will_discard()) return;
        render_due = show_companion_windows(context, *state.plugin_host, state.companion_windows, state.session,
                                            state.ui.ui_language, now, open_plugin_editor_window);
    };
    // Needs view.project and view.take_overview, so both must be filled before this point. Without
    // a project the clip view is built with no scale.
    if (state.clip_correction) {
        const std::optional<harmony::Scale> scale = view.project ? project_scale_of(*view.project) : std::nullopt;
        view.clip_view =
            std::make_shared<const ClipView>(build_clip_view(*state.clip_correction, view.take_overview, scale));
    }
    return view;
}

// The first dropped file with a path opens as a project ("melvane" exactly) or is imported.
void open_dropped_file(AppState& state, kavri::KitContext& context) {
    // If a file without a path is followed by a.wav and b.wav, the first is skipped, a.wav is
    // imported and b.wav is ignored, because one command ends the loop.
    for (kavri::DroppedFile& file : kavri::take_dropped_files(context)) {
        if (!file.path) continue;
        FileCommand command = is_project_path(*file.path) ? FileCommand{OpenProject{*file.path}}
                                                                    : FileCommand{ImportAudio{*file.path}};
        apply_app_action(state, context, action::RunFileCommand{std::move(command)});
        return;
    }
}

}  // namespace

// A non-empty list replaces the stored one instead of adding to it, so a click seen again in a
// repeated pass is not applied twice. An empty list leaves the stored one alone: if a discarded
// pass queued one action and the next pass queues none, that action still waits for the commit.
void store_view_frame(AppState& state, ViewState view_state, AppActionList actions) {
    state.working_copy = std::move(view_state);
    if (!actions.empty()) state.actions = std::move(actions);
}

void update_frame(AppState& state, kavri::KitContext& context) { update_frame(state, context, NoticeClock::now()); }

// One call is one pass, and a frame may take several. A discarded pass leaves its edited copy and
// its actions in `state`, and the next call carries on from them.
void update_frame(AppState& state, kavri::KitContext& context, NoticeClock::time_point now) {
    const float notice_age = fold_frame_updates(state, context, now);

    // Only the first pass starts from the committed UI state; a later one keeps the edits of the
    // passes before it.
    if (state.frame_pass_index == 0) state.working_copy = state.ui;
    if (state.working_copy) {
        ViewState copy = *std::move(state.working_copy);
        // Moving the value out leaves the optional engaged, so it has to be reset explicitly for
        // the later test of working_copy to mean that a copy was stored.
        state.working_copy.reset();
        bool render_due = false;
        const ViewContext view = build_view_context(state, notice_age, now, render_due);
        AppActionList actions = state.views ? state.views(context, view, copy) : show_main_window(context, view, copy);
        store_view_frame(state, std::move(copy), std::move(actions));
        if (render_due) schedule_render(state);
    }
    if (context.will_discard() || !state.working_copy) {
        ++state.frame_pass_index;
        return;
    }
    // Back to zero, so that the next call starts a new frame from state.ui.
    state.frame_pass_index = 0;
    // Committed before the actions run, so their changes to state.ui land on top of the views'
    // edits instead of being overwritten by them.
    state.ui = *std::move(state.working_copy);
    state.working_copy.reset();
    // The exchange empties the stored list. Since store_view_frame keeps old actions when a pass
    // queues none, they would otherwise run again in the next frame.
    for (AppAction& action : std::exchange(state.actions, {})) apply_app_action(state, context, std::move(action));
    update::show_update_dialog(context, kUpdateProduct, kUpdateVersion);
    // Cleared after the commit, which would otherwise bring the flag back from the working copy.
    state.ui.file_drop_hover = false;
    open_dropped_file(state, context);
}


}  // namespace app
