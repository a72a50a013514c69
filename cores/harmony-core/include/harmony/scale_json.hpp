#pragma once
// JSON of pitch classes, scales, chord symbols and scale-target rules.
//
// Enumerations are their names as strings ({"name": null} also reads);
// records are objects with keys in declaration order, readable also as the
// positional array of their values ("struct Scale with 2 elements").
// Scale, TargetRules and TargetRegion refuse an unknown key; ChordSymbol
// skips it. Reading checks kinds and the texts below only; rule ranges and
// region bounds are left to the target code. [any-thread]

#include <expected>

#include "harmony/scale.hpp"
#include "harmony/scale_targets.hpp"
#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"

namespace harmony {

// "C", "Cs", ... "B".
void write_pitch_class(json::Writer& w, Note note);
[[nodiscard]] std::expected<Note, json::Error> read_pitch_class(json::Value v);

// "major" ... or {"custom": [intervals ascending]}. A custom list is read as
// u8 elements in any order, repeats counting once; an empty list or an
// element above 11 fails with "custom intervals must be in 0..=11".
void write_scale_kind(json::Writer& w, const ScaleKind& kind);
[[nodiscard]] std::expected<ScaleKind, json::Error> read_scale_kind(json::Value v);

// Both fields required.
void write_scale(json::Writer& w, const Scale& scale);
[[nodiscard]] std::expected<Scale, json::Error> read_scale(json::Value v);

// "Major" ... "Thirteen", compared exactly.
void write_chord_quality(json::Writer& w, ChordQuality quality);
[[nodiscard]] std::expected<ChordQuality, json::Error> read_chord_quality(json::Value v);

// The bass is written as null when none and optional when reading.
// Intervals read as i8; a negative one, which the record cannot hold, fails
// as an invalid value.
void write_chord_symbol(json::Writer& w, const ChordSymbol& chord);
[[nodiscard]] std::expected<ChordSymbol, json::Error> read_chord_symbol(json::Value v);

// "inherit", "allow", "forbid", "bypass".
void write_note_rule(json::Writer& w, NoteRule rule);
[[nodiscard]] std::expected<NoteRule, json::Error> read_note_rule(json::Value v);

// Each field defaulted as in default_target_rules(). The range is [low, high]
// of MIDI notes ("MIDI note must be in 0..=127", then "pitch range must be
// ordered" when high < low); the note rules are exactly twelve, C to B.
void write_target_rules(json::Writer& w, const TargetRules& rules);
[[nodiscard]] std::expected<TargetRules, json::Error> read_target_rules(json::Value v);

// Every field required; the bounds are not compared.
void write_target_region(json::Writer& w, const TargetRegion& region);
[[nodiscard]] std::expected<TargetRegion, json::Error> read_target_region(json::Value v);

}  // namespace harmony
