#pragma once
// Edits of a note sequence. Each succeeds completely or leaves the sequence
// exactly as it was (next_id included). Ranges are [start, end) source frames.

#include <cstdint>
#include <expected>
#include <optional>

#include "pitch/notes/note_sequence.hpp"
#include "pitch/analysis/pitch_track.hpp"

namespace pitch {

// The track must be well formed and belong to the sequence's take:
// InvalidInput "invalid source pitch track" / "edit uses a different source pitch track".
[[nodiscard]] std::expected<void, NoteAnalysisError> check_edit_track(const PitchTrack& track,
                                                                      const NoteSequence& sequence);

// Adds a note over [start, end) derived from the track; returns its new id.
[[nodiscard]] std::expected<NoteId, NoteAnalysisError> insert_note(NoteSequence& sequence, const PitchTrack& track,
                                                                   std::uint64_t start, std::uint64_t end,
                                                                   std::optional<float> manual_center);

// Removes the first note with `id`; UnknownNote when there is none.
[[nodiscard]] std::expected<void, NoteAnalysisError> remove_note(NoteSequence& sequence, NoteId id);

// Splits note `id` at `position`; the right part's fresh id is returned.
[[nodiscard]] std::expected<NoteId, NoteAnalysisError> split_note(NoteSequence& sequence, const PitchTrack& track,
                                                                  NoteId id, std::uint64_t position);

// Merges `first` with the note right after it, which must be `second`.
[[nodiscard]] std::expected<void, NoteAnalysisError> merge_notes(NoteSequence& sequence, const PitchTrack& track,
                                                                 NoteId first, NoteId second);

// Gives note `id` the range [start, end) and derives it again.
[[nodiscard]] std::expected<void, NoteAnalysisError> resize_note(NoteSequence& sequence, const PitchTrack& track,
                                                                 NoteId id, std::uint64_t start, std::uint64_t end);

// The selection widened to whole notes.
[[nodiscard]] std::expected<FrameRange, NoteAnalysisError> expand_note_analysis_range(const NoteSequence& sequence,
                                                                                      std::uint64_t start,
                                                                                      std::uint64_t end);

// Replaces the notes touching [start, end) by `replacement`'s notes, handing
// the old ids on by overlap.
[[nodiscard]] std::expected<void, NoteAnalysisError> replace_note_region(NoteSequence& sequence, std::uint64_t start,
                                                                         std::uint64_t end,
                                                                         const NoteSequence& replacement);

}  // namespace pitch
