/*
 * Maps the note types to and from JSON through one constexpr descriptor per type, which pairs each
 * key string with a member pointer. The descriptors nest, from pitch points and expression details
 * up through notes to the whole sequence, so each must be defined before the ones that use it. The
 * public read and write functions only forward to them, and because both directions share a
 * descriptor, their keys cannot drift apart. Key strings are independent of member names: renaming
 * a member leaves the JSON unchanged, while editing a string changes the format.
 */
#include "pitch/notes/note_sequence_json.hpp"

#include "json/record.hpp"
#include "notes/note_json_kinds.hpp"

namespace pitch {

namespace {

// Shared codec for the pitch values that must be present: both glide ends and the note center.
constexpr auto kPitchHz = json::checked(json::read_pitch_hz);

// Used for the points of a PitchCurve and for a note's source_curve, so a change here alters both
// layouts.
constexpr auto kPitchPoint = json::record<PitchPoint>(
    "PitchPoint", json::Extra::Skip,
    json::required("position", &PitchPoint::position),
    json::nullable("pitch", &PitchPoint::pitch));

constexpr auto kPitchCurve = json::record<PitchCurve>(
    "PitchCurve", json::Extra::Skip,
    json::required("rate", &PitchCurve::rate),
    json::required("frames", &PitchCurve::frames),
    json::required("points", &PitchCurve::points, json::list(kPitchPoint)));

constexpr auto kVibrato = json::record<Vibrato>(
    "Vibrato", json::Extra::Skip,
    json::required("onset", &Vibrato::onset),
    json::required("rate_hz", &Vibrato::rate_hz),
    json::required("depth_cents", &Vibrato::depth_cents));

// Both ends go through kPitchHz, so they are read by the same rule as a note's center.
constexpr auto kGlide = json::record<Glide>(
    "Glide", json::Extra::Skip,
    json::required("from", &Glide::from, kPitchHz),
    json::required("to", &Glide::to, kPitchHz));

// The two cents figures are required, while vibrato and glide are optional members declared
// nullable, each with its own nested descriptor.
constexpr auto kNoteExpression = json::record<NoteExpression>(
    "NoteExpression", json::Extra::Skip,
    json::required("drift_cents", &NoteExpression::drift_cents),
    json::required("modulation_rms_cents", &NoteExpression::modulation_rms_cents),
    json::nullable("vibrato", &NoteExpression::vibrato, kVibrato),
    json::nullable("glide", &NoteExpression::glide, kGlide));

// Id and range use codecs from note_json_kinds.hpp; the curve and expression reuse the descriptors
// above. Rules that span fields, such as curve points lying inside the range, are not expressed
// here but in validate_note_sequence.
constexpr auto kNote = json::record<Note>(
    "Note", json::Extra::Skip,
    json::required("id", &Note::id, kNoteIdJson),
    json::required("range", &Note::range, kFrameRangeJson),
    json::required("center", &Note::center, kPitchHz),
    json::required("confidence", &Note::confidence),
    json::required("source_curve", &Note::source_curve, json::list(kPitchPoint)),
    json::required("expression", &Note::expression, kNoteExpression));

// next_id is stored with the notes because it cannot be rebuilt from them: if the note with the
// highest id was removed, the remaining ids no longer show that it was used.
constexpr auto kNoteSequence = json::record<NoteSequence>(
    "NoteSequence", json::Extra::Skip,
    json::required("rate", &NoteSequence::rate),
    json::required("source_frames", &NoteSequence::source_frames),
    json::required("notes", &NoteSequence::notes, json::list(kNote)),
    json::required("next_id", &NoteSequence::next_id));

// The first three settings are declared required and the other eight defaulted. A new setting
// added as required would become part of what the input must supply.
constexpr auto kNoteSegmentation = json::record<NoteSegmentation>(
    "NoteSegmentation", json::Extra::Skip,
    json::required("min_note_frames", &NoteSegmentation::min_note_frames),
    json::required("change_cents", &NoteSegmentation::change_cents),
    json::required("reattack_db", &NoteSegmentation::reattack_db),
    json::defaulted("min_fragment_frames", &NoteSegmentation::min_fragment_frames),
    json::defaulted("onset_back_frames", &NoteSegmentation::onset_back_frames),
    json::defaulted("onset_ahead_frames", &NoteSegmentation::onset_ahead_frames),
    json::defaulted("transition_frames", &NoteSegmentation::transition_frames),
    json::defaulted("min_run_confidence", &NoteSegmentation::min_run_confidence),
    json::defaulted("cut_onset_frames", &NoteSegmentation::cut_onset_frames),
    json::defaulted("bridge_gap_frames", &NoteSegmentation::bridge_gap_frames),
    json::defaulted("release_cents", &NoteSegmentation::release_cents));

}  // namespace

void write_pitch_point(json::Writer& w, const PitchPoint& point) { kPitchPoint.write(w, point); }

std::expected<PitchPoint, json::Error> read_pitch_point(json::Value v) { return kPitchPoint.read(v); }

void write_pitch_curve(json::Writer& w, const PitchCurve& curve) { kPitchCurve.write(w, curve); }

void write_vibrato(json::Writer& w, const Vibrato& vibrato) { kVibrato.write(w, vibrato); }

std::expected<Vibrato, json::Error> read_vibrato(json::Value v) { return kVibrato.read(v); }

void write_glide(json::Writer& w, const Glide& glide) { kGlide.write(w, glide); }

std::expected<Glide, json::Error> read_glide(json::Value v) { return kGlide.read(v); }

void write_note_expression(json::Writer& w, const NoteExpression& expression) { kNoteExpression.write(w, expression); }

std::expected<NoteExpression, json::Error> read_note_expression(json::Value v) { return kNoteExpression.read(v); }

void write_note(json::Writer& w, const Note& note) { kNote.write(w, note); }

std::expected<Note, json::Error> read_note(json::Value v) { return kNote.read(v); }

void write_note_sequence(json::Writer& w, const NoteSequence& sequence) { kNoteSequence.write(w, sequence); }

// Returns what the descriptor produced without calling validate_note_sequence, so a caller that
// relies on unique ids, ordering or non-overlap has to run that check on the result.
std::expected<NoteSequence, json::Error> read_note_sequence(json::Value v) { return kNoteSequence.read(v); }

void write_note_segmentation(json::Writer& w, const NoteSegmentation& settings) {
    kNoteSegmentation.write(w, settings);
}

std::expected<NoteSegmentation, json::Error> read_note_segmentation(json::Value v) {
    return kNoteSegmentation.read(v);
}

}  // namespace pitch
