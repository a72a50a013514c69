#pragma once
// JSON of note sequences and source curves.
//
// Writers put every key in declaration order into whatever form the writer
// has (pretty, compact, digest); an absent optional and a non-finite float go
// out as null. Readers take an object (unknown keys skipped, the vibrato, the
// glide and a point's pitch may be absent) or the positional array of the
// values in key order; "struct Note" / "struct Note with 6 elements" and
// likewise name the record in type and length errors. Hz values (a note's
// center, a glide's ends) must be finite and positive ("pitch must be finite
// and positive"), note ids nonzero, ranges [start, end] not reversed. Reading
// does not validate: run validate_note_sequence on the result. [any-thread]

#include <expected>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/notes/note_segmentation.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/correction/pitch_curve.hpp"

namespace pitch {

// Position u64, pitch f32 or null.
void write_pitch_point(json::Writer& w, const PitchPoint& point);
[[nodiscard]] std::expected<PitchPoint, json::Error> read_pitch_point(json::Value v);

// Written only, for content keys.
void write_pitch_curve(json::Writer& w, const PitchCurve& curve);

void write_vibrato(json::Writer& w, const Vibrato& vibrato);
[[nodiscard]] std::expected<Vibrato, json::Error> read_vibrato(json::Value v);

void write_glide(json::Writer& w, const Glide& glide);
[[nodiscard]] std::expected<Glide, json::Error> read_glide(json::Value v);

void write_note_expression(json::Writer& w, const NoteExpression& expression);
[[nodiscard]] std::expected<NoteExpression, json::Error> read_note_expression(json::Value v);

void write_note(json::Writer& w, const Note& note);
[[nodiscard]] std::expected<Note, json::Error> read_note(json::Value v);

void write_note_sequence(json::Writer& w, const NoteSequence& sequence);
[[nodiscard]] std::expected<NoteSequence, json::Error> read_note_sequence(json::Value v);

// {"min_note_frames": u32, "change_cents": f32, "reattack_db": f32,
// "min_fragment_frames": u32, "onset_back_frames": u32, "onset_ahead_frames":
// u32, "transition_frames": u32, "min_run_confidence": f32,
// "cut_onset_frames": u32, "bridge_gap_frames": u32, "release_cents": f32}.
// Reading takes an object or an array in that order; the last eight keys
// may be missing
// (objects written before they existed) and then take the defaults of
// NoteSegmentation. Reading does not check the ranges.
void write_note_segmentation(json::Writer& w, const NoteSegmentation& settings);
[[nodiscard]] std::expected<NoteSegmentation, json::Error> read_note_segmentation(json::Value v);

}  // namespace pitch
