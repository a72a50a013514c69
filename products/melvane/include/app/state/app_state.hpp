#pragma once
// The main window's application object: one per run, built when the window
// starts, owned by the window loop and touched only on the UI thread. Its UI
// state is the views' ViewState, which they edit through a per-pass working
// copy; the rest holds the services and documents, changed only by the frame
// update, the action handler and job results. Job threads hold clones of the
// engine and the repaint callback, never a reference to the state.
//
// [UI thread]

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/files/file_command.hpp"
#include "app/state/files/file_dialogs.hpp"
#include "app/state/audio/audio_link.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/edits/copied_note_settings.hpp"
#include "app/state/jobs/job_hub.hpp"
#include "app/state/notices/notice_state.hpp"
#include "app/state/notices/recent_paths.hpp"
#include "app/state/plugin_glue/companion_windows.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/import/waveform.hpp"
#include "engine/model/project.hpp"
#include "engine/playback/output_worker.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/preview/live_render.hpp"
#include "engine/recording/microphone_recorder.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/session/editing_session.hpp"
#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "platform/file_dialog.hpp"

namespace capture {
class CaptureBackend;
}
namespace engine {
class EngineService;
}

namespace app {

inline constexpr std::string_view kUntitledProjectName = "Untitled Vocal";
inline constexpr std::uint32_t kUntitledProjectRate = 44100;
inline constexpr std::string_view kWorkFolderName = "quelor-melvane";
// The progress phase code of no running job.
inline constexpr std::uint8_t kIdlePhase = 6;

// A session as the state takes it in, at start-up or from a job.
struct IncomingSession {
    engine::EditingSession session;
    engine::TrackId track;
    engine::ClipId clip;  // a fresh id when the track holds no clip yet
    std::optional<engine::WaveformOverview> overview;
    std::optional<engine::ClipCorrection> correction;
    bool used_yin = true;  // YIN made the analysis (or there is none)
};

// The key shared by the edits of one drag, while the drag goes on.
struct EditGesture {
    bool active = false;
    engine::GestureKey key;
};

// Asks the window for a frame from any thread, for as long as the window
// lives; job threads may outlive it, so it is cut off at exit.
class RepaintRelay {
public:
    explicit RepaintRelay(kavri::KitContext& context) : context_(&context) {}
    // [any-thread]
    void request();
    // [UI thread] No repaint reaches the context after this returns.
    void detach();

private:
    std::mutex lock_;
    kavri::KitContext* context_;
};

struct AppState {
    AppState(engine::EditingSession session, std::shared_ptr<const engine::EngineService> engine, JobHub hub,
             AudioLink audio);
    ~AppState();

    // The UI state, and its working copy while a frame's passes run.
    ViewState ui;
    std::optional<ViewState> working_copy;
    AppActionList actions;  // queued by the views, applied by the frame update
    MainWindowViews views;  // a stand-in for the main window's views (tests); empty: the views

    std::shared_ptr<const engine::EngineService> engine;
    std::shared_ptr<RepaintRelay> repaint;
    JobHub job_hub;
    AudioLink audio;
    std::optional<FileCommand> pending_command;  // waits for the unsaved-changes dialog
    engine::EditingSession session;
    RecentPaths recent_paths;
    std::vector<CustomPreset> custom_presets;
    std::filesystem::path work_dir;  // empty when no private work folder could be made
    std::optional<engine::ClipCorrection> clip_correction;
    std::optional<engine::WaveformOverview> take_overview;
    // The overview of the take an import is analysing, until its result.
    std::shared_ptr<const engine::WaveformOverview> incoming_overview;
    std::optional<engine::PreviewOverview> preview_overview;  // kTakeOverviewBins
    // The render that plays and the snapshot it rendered; an edit renders
    // from it only where it changed.
    std::shared_ptr<const engine::LiveRender> live_render;
    engine::SessionSnapshot heard;
    // Render-clock frames an edit changed that the playing render does not
    // have yet; empty when it has them all.
    std::vector<pcm::FrameRange> stale_spans;
    NoticeState notice;
    std::uint8_t progress_phase = kIdlePhase;  // the AppStatus codes
    float progress_fraction = 0.0f;
    engine::TrackId selected_track;
    engine::ClipId selected_clip;
    bool analysis_used_yin = true;
    // The file named at start-up is opening in front of the start screen,
    // which comes back when that open fails.
    bool start_path_opening = false;
    bool close_confirmed = false;  // the user chose to quit without saving
    EditGesture edit_gesture;
    std::vector<CopiedNoteSettings> note_clipboard;  // model order of the copied notes
    DetectorChoice detector_choice = DetectorChoice::Neural;  // a whole-take re-analysis uses it
    std::unique_ptr<PluginHostLink> plugin_host;  // none: track insert commands do nothing
    CompanionWindows companion_windows;           // the windows of plugin_host's open editors
    std::optional<std::string> discovery_status;  // the discovery failure last shown as a notice
    std::unique_ptr<platform::FileDialogRunner> file_dialogs;  // none: every dialog answers none
    // By DialogFolder: where each kind's dialog opens next; empty until one answered.
    std::array<std::filesystem::path, kDialogFolderCount> dialog_folders;
    engine::MicrophoneRecorder recorder = engine::create_recorder_state();
    std::shared_ptr<capture::CaptureBackend> capture_backend;  // null: the PulseAudio back end
    std::function<std::chrono::system_clock::time_point()> wall_clock = [] { return std::chrono::system_clock::now(); };
    // Passes already discarded in the current frame: 0 on a frame's first pass.
    std::uint32_t frame_pass_index = 0;
};

// What the application starts with besides the toolkit's context.
struct AppStartup {
    std::optional<std::filesystem::path> start_path;
    engine::EngineConfig engine_config = engine::default_engine_config();
    // None: the private work folder (platform::private_work_folder).
    std::optional<std::filesystem::path> work_folder;
    // None: the PortAudio host with the steady clock.
    std::optional<engine::PlaybackEnvironment> playback;
    // The value of MELVANE_LANGUAGE; none: read from the environment.
    std::optional<std::optional<std::string>> language_tag;
    // Makes the plug-in host; none: create_plugin_host.
    std::function<std::unique_ptr<PluginHostLink>(engine::RedrawHook)> plugin_host;
};

// Builds the state: preferences, engine, work folder, the starting session
// (the demo without a start path, else or when the demo fails an untitled
// project), job hub, audio thread, custom presets and view state; then
// starts the first render of the demo, or the open job (extension exactly
// "melvane") or import job of the start path. Errors: the engine's and the
// untitled project's messages.
[[nodiscard]] std::expected<std::unique_ptr<AppState>, std::string> build_app_state(kavri::KitContext& context,
                                                                                    AppStartup startup);

// The project "Untitled Vocal" at 44100 Hz with one track "Lead Vocal", not
// dirty; its track id, and a fresh id for the clip it does not hold yet.
struct UntitledProject {
    engine::EditingSession session;
    engine::TrackId track;
    engine::ClipId clip;
};
[[nodiscard]] std::expected<UntitledProject, std::string> new_untitled_project();

// The audio asset of the selected clip; none when the clip does not exist.
std::optional<engine::AssetId> selected_clip_asset(const AppState& state);

// ---- window slots ------------------------------------------------------------

// RGBA (12, 12, 12, 180), premultiplied.
kavri::Color window_clear_color();
inline constexpr std::chrono::seconds auto_save_interval() { return std::chrono::seconds(30); }
// The toolkit keeps its persisted store between runs.
inline constexpr bool persist_ui_memory() { return true; }
// Writes the appearance, accent, recent paths and language into the
// context's persisted store (saving the store is the shell's business).
void save_app(const AppState& state, kavri::KitContext& context);
// The shut-down: stores the preferences, stops the repaints, cancels the
// jobs and joins their threads (waiting kJobShutdownWait at most), then
// shuts the plug-in host down, stops and joins the audio thread and the
// microphone and removes the project's save lock. Returns how many job
// threads still run; the plug-in host is then left alone and the caller
// ends the process without destroying the state. Dropping the state runs
// the same shut-down, waiting for every job thread.
std::size_t on_app_exit(AppState& state, kavri::KitContext& context);

}  // namespace app
