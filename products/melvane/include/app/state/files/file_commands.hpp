#pragma once
// File commands of the main window: run at once, or parked while the project
// has unsaved changes until the unsaved-changes dialog answers.
//
// [UI thread]

#include "app/actions/file_command.hpp"
#include "kavri/kit_context.hpp"

namespace app {

struct AppState;

// Parks `command` as the pending command (dropping an earlier one) and opens
// the unsaved-changes dialog when the project differs from its last save;
// otherwise run_file_command.
void request_file_command(AppState& state, kavri::KitContext& context, FileCommand command);

// Stops playback (position 0), then: ImportAudio and OpenProject put the path
// first among the recent paths, show the importing phase and start their
// job; LoadDemo shows the demo phase and starts the demo job in the work
// folder; Quit confirms the close, stops the audio thread and asks the
// window to close.
void run_file_command(AppState& state, kavri::KitContext& context, FileCommand command);

// Whether `path` names a project file: its extension is exactly "melvane"
// (a take named "take.MELVANE" is audio).
bool is_project_path(const std::filesystem::path& path);

// The import job for `path` with the importing phase, progress 0.
void start_import(AppState& state, const std::filesystem::path& path);
// The open-project job for `path` with the importing phase, progress 0.
void start_open(AppState& state, const std::filesystem::path& path);

}  // namespace app
