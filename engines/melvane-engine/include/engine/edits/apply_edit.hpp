#pragma once
// Applying one edit to a working copy. An edit checks only what it needs to
// find its objects and to keep time maps and note sequences well formed;
// everything else (duplicate ids, ranges, a clip without its asset, note edit
// rules) is left to the commit's validation, so a batch may pass through
// intermediate states. On failure the working copy may be partly changed and
// is meant to be dropped. [any-thread on a working copy nobody else uses]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "engine/edits/edit_op.hpp"
#include "engine/edits/working_copy.hpp"
#include "engine/model/session_error.hpp"

namespace engine {

[[nodiscard]] std::expected<void, SessionError> apply_edit(WorkingCopy& copy, EditOp edit);

// Same source (asset, or MIDI path, track choice and fingerprint), equal
// alignment settings (a NaN is unequal) and equal manual matches.
bool references_equal(const std::optional<ReferenceTrack>& a, const std::optional<ReferenceTrack>& b);

// Replaces the clip's notes by `new_notes` (a re-analysis of its asset),
// trimming drawn curves to moved notes. Nothing changes when the new notes
// equal the clip's (its own, else `analysis_notes`). Invalid "reanalysis would
// remove edited note NoteId(n)" when a note edit would lose its note.
[[nodiscard]] std::expected<void, SessionError> keep_edits_over_reanalysis(Clip& clip,
                                                                           const pitch::NoteSequence& analysis_notes,
                                                                           const pitch::NoteSequence& new_notes);

// The curve cut to [start, end) with points at start and at end - 1 carrying
// the curve's value there; empty stays empty. `start < end`.
std::vector<pitch::DrawnPoint> trim_drawn_points(std::span<const pitch::DrawnPoint> curve, std::uint64_t start,
                                                 std::uint64_t end);

}  // namespace engine
