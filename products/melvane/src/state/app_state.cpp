/*
 * Builds, saves and shuts down the state behind the application window. build_app_state reads the
 * preferences, creates the engine, picks a starting session, starts the job hub and the audio
 * thread, moves them into an AppState and then starts a first render, open or import where one is
 * due. Background work asks for repaints through a shared RepaintRelay, which lets go of the
 * window's context before the threads are stopped. The exit handler and the destructor share one
 * shutdown routine, so it can run twice on the same state.
 */
#include "app/state/app_state.hpp"

#include <utility>

#include "app/state/analysis/demo_session.hpp"
#include "app/state/analysis/take_session.hpp"
#include "app/state/files/file_commands.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "app/state/plugin_glue/hosted_editor.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "app/state/preferences/app_preferences.hpp"
#include "audio_device/hosts/portaudio_host.hpp"
#include "capture/capture_backend.hpp"
#include "engine/model/project_creation.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/model/project_lookup.hpp"
#include "engine/service/engine_service.hpp"
#include "engine/session/project_session.hpp"
#include "platform/file_dialog.hpp"
#include "platform/folder.hpp"
#include "platform/work_folder.hpp"

namespace app {

// The lock is held during the call into the context, so detach() cannot return while a request is
// still using it.
void RepaintRelay::request() {
    const std::scoped_lock guard(lock_);
    if (context_ != nullptr) context_->request_repaint_from_any_thread();
}

// Once this returns, later requests do nothing, and the context may go away even if a job thread
// is still running.
void RepaintRelay::detach() {
    const std::scoped_lock guard(lock_);
    context_ = nullptr;
}

// The parameters share the members' names: inside the parentheses the parameter is meant, and it
// is moved into the member.
AppState::AppState(engine::EditingSession session, std::shared_ptr<const engine::EngineService> engine, JobHub hub,
                   AudioLink audio)
    : engine(std::move(engine)), job_hub(std::move(hub)), audio(std::move(audio)), session(std::move(session)) {}

namespace {

// Ends every thread that uses what the state owns, in an order in which none
// outlives what it uses: the job threads first (a render plays through the
// plug-in inserts), then the plug-in host's discovery worker with its probe
// child, its editors and inserts, then the audio thread with the audition and
// its device, and the microphone. Returns the job threads still running after
// `wait`; while one runs, the plug-in host is left as it is.
std::size_t stop_app_threads(AppState& state, std::optional<std::chrono::milliseconds> wait) {
    // Comes first because a job that outlasts the wait may still ask for a repaint. The pointer is
    // empty in a state that was not fully set up.
    if (state.repaint) state.repaint->detach();
    const std::size_t running = shutdown_job_hub(state.job_hub, wait);
    if (running == 0 && state.plugin_host) shutdown_plugin_host(*state.plugin_host, state.companion_windows);
    stop_audio_thread(state.audio);
    engine::drop_microphone_recorder(state.recorder);
    engine::remove_session_save_lock(state.session);
    return running;
}

}  // namespace

// May follow on_app_exit, so the shutdown steps have to bear a second run; the audio thread, for
// one, is joined only while it is joinable.
AppState::~AppState() { (void)stop_app_threads(*this, std::nullopt); }

// Makes a project with one empty vocal track. The errors leave as plain text, unlike the engine
// faults of the demo build.
std::expected<UntitledProject, std::string> new_untitled_project() {
    auto session = engine::create_project_session(std::string(kUntitledProjectName), kUntitledProjectRate);
    if (!session) return std::unexpected(session.error().message());
    engine::Track track = engine::create_track(std::string(kVocalTrackName));
    // Copied before the track is moved into the batch.
    const engine::TrackId track_id = track.id;
    engine::EditBatch batch;
    batch.edits.push_back(engine::edit::AddTrack{std::move(track)});
    if (auto applied = engine::apply_edit_batch(*session, std::move(batch)); !applied)
        return std::unexpected(applied.error().message());
    engine::end_edit_gesture(*session);
    // A blank project is the baseline: only the user's first edit makes it dirty.
    engine::reset_editing_session(*session);
    // The clip id is new and belongs to no clip in the project yet, so selected_clip_asset finds
    // nothing for it.
    return UntitledProject{*std::move(session), track_id, engine::new_clip_id()};
}

// Looks the selected clip up in the current project; a selection without a clip, as in a new
// untitled project, gives no asset.
std::optional<engine::AssetId> selected_clip_asset(const AppState& state) {
    const engine::SessionSnapshot status = read_session_status(state.session);
    const engine::Clip* clip = engine::find_clip_by_id(*status.project, state.selected_clip);
    if (clip == nullptr) return std::nullopt;
    return clip->asset;
}

namespace {

// The starting session: the demo, or an untitled project.
std::expected<IncomingSession, std::string> starting_session(const engine::EngineService& engine,
                                                             const std::filesystem::path& work_dir, bool demo) {
    // A failed demo build is not reported: its error is dropped and the untitled project below
    // takes its place. An empty work folder skips the demo altogether.
    if (demo && !work_dir.empty()) {
        const concurrency::CancelToken token = concurrency::new_cancel_token();
        if (auto built = build_demo_session(engine, work_dir, token)) return incoming_session(*std::move(built));
    }
    auto untitled = new_untitled_project();
    if (!untitled) return std::unexpected(untitled.error());
    // The two empty values stand for the overview and the correction, which a project without a
    // take does not have.
    return IncomingSession{std::move(untitled->session), untitled->track, untitled->clip, {}, {}, true};
}

}  // namespace

// Returns an error only when the engine or the starting session cannot be made. Preference
// warnings and a missing work folder do not stop the start.
std::expected<std::unique_ptr<AppState>, std::string> build_app_state(kavri::KitContext& context,
                                                                      AppStartup startup) {
    const LoadedPreferences preferences =
        startup.language_tag ? load_preferences(context, *startup.language_tag) : load_preferences(context);

    auto engine = engine::create_engine(startup.engine_config);
    if (!engine) return std::unexpected(engine.error().message());

    // Stays empty when no folder could be had, which starting_session takes as a reason to skip
    // the demo.
    std::filesystem::path work_dir;
    // A folder named by the caller that cannot be created is not replaced by the private one.
    if (startup.work_folder) {
        if (platform::create_folders(*startup.work_folder)) work_dir = *startup.work_folder;
    } else if (auto folder = platform::private_work_folder(kWorkFolderName)) {
        work_dir = *std::move(folder);
    }

    // The demo is built only when no file was named at start-up, as that file is opened instead.
    auto start = starting_session(**engine, work_dir, !startup.start_path);
    if (!start) return std::unexpected(start.error());

    // Shared by the state and by the callbacks given to the job hub and the audio thread, so the
    // relay lives as long as one of them still holds it.
    auto repaint = std::make_shared<RepaintRelay>(context);
    const engine::RepaintCallback repaint_callback = [repaint] { repaint->request(); };
    JobHub hub = create_job_hub(*engine, repaint_callback);
    // The caller may bring its own playback environment; PortAudio is used otherwise.
    engine::PlaybackEnvironment playback = startup.playback
        ? *std::move(startup.playback)
        : engine::PlaybackEnvironment{std::make_shared<audio_device::PortAudioHost>()};
    // The pool keeps the engine alive for as long as the audio thread holds it.
    playback.conversion_pool = std::shared_ptr<const engine::RenderPool>(*engine, &(*engine)->render_pool());
    AudioLink audio = spawn_audio_thread(std::move(playback), repaint_callback);

    // From here the state owns the session, the engine, the hub and the audio link, and its
    // destructor stops their threads. The local variables are moved from and must not be used
    // again.
    auto state = std::make_unique<AppState>(std::move(start->session), *std::move(engine), std::move(hub),
                                            std::move(audio));
    state->repaint = std::move(repaint);
    // Points at the pool but shares ownership of the engine, as for playback above. It goes
    // through state->engine because the local engine has been moved away.
    state->recorder.conversion_pool =
        std::shared_ptr<const engine::RenderPool>(state->engine, &state->engine->render_pool());
    state->work_dir = std::move(work_dir);
    state->recent_paths = preferences.preferences.recent_paths;
    state->custom_presets = load_custom_presets();
    state->selected_track = start->track;
    state->selected_clip = start->clip;
    state->take_overview = std::move(start->overview);
    state->clip_correction = std::move(start->correction);
    state->analysis_used_yin = start->used_yin;
    state->file_dialogs = platform::new_zenity_dialog_runner();
    // Made from the state's relay, so it has to come after the relay was stored in the state.
    vst3host::RedrawWaker waker = embedded_redraw_waker(state->repaint);
    state->plugin_host =
        startup.plugin_host ? startup.plugin_host(std::move(waker)) : create_plugin_host(std::move(waker));
    // Counts the first polling interval from start-up instead of from a zero time.
    state->companion_windows.last_preset_poll = std::chrono::steady_clock::now();

    // Sets the whole view state, so the preferences, the scale and the note selection must be
    // filled in after it.
    state->ui = init_view_state();
    state->ui.appearance = static_cast<std::uint8_t>(preferences.preferences.appearance);
    state->ui.accent = static_cast<std::uint8_t>(preferences.preferences.accent);
    state->ui.ui_language = preferences.preferences.ui_language;
    copy_locked_scale(state->ui, *read_session_status(state->session).project);
    // Starts with the first note selected when the take has one.
    if (state->clip_correction && !state->clip_correction->notes.empty())
        state->ui.note_selection = {state->clip_correction->notes.front().id};

    // A file named at start-up opens in front: the start screen only comes when that fails.
    state->start_path_opening = startup.start_path.has_value();
    if (startup.start_path) state->ui.start_screen_open = false;
    if (!startup.start_path) {
        // Only a session with a correction has something to render; an untitled project starts
        // without a job.
        if (state->clip_correction) start_render(*state, true);
    } else if (is_project_path(*startup.start_path)) {
        start_open(*state, *startup.start_path);
    } else {
        start_import(*state, *startup.start_path);
    }
    // Trouble with the preferences shows up as a notice in the running application.
    if (preferences.warning) set_notice(state->notice, NoticeKind::Warning, *preferences.warning, NoticeClock::now());
    return state;
}

// The alpha of 180 out of 255 makes the background about 71 percent opaque. The colour parts are
// given before scaling by alpha; scaled, 12 would be about 8.
kavri::Color window_clear_color() { return kavri::color_from_unmultiplied(12, 12, 12, 180); }

// Does nothing when the context has no store. The preferences are built afresh from the state, so
// a field not copied here would be stored with its default.
void save_app(const AppState& state, kavri::KitContext& context) {
    if (kavri::PersistedStore* store = context.persisted()) {
        AppPreferences preferences;
        preferences.recent_paths = state.recent_paths;
        // Reverses the cast made in build_app_state; a number other than 0 and 1 is saved as Dark.
        preferences.appearance = state.ui.appearance == 0   ? Appearance::System
                                 : state.ui.appearance == 1 ? Appearance::Light
                                                            : Appearance::Dark;
        // Checked before the cast so that no number outside the enum is stored: 7 would be saved
        // as Blue.
        preferences.accent = state.ui.accent <= 3 ? static_cast<Accent>(state.ui.accent) : Accent::Blue;
        preferences.ui_language = state.ui.ui_language;
        store_preferences(*store, preferences);
    }
}

// Saves first, then stops the threads within a limited wait. The result is the number of job
// threads still running, for which the plug-in host was left in place.
std::size_t on_app_exit(AppState& state, kavri::KitContext& context) {
    save_app(state, context);
    return stop_app_threads(state, kJobShutdownWait);
}

}  // namespace app
