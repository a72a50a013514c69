#pragma once
// How the jobs' results, new sessions and renders enter the state, and what
// each pass of the main window folds in before its views draw. The only place
// where the background threads' results enter the state.
//
// [UI thread]

#include <chrono>
#include <optional>
#include <string>

#include "app/state/app_state.hpp"
#include "app/state/jobs/job_message.hpp"
#include "app/state/jobs/loaded_session.hpp"
#include "engine/model/project.hpp"
#include "engine/session/session_snapshot.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "tonality/key_inference.hpp"

namespace app {

// The progress phase index of a job message (0..4) as the stored code: 3
// (the reference guide) is the aligning code 5, the others stay.
std::uint8_t progress_phase_code(std::uint8_t phase_index);

// Whether the status bar names YIN as the detector: while a take is loaded
// or analysed (phases 0 to 2) and without an analysed take, the one that runs
// by default (YIN only without the neural runtime); else the one the
// analysis used.
bool detector_is_yin(std::uint8_t progress_phase, bool analysed, bool used_yin, bool runtime_available);

// What a pass folds in before its views draw: pending audio commands, an
// ended recording, the drained job messages, the plug-in host's changes and
// discovery status, a close request over unsaved changes (which opens the
// unsaved-changes dialog), the notice's expiry and the theme. Returns the
// notice's age in seconds.
float fold_frame_updates(AppState& state, kavri::KitContext& context, NoticeClock::time_point now);

// Applies one drained message (kinds 0 to 8); stale ones change nothing.
void handle_job_message(AppState& state, JobMessage message, NoticeClock::time_point now);

// The session a demo or import job built, as the state takes it in.
IncomingSession incoming_session(LoadedSession loaded);

// Replaces the session by `loaded`: unloads the audition, installs the
// session, selection, overview and correction, clears the pending text
// (unless `keep_pending_text`) and the canvas's first placement, copies the
// project's locked scale into the key fields and starts a render that
// restarts the audition.
void install_loaded_session(AppState& state, LoadedSession loaded, bool keep_pending_text = false);

// Prepares the selected clip again (a failure keeps the old correction) and
// starts a render of the current session, restarting the audition when no
// audio is loaded.
void schedule_render(AppState& state);

// Starts a render of a snapshot of the current session, without inserts;
// `restart` loads the audition anew when the render arrives.
void start_render(AppState& state, bool restart);

// Copies the project's locked scale (a scale kind from major to custom) into
// the key fields of `ui`.
void copy_locked_scale(ViewState& ui, const engine::Project& project);

// Builds the theme from the appearance and accent bytes with the context's
// system appearance and installs it.
void apply_app_theme(kavri::KitContext& context, std::uint8_t appearance, std::uint8_t accent);

// The analysed notice of an import: "notice.analyzed_with_key" with {name},
// {count}, {key} and {pct} when the key (or, without one, the first
// candidate) has a confidence of at least 0.45, else "notice.analyzed".
std::string analyzed_notice_text(const kavri::TextCatalog& catalog, std::string_view project_name,
                                 std::size_t note_count, const tonality::KeyEstimate& key);

// The open session's status summary: its snapshot.
engine::SessionSnapshot read_session_status(const engine::EditingSession& session);

}  // namespace app
