#pragma once
// JSON of note sequences and source curves.
//
// Writers put every key in declaration order into whatever form the writer
// has (pretty, compact, digest); an absent optional and a non-finite float go
// out as null. Readers take an object (unknown keys skipped, "vibrato",
// "glide" and a point's "pitch" may be absent) or the positional array of the
// values in key order; "struct Note" / "struct Note with 6 elements" and
// likewise name the record in type and length errors. Hz values ("center",
// glide "from" and "to") must be finite and positive ("pitch must be finite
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

// {"position": u64, "pitch": f32 or null}.
void write_pitch_point(json::Writer& w, const PitchPoint& point);
[[nodiscard]] std::expected<PitchPoint, json::Error> read_pitch_point(json::Value v);

// {"rate", "frames", "points"}; written only, for content keys.
void write_pitch_curve(json::Writer& w, const PitchCurve& curve);

// {"onset": u64, "rate_hz": f32, "depth_cents": f32}.
void write_vibrato(json::Writer& w, const Vibrato& vibrato);
[[nodiscard]] std::expected<Vibrato, json::Error> read_vibrato(json::Value v);

// {"from": Hz, "to": Hz}.
void write_glide(json::Writer& w, const Glide& glide);
[[nodiscard]] std::expected<Glide, json::Error> read_glide(json::Value v);

// {"drift_cents", "modulation_rms_cents", "vibrato", "glide"}.
void write_note_expression(json::Writer& w, const NoteExpression& expression);
[[nodiscard]] std::expected<NoteExpression, json::Error> read_note_expression(json::Value v);

// {"id", "range", "center", "confidence", "source_curve", "expression"}.
void write_note(json::Writer& w, const Note& note);
[[nodiscard]] std::expected<Note, json::Error> read_note(json::Value v);

// {"rate", "source_frames", "notes", "next_id"}.
void write_note_sequence(json::Writer& w, const NoteSequence& sequence);
[[nodiscard]] std::expected<NoteSequence, json::Error> read_note_sequence(json::Value v);

// {"min_note_frames": u32, "change_cents": f32, "reattack_db": f32}; written
// only, for cache keys.
void write_note_segmentation(json::Writer& w, const NoteSegmentation& settings);

}  // namespace pitch
