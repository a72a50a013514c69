#pragma once
// The note, selection, scale, voice and mix commands: each turns one user
// request into engine edits of the selected clip and commits them as one
// batch. Notes are named by the canvas note model's view ids (the note list
// of the state's clip correction, in time order). Nothing happens without
// the clip, the note model or a named note; engine errors come back as
// error texts. [UI thread]
//
// Sections: session steps and presets; note commands; canvas requests;
// per-note values; scale; harmony voices; track mix.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/custom_presets/builtin_preset.hpp"
#include "app/state/custom_presets/custom_presets.hpp"
#include "app/state/edits/edit_outcome.hpp"
#include "engine/correction/clip_correction.hpp"
#include "engine/session/editing_session.hpp"
#include "harmony/scale.hpp"
#include "kavri/kit_context.hpp"
#include "kavri_pitch/canvas_events.hpp"

namespace app {

struct AppState;

// ---- session steps and presets -------------------------------------------------

// Undo (redo when `redo`): nothing without a revision to move to; a changed
// track list re-synchronises the plug-in host; a render is scheduled.
void step_revision(AppState& state, bool redo);

// An error text becomes an error notice; a change schedules a render; no
// change does nothing.
void commit_result(AppState& state, const EditOutcome& outcome);

// Merges the knobs into the project's correction (transition 0 below a
// center of 0.01, else 0.55 x retune within 2..24 ms) and formant shift, one
// batch; on success `choice` becomes the state's preset, on failure the error
// is shown and the preset stays.
void apply_knob_values(AppState& state, const PresetChoice& choice, const KnobValues& knobs);

// ---- note commands -------------------------------------------------------------

// Deletes the notes found in the model; when one was, the ids leave the
// selection and "Deleted {count} note(s)" is shown.
void remove_notes(AppState& state, std::span<const NoteId> ids);
// The settings of the named notes, in model order, replace the clipboard; the
// system clipboard gets "melvane:notes:<count>".
void copy_settings_of_notes(AppState& state, kavri::KitContext& context, std::span<const NoteId> ids);
// Target i (model order) receives copied entry i modulo the entries.
void paste_settings_to_notes(AppState& state, std::span<const NoteId> ids);
// Re-segments the frame span of the named notes, or without one re-analyses
// the clip's asset whole.
void schedule_reanalysis(AppState& state, std::span<const NoteId> ids);
// Glues each run of consecutive selected notes into its first note.
EditOutcome glue_notes(AppState& state, std::span<const NoteId> ids);

// ---- canvas requests -----------------------------------------------------------

// The pitch nearest to `pitch` (clamped to 0..127, non-finite: 60) whose
// pitch class is in `scale`, within an octave of round(pitch), a tie keeping
// the lower; round(pitch) when no class is allowed.
float snap_pitch_to_scale(float pitch, const harmony::Scale& scale);

// SetPitches, SetLaneValues, SnapToScale, ResetPitchEdit, SplitNote,
// MergeWithNext, DrawCurve, Retime and MoveHandle as edits of `clip` over
// the note model `model` (null: none); other kinds change nothing.
EditOutcome apply_canvas_event(engine::EditingSession& session, engine::ClipId clip,
                               const kavri_pitch::CanvasEvent& event, const engine::ClipCorrection* model);

// ---- per-note values -----------------------------------------------------------

// One note's pitch (manual cents), formant, gain, vibrato keep or drift.
EditOutcome set_note_value(AppState& state, NoteField field, NoteId note, float value,
                           std::optional<engine::GestureKey> gesture);
// Values the inspector or the lanes show, per note; formant values carry the
// project's effective shift and gain values the note's level, both taken off.
EditOutcome set_notes_values(AppState& state, kavri_pitch::LaneKind kind,
                             std::span<const kavri_pitch::NoteValue> values, std::optional<engine::GestureKey> gesture);
// The field of each note goes back to the global value where it differs.
EditOutcome follow_global(AppState& state, std::span<const NoteId> notes, NoteField field);
// Adds `cents` to each note's manual cents (nothing below 0.05 or non-finite).
EditOutcome nudge_notes(AppState& state, std::span<const NoteId> notes, float cents);

// ---- scale ---------------------------------------------------------------------

// Locks the scale (`scale_kind` 0: no scale; tonic 12 is stored as 0);
// scale-step voices of the clip follow a new scale in the same batch.
EditOutcome set_scale(AppState& state, std::uint8_t tonic, std::uint16_t scale_kind, std::uint16_t mask);
// Flips one pitch class of the project scale into a custom scale.
EditOutcome toggle_scale_degree(AppState& state, std::uint8_t pitch_class);
// set_scale with the take's detected key (else its first candidate).
EditOutcome apply_detected_key(AppState& state);

// ---- harmony voices and mix ----------------------------------------------------

// Appends recipe 0..3's voices to the clip's voices.
EditOutcome add_harmony_recipe(AppState& state, std::uint8_t recipe);
EditOutcome remove_voice(AppState& state, std::uint64_t voice_id);
EditOutcome toggle_voice_mute(AppState& state, std::uint64_t voice_id);
EditOutcome toggle_voice_solo(AppState& state, std::uint64_t voice_id);
EditOutcome edit_voice(AppState& state, const VoiceEdit& edit);
// The selected track's gain (-60..24 dB) and pan, mute and solo kept.
EditOutcome set_track_mix(AppState& state, float gain_db, float pan);

}  // namespace app
