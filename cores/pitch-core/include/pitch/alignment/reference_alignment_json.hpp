#pragma once
// JSON of alignment records.
//
// Writers put every key in declaration order into whatever form the writer
// has; an absent optional and a non-finite float go out as null, enumerations
// as their kebab-case names. Readers take an object or the positional array of
// the values in key order ("struct SavedAlignment with 7 elements" and likewise
// in length errors). ReferenceMatch skips an unknown key, the other records
// refuse it. [any-thread]

#include <expected>

#include "json/document.hpp"
#include "json/error.hpp"
#include "json/writer.hpp"
#include "pitch/alignment/reference_alignment.hpp"

namespace pitch {

// All seven fields; each absent key reads as its default, so {} is the default config.
// Ranges are not checked here.
void write_alignment_config(json::Writer& w, const AlignmentConfig& config);
[[nodiscard]] std::expected<AlignmentConfig, json::Error> read_alignment_config(json::Value v);

// Every field required; the pitch must be finite and positive, the span not
// reversed.
void write_melody_observation(json::Writer& w, const MelodyObservation& observation);
[[nodiscard]] std::expected<MelodyObservation, json::Error> read_melody_observation(json::Value v);

// The reference id absent or null reads as none.
void write_manual_match(json::Writer& w, const ManualMatch& match);
[[nodiscard]] std::expected<ManualMatch, json::Error> read_manual_match(json::Value v);

// The optionals absent or null read as none.
void write_reference_match(json::Writer& w, const ReferenceMatch& match);
[[nodiscard]] std::expected<ReferenceMatch, json::Error> read_reference_match(json::Value v);

// Every field required; rates nonzero.
// The read record passes check_saved_alignment, else Error::Custom with the
// failing rule's text.
void write_saved_alignment(json::Writer& w, const SavedAlignment& alignment);
[[nodiscard]] std::expected<SavedAlignment, json::Error> read_saved_alignment(json::Value v);

}  // namespace pitch
