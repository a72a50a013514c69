#include "app/state/files/file_commands.hpp"

#include "app/state/app_state.hpp"
#include "app/state/frame_update.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "kavri/window_hooks.hpp"

namespace app {

namespace {

constexpr std::uint8_t kDemoPhaseCode = 0;
constexpr std::uint8_t kImportPhaseCode = 1;

}  // namespace

bool is_project_path(const std::filesystem::path& path) { return path.extension() == ".melvane"; }

void start_import(AppState& state, const std::filesystem::path& path) {
    state.progress_phase = kImportPhaseCode;
    state.progress_fraction = 0.0f;
    start_import_job(state.job_hub, path);
}

void start_open(AppState& state, const std::filesystem::path& path) {
    state.progress_phase = kImportPhaseCode;
    state.progress_fraction = 0.0f;
    start_open_job(state.job_hub, path);
}

void request_file_command(AppState& state, kavri::KitContext& context, FileCommand command) {
    if (read_session_status(state.session).dirty) {
        state.pending_command = std::move(command);
        state.ui.close_confirm_open = true;
        return;
    }
    run_file_command(state, context, std::move(command));
}

void run_file_command(AppState& state, kavri::KitContext& context, FileCommand command) {
    send_stop(state.audio);
    struct Run {
        AppState& state;
        kavri::KitContext& context;
        void operator()(const LoadDemo&) const {
            state.progress_phase = kDemoPhaseCode;
            state.progress_fraction = 0.0f;
            start_demo_job(state.job_hub, state.work_dir);
        }
        void operator()(const ImportAudio& c) const {
            push_recent_path(state.recent_paths, c.path);
            start_import(state, c.path);
        }
        void operator()(const OpenProject& c) const {
            push_recent_path(state.recent_paths, c.path);
            start_open(state, c.path);
        }
        void operator()(const StartRecording&) const {}
        void operator()(const Quit&) const {
            state.close_confirmed = true;
            stop_audio_thread(state.audio);
            kavri::request_window_close(context);
        }
    };
    std::visit(Run{state, context}, command);
}

}  // namespace app
