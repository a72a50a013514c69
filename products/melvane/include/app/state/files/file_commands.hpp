#pragma once
// File commands of the main window: run at once, or parked while the project
// has unsaved changes until the unsaved-changes dialog answers.
//
// [UI thread]

#include <chrono>
#include <string>
#include <vector>

#include "app/state/files/file_command.hpp"
#include "engine/export/delivery.hpp"
#include "engine/model/project.hpp"
#include "engine/recording/microphone_recorder.hpp"
#include "kavri/kit_context.hpp"

namespace app {

struct AppState;

// Parks `command` as the pending command (dropping an earlier one) and opens
// the unsaved-changes dialog when the project differs from its last save;
// otherwise run_file_command. A project to open is checked first (its
// archive, manifest and document): one that is not a readable project gives
// its file error notice and is neither parked nor run, so nothing asks to
// discard edits for a file that cannot open.
void request_file_command(AppState& state, kavri::KitContext& context, FileCommand command);

// The Error notice of a file that did not open: the text of `key` ("{file}
// is not a Melvane project"), or "notice.file_missing" when the file is
// gone, naming the file; `detail`, the error's own text, goes to the hover
// text and standard error.
void file_error_notice(AppState& state, std::string_view key, const std::filesystem::path& path, std::string detail,
                       std::chrono::steady_clock::time_point now);

// Stops playback (position 0), then: ImportAudio and OpenProject put the path
// first among the recent paths, show the importing phase and start their
// job; LoadDemo shows the demo phase and starts the demo job in the work
// folder; StartRecording pauses too and records the microphone into
// take_file_name in recordings_folder() (created), under a consent made here
// and nowhere else, a start error becoming an Error notice; Quit confirms the
// close, shuts the plug-in host down, stops the audio thread and asks the
// window to close.
void run_file_command(AppState& state, kavri::KitContext& context, FileCommand command);

// "vocal-take-" + whole seconds since 1970 (0 before) + ".wav".
std::string take_file_name(std::chrono::system_clock::time_point now);

// Stores the open editors' insert states, then saves to the session's file,
// or (with `save_as`, or never saved) to the path of the save dialog. Success
// puts the path first among the recent paths with the notice "Saved {path}";
// an error becomes an Error notice and leaves the project unsaved.
void save_project(AppState& state, bool save_as);

// ChooseFile: 0 imports and 1 opens the chosen file (request_file_command);
// 2 and 3 start the guide job with the chosen reference take or MIDI file.
void choose_file(AppState& state, kavri::KitContext& context, FileDialogKind kind);
// ResolvePending: saves first when asked; a project still unsaved afterwards
// keeps the pending command, else it runs.
void resolve_pending(AppState& state, kavri::KitContext& context, bool save_first);
// KeepEditing: drops the pending command.
void keep_editing(AppState& state);
// ToggleRecording: stops a running recording (its outcome to
// handle_capture_event), else requests StartRecording.
void toggle_recording(AppState& state, kavri::KitContext& context);
// Export: closes the export modal; refused with a Warning while the plug-in
// scan runs; freezes the tracks' inserts (an error becomes an Error notice and
// nothing starts); then one file from the save dialog, or with scope 2 the
// lead and harmony stems in the chosen folder, go to the export job.
void export_project(AppState& state);
// The files of the export modal's settings: one whole mix at `destination`,
// or with scope 2 the lead stem and one stem per harmony voice of the
// selected clip directly inside the folder `destination`, named after the
// cleaned project name; TPDF dither (seed 7) when asked and not float.
std::vector<engine::ExportRequest> export_items(const AppState& state, const engine::Project& project,
                                                const std::filesystem::path& destination);
// ExportMidi: one Standard MIDI File at the project's rate.
void export_midi(AppState& state);

// A finished recording: a take is imported (phase 1, progress 0); no take
// gives the Warning "Recording was too short to analyze."; a fault its
// message as an Error notice.
void handle_capture_event(AppState& state, engine::RecordingOutcome outcome);

// Whether `path` names a project file: its extension is exactly "melvane"
// (a take named "take.MELVANE" is audio).
bool is_project_path(const std::filesystem::path& path);

// The import job for `path` with the importing phase, progress 0.
void start_import(AppState& state, const std::filesystem::path& path);
// The open-project job for `path` with the importing phase, progress 0.
void start_open(AppState& state, const std::filesystem::path& path);

}  // namespace app
