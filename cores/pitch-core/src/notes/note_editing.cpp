/*
 * Edits a time-ordered list of notes in place, keeping ranges from overlapping and identifiers
 * from being reused. Insert, split, merge and resize follow one path: validate the sequence and
 * its pitch track, check the requested range against the neighbours, derive the new notes with
 * analyze_note_range, then change the list. An error return therefore leaves the sequence as it
 * was. Region replacement takes ready-made notes instead and decides which old identifiers
 * survive; expand_note_analysis_range widens a selection to whole notes, which gives a region that
 * cuts none.
 */
#include "pitch/notes/note_editing.hpp"

#include <algorithm>
#include <cmath>

#include "pitch/notes/note_expression.hpp"

namespace pitch {

namespace {

using Kind = NoteAnalysisError::Kind;

constexpr const char* kOutsideSource = "note range must be inside the source";

std::unexpected<NoteAnalysisError> invalid(const char* text) {
    return std::unexpected(NoteAnalysisError::invalid_input(text));
}

std::unexpected<NoteAnalysisError> failure(Kind kind) { return std::unexpected(NoteAnalysisError::of(kind)); }

// Start below end and end inside the take.
bool range_inside(const NoteSequence& sequence, std::uint64_t start, std::uint64_t end) {
    return start < end && end <= sequence.source_frames;
}

// Index of the first note ending after `position`.
std::size_t first_ending_after(const NoteSequence& sequence, std::uint64_t position) {
    // The binary search needs note ends in ascending order. Ranges are half-open, so a note ending
    // exactly at the position counts as past: with [0,100) and [100,200), position 100 gives index
    // 1. Without a match the result is the number of notes.
    return static_cast<std::size_t>(
        std::partition_point(sequence.notes.begin(), sequence.notes.end(),
                             [&](const Note& n) { return n.range.end <= position; }) -
        sequence.notes.begin());
}

// Number of notes starting before `position`.
std::size_t count_starting_before(const NoteSequence& sequence, std::uint64_t position) {
    // This count doubles as the index where a note starting at the position belongs. A note
    // starting exactly there is not counted, so [0,100) and [100,200) give 1 for position 100.
    return static_cast<std::size_t>(
        std::partition_point(sequence.notes.begin(), sequence.notes.end(),
                             [&](const Note& n) { return n.range.start < position; }) -
        sequence.notes.begin());
}

// Searches linearly because notes are ordered by time, not by identifier: a split puts a fresh,
// higher identifier in the middle of the list.
std::optional<std::size_t> find_note(const NoteSequence& sequence, NoteId id) {
    for (std::size_t i = 0; i < sequence.notes.size(); ++i) {
        if (sequence.notes[i].id == id) return i;
    }
    return std::nullopt;
}

// Validation and track check shared by the operations that derive notes.
std::expected<void, NoteAnalysisError> check_for_derivation(const NoteSequence& sequence, const PitchTrack& track) {
    if (auto valid = validate_note_sequence(sequence); !valid) return valid;
    return check_edit_track(track, sequence);
}

bool track_is_well_formed(const PitchTrack& track) {
    // Hop and rate must be nonzero because analyze_note_range divides one by the other to get the
    // frame duration.
    return track.analysis_hop != 0 && track.analysis_rate != 0 && track.source_frames != 0 && !track.frames.empty() &&
           pitch_frames_are_consistent(track);
}

}  // namespace

std::expected<void, NoteAnalysisError> check_edit_track(const PitchTrack& track, const NoteSequence& sequence) {
    if (!track_is_well_formed(track)) return invalid("invalid source pitch track");
    // Note ranges are positions in source frames, so they name the same moments in the track only
    // when both rate and length agree.
    if (track.source_rate != sequence.rate || track.source_frames != sequence.source_frames) {
        return invalid("edit uses a different source pitch track");
    }
    return {};
}

std::expected<NoteId, NoteAnalysisError> insert_note(NoteSequence& sequence, const PitchTrack& track,
                                                     std::uint64_t start, std::uint64_t end,
                                                     std::optional<float> manual_center) {
    if (auto checked = check_for_derivation(sequence, track); !checked) return std::unexpected(checked.error());
    if (!range_inside(sequence, start, end)) return invalid(kOutsideSource);
    // A center must be positive and finite because pitches are divided by it before the logarithm.
    // Without one, the range needs at least one voiced frame to take a median from.
    if (manual_center && !(std::isfinite(*manual_center) && *manual_center > 0.0f)) {
        return invalid("invalid note, analysis data or identifier");
    }
    const std::size_t k = count_starting_before(sequence, start);
    // In an ordered list, checking two neighbours is enough: the last note starting before the new
    // one and the first starting at or after it. Touching is allowed: [200,300) fits after
    // [100,200), while [200,250) against an existing [200,300) is an overlap.
    if ((k > 0 && sequence.notes[k - 1].range.end > start) ||
        (k < sequence.notes.size() && sequence.notes[k].range.start < end)) {
        return failure(Kind::Overlap);
    }
    const auto id = fresh_note_id(sequence.next_id);
    if (!id) return std::unexpected(id.error());
    auto note = analyze_note_range(track, *id, start, end, manual_center);
    if (!note) return std::unexpected(note.error());
    sequence.notes.insert(sequence.notes.begin() + static_cast<std::ptrdiff_t>(k), std::move(*note));
    // The counter advances after the note is in, so a failed analysis uses up no identifier.
    sequence.next_id = id->value + 1;
    return *id;
}

std::expected<void, NoteAnalysisError> remove_note(NoteSequence& sequence, NoteId id) {
    const auto index = find_note(sequence, id);
    if (!index) return failure(Kind::UnknownNote);
    // next_id stays as it is, so the removed identifier is not handed out again.
    sequence.notes.erase(sequence.notes.begin() + static_cast<std::ptrdiff_t>(*index));
    return {};
}

std::expected<NoteId, NoteAnalysisError> split_note(NoteSequence& sequence, const PitchTrack& track, NoteId id,
                                                    std::uint64_t position) {
    if (auto checked = check_for_derivation(sequence, track); !checked) return std::unexpected(checked.error());
    const auto index = find_note(sequence, id);
    if (!index) return failure(Kind::UnknownNote);
    const FrameRange range = sequence.notes[*index].range;
    // Both comparisons are strict so that neither half is empty: [100,200) can be split at 101 but
    // not at 100 or 200.
    if (!(range.start < position && position < range.end)) return invalid("split point must be inside the note");
    const auto right_id = fresh_note_id(sequence.next_id);
    if (!right_id) return std::unexpected(right_id.error());
    // Both halves are analysed before the list changes, because either can fail when it has no
    // voiced frame. The left half keeps the old identifier, and each half gets its own median
    // center, even if the original center was chosen by hand.
    auto left = analyze_note_range(track, id, range.start, position, std::nullopt);
    if (!left) return std::unexpected(left.error());
    auto right = analyze_note_range(track, *right_id, position, range.end, std::nullopt);
    if (!right) return std::unexpected(right.error());
    sequence.notes[*index] = std::move(*left);
    sequence.notes.insert(sequence.notes.begin() + static_cast<std::ptrdiff_t>(*index + 1), std::move(*right));
    sequence.next_id = right_id->value + 1;
    return *right_id;
}

std::expected<void, NoteAnalysisError> merge_notes(NoteSequence& sequence, const PitchTrack& track, NoteId first,
                                                   NoteId second) {
    if (auto checked = check_for_derivation(sequence, track); !checked) return checked;
    const auto index = find_note(sequence, first);
    if (!index) return failure(Kind::UnknownNote);
    // The second note must directly follow the first in time; passing the two in reverse order is
    // refused.
    if (*index + 1 >= sequence.notes.size() || sequence.notes[*index + 1].id != second) {
        return invalid("merge requires consecutive notes in source order");
    }
    // The merged range also covers a gap between the notes: [0,100) and [150,200) become [0,200),
    // and voiced frames in the gap now count towards the center. The first identifier survives and
    // the second disappears.
    auto merged = analyze_note_range(track, first, sequence.notes[*index].range.start,
                                     sequence.notes[*index + 1].range.end, std::nullopt);
    if (!merged) return std::unexpected(merged.error());
    sequence.notes[*index] = std::move(*merged);
    sequence.notes.erase(sequence.notes.begin() + static_cast<std::ptrdiff_t>(*index + 1));
    return {};
}

std::expected<void, NoteAnalysisError> resize_note(NoteSequence& sequence, const PitchTrack& track, NoteId id,
                                                   std::uint64_t start, std::uint64_t end) {
    if (auto checked = check_for_derivation(sequence, track); !checked) return checked;
    const auto index = find_note(sequence, id);
    if (!index) return failure(Kind::UnknownNote);
    if (!range_inside(sequence, start, end)) return invalid(kOutsideSource);
    const std::size_t i = *index;
    // The neighbours are taken by index, since a search by position could find the note being
    // resized. Staying between them keeps the list ordered, so a resize cannot carry a note past
    // another.
    if ((i > 0 && sequence.notes[i - 1].range.end > start) ||
        (i + 1 < sequence.notes.size() && sequence.notes[i + 1].range.start < end)) {
        return failure(Kind::Overlap);
    }
    auto note = analyze_note_range(track, id, start, end, std::nullopt);
    if (!note) return std::unexpected(note.error());
    sequence.notes[i] = std::move(*note);
    return {};
}

std::expected<FrameRange, NoteAnalysisError> expand_note_analysis_range(const NoteSequence& sequence,
                                                                        std::uint64_t start, std::uint64_t end) {
    if (auto valid = validate_note_sequence(sequence); !valid) return std::unexpected(valid.error());
    if (!range_inside(sequence, start, end)) return invalid("note analysis selection is outside the source");
    // Notes from first up to but excluding last are those that overlap the selection.
    const std::size_t first = first_ending_after(sequence, start);
    const std::size_t last = count_starting_before(sequence, end);
    // The selection lies in a gap between notes, so there is nothing to widen to.
    if (first >= last) return FrameRange{start, end};
    // With notes [100,200) and [200,300), a selection of [150,250) widens to [100,300).
    const FrameRange widened{std::min(start, sequence.notes[first].range.start),
                             std::max(end, sequence.notes[last - 1].range.end)};
    if (widened.start > widened.end) return invalid("invalid expanded note analysis range");
    return widened;
}

std::expected<void, NoteAnalysisError> replace_note_region(NoteSequence& sequence, std::uint64_t start,
                                                           std::uint64_t end, const NoteSequence& replacement) {
    if (auto valid = validate_note_sequence(sequence); !valid) return valid;
    if (auto valid = validate_note_sequence(replacement); !valid) return valid;
    // Replacement notes must lie wholly inside the region, because old notes outside it stay and
    // could otherwise be overlapped. Old notes that merely reach into the region are removed
    // whole.
    const bool matches = replacement.rate == sequence.rate && replacement.source_frames == sequence.source_frames &&
                         std::all_of(replacement.notes.begin(), replacement.notes.end(), [&](const Note& n) {
                             return n.range.start >= start && n.range.end <= end;
                         });
    if (!matches) return invalid("replacement note region does not match existing analysis");
    if (!range_inside(sequence, start, end)) return invalid(kOutsideSource);

    const std::size_t first = first_ending_after(sequence, start);
    // Taking the maximum keeps last - first, the size of the table below, from wrapping.
    const std::size_t last = std::max(first, count_starting_before(sequence, end));
    std::vector<bool> used(last - first, false);
    // Identifiers are assigned on a copy with a local counter, so running out of them midway
    // leaves the sequence untouched.
    std::vector<Note> incoming = replacement.notes;
    std::uint64_t next_id = sequence.next_id;
    for (Note& note : incoming) {
        std::optional<std::size_t> best;
        std::uint64_t best_overlap = 0;
        for (std::size_t j = first; j < last; ++j) {
            // An old identifier goes to at most one incoming note. Matching is greedy in list
            // order: a later note cannot take back an identifier, even with a larger overlap.
            if (used[j - first]) continue;
            const FrameRange old = sequence.notes[j].range;
            const std::uint64_t lo = std::max(old.start, note.range.start);
            const std::uint64_t hi = std::min(old.end, note.range.end);
            const std::uint64_t overlap = hi > lo ? hi - lo : 0;
            const std::uint64_t shorter = std::min(old.end - old.start, note.range.end - note.range.start);
            // The overlap must reach half of the shorter note, rounded up: a length of 5 needs 3.
            // Old [0,100) and new [60,120) share 40 frames where 30 are needed, so they match.
            if (overlap < shorter - shorter / 2) continue;
            if (!best || overlap >= best_overlap) {  // equal overlap: the later note wins
                best = j;
                best_overlap = overlap;
            }
        }
        if (best) {
            note.id = sequence.notes[*best].id;
            used[*best - first] = true;
        } else {
            // The identifier the note had in the replacement is dropped, since it was numbered
            // separately and could collide with one kept here.
            const auto id = fresh_note_id(next_id);
            if (!id) return std::unexpected(id.error());
            note.id = *id;
            next_id = id->value + 1;
        }
    }
    // Erasing shifts nothing before first, so the same index is then the right place for the new
    // notes.
    sequence.notes.erase(sequence.notes.begin() + static_cast<std::ptrdiff_t>(first),
                         sequence.notes.begin() + static_cast<std::ptrdiff_t>(last));
    sequence.notes.insert(sequence.notes.begin() + static_cast<std::ptrdiff_t>(first),
                          std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    sequence.next_id = next_id;
    return {};
}

}  // namespace pitch
