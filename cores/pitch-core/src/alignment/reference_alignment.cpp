/*
 * Pairs the notes of a recording with the notes of a reference melody, and checks such pairings
 * once they are stored. align_reference validates the config and both note lists, indexes the
 * notes by id, and hands over to align_region, which cuts the melody at the manual anchors and
 * lets align_segment run the lattice on each stretch between them. The result holds one match per
 * recording note, in recording order, plus the ids of the reference notes left over.
 * check_saved_alignment applies the same per-note rules to a stored result without running the
 * lattice again. Errors are passed up as std::expected values.
 */
#include "pitch/alignment/reference_alignment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "pitch/alignment/alignment_lattice.hpp"
#include "alignment/reference_alignment_math.hpp"

namespace pitch {

namespace {

// Merges the call operators of several lambdas so that std::visit picks one by alternative type.
// An error kind without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Used by validate_alignment_config and by the Config case of message, so both report the same
// text.
constexpr const char* kConfigText = "strength or confidence outside 0..=1, or invalid DTW limits";
constexpr const char* kObservationText = "notes require unique IDs, confidence in 0..=1 and disjoint ordered spans";

std::unexpected<AlignmentError> invalid(const char* text) { return std::unexpected(AlignmentError::invalid(text)); }
std::unexpected<AlignmentError> cancelled() { return std::unexpected(AlignmentError{AlignmentError::Cancelled{}}); }

// NaN fails both comparisons and is therefore refused along with values outside the range.
bool unit_interval(float value) { return value >= 0.0f && value <= 1.0f; }

// The rules every observation meets within its list: `previous_end` is the end
// of the note before it (0 for the first), `seen` the ids before it.
bool observation_fits(const MelodyObservation& note, std::uint64_t previous_end, std::uint64_t frames,
                      const std::set<NoteId>& seen) {
    // Spans are half-open and may touch: after a note ending at 100, a start of 100 passes and 99
    // fails. Id 0 is refused, and the positive finite pitch keeps the logarithm in
    // octave_shift_between defined.
    return note.id.value != 0 && note.span.start < note.span.end && note.span.start >= previous_end &&
           note.span.end <= frames && std::isfinite(note.pitch) && note.pitch > 0.0f &&
           unit_interval(note.confidence) && !seen.contains(note.id);
}

using ObservationIndex = std::map<NoteId, std::size_t>;

// Maps each id to its position in the list while checking the notes in order. An empty list is
// valid and gives an empty index.
std::expected<ObservationIndex, AlignmentError> index_observations(const std::vector<MelodyObservation>& notes,
                                                                   std::uint64_t frames,
                                                                   const concurrency::CancelToken& token) {
    ObservationIndex index;
    std::set<NoteId> seen;
    std::uint64_t previous_end = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (token.is_cancelled()) return cancelled();
        const MelodyObservation& note = notes[k];
        if (!observation_fits(note, previous_end, frames, seen)) return invalid(kObservationText);
        seen.insert(note.id);
        index.emplace(note.id, k);
        previous_end = note.span.end;
    }
    return index;
}

// Holds the input by reference, so it must not outlive the AlignmentInput it was built from.
struct Prepared {
    const AlignmentInput& input;
    ObservationIndex recording;
    ObservationIndex reference;
};

// Leaves the confidence empty, which check_match_evidence demands of a Manual match.
ReferenceMatch manual_match(const MelodyObservation& recording, const MelodyObservation& reference) {
    return {recording, reference, MatchStatus::Manual, std::nullopt,
            octave_shift_between(recording.pitch, reference.pitch)};
}

// Aligns matches[t, t_end) (offsets into `matches`, which starts at recording
// note `base`) with reference notes [o, o_end), leaving manual skips out.
std::expected<void, AlignmentError> align_segment(const Prepared& prepared, std::vector<ReferenceMatch>& matches,
                                                  std::size_t t, std::size_t t_end, std::size_t o, std::size_t o_end,
                                                  std::uint64_t& cell_counter, const concurrency::CancelToken& token) {
    std::vector<MelodyObservation> recording;
    // Skipped notes are not passed to the lattice, so its positions differ from those in
    // `matches`. If the middle one of three notes is skipped, places is {0, 2} and a pair with
    // recording 1 belongs to matches[2].
    std::vector<std::size_t> places;
    for (std::size_t k = t; k < t_end; ++k) {
        if (matches[k].status == MatchStatus::ManualSkip) continue;
        recording.push_back(matches[k].recording);
        places.push_back(k);
    }
    const auto& reference_notes = prepared.input.reference;
    // The span is empty when two anchors use neighbouring reference notes, since o then equals
    // o_end.
    const std::span<const MelodyObservation> reference(reference_notes.data() + o, o_end - o);
    const AlignmentConfig& config = prepared.input.config;
    auto path = align_lattice(recording, reference, config, cell_counter, token);
    if (!path) return std::unexpected(path.error());
    for (const AlignmentPair& pair : *path) {
        ReferenceMatch& match = matches[places[pair.recording]];
        const MelodyObservation& f = reference[pair.reference];
        match.reference = f;
        match.confidence = pair.confidence;
        match.octave_shift = octave_shift_between(match.recording.pitch, f.pitch);
        // The test against 0 matters when minimum_confidence is 0: a pair with confidence 0 still
        // counts as LowConfidence. check_match_evidence repeats this rule, so the two must change
        // together.
        match.status = pair.confidence > 0.0f && pair.confidence >= config.minimum_confidence
                           ? MatchStatus::Matched
                           : MatchStatus::LowConfidence;
    }
    return {};
}

// Matches of recording notes [a, b) against reference notes [c, d), through
// the manual anchors that fall in the region.
std::expected<std::vector<ReferenceMatch>, AlignmentError> align_region(const Prepared& prepared, std::size_t a,
                                                                        std::size_t b, std::size_t c, std::size_t d,
                                                                        const concurrency::CancelToken& token) {
    const AlignmentInput& input = prepared.input;
    std::vector<ReferenceMatch> matches;
    matches.reserve(b - a);
    // Notes that get neither a manual entry nor a lattice pair keep this Unmatched state, with no
    // reference, confidence or shift.
    for (std::size_t k = a; k < b; ++k)
        matches.push_back({input.recording[k], std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt});

    // Covers skips as well as anchors, so a skip and an anchor for the same recording note are
    // refused as duplicates.
    std::vector<bool> has_manual(b - a, false);
    std::vector<std::pair<std::size_t, std::size_t>> anchors;
    for (const ManualMatch& manual : input.manual) {
        const auto r = prepared.recording.find(manual.source_id);
        if (r == prepared.recording.end() || r->second < a || r->second >= b) {
            return invalid("manual match names a recording note outside the requested region");
        }
        const std::size_t place = r->second - a;
        if (has_manual[place]) return invalid("duplicate manual match for one recording note");
        has_manual[place] = true;
        // A manual entry without a reference id is a skip. It does not become an anchor, so the
        // segment around it runs on across the note.
        if (!manual.reference_id) {
            matches[place].status = MatchStatus::ManualSkip;
            continue;
        }
        const auto f = prepared.reference.find(*manual.reference_id);
        if (f == prepared.reference.end() || f->second < c || f->second >= d) {
            return invalid("manual match names an unavailable reference note");
        }
        anchors.emplace_back(r->second, f->second);
    }
    // Manual entries may come in any order. Once they are sorted by recording position, the
    // reference positions must strictly rise: (2, 5) followed by (4, 5) or (4, 3) is refused.
    // Without this, a segment below could end before it starts.
    std::sort(anchors.begin(), anchors.end());
    for (std::size_t k = 1; k < anchors.size(); ++k) {
        if (anchors[k].second <= anchors[k - 1].second) {
            return invalid("manual anchors must be unique and follow the melody order");
        }
    }

    // One counter runs through all segments and is not reset between them.
    std::uint64_t cell_counter = 0;
    std::size_t t = a;
    std::size_t o = c;
    // Each anchor closes the segment before it and belongs to neither neighbour. With five
    // recording notes, six reference notes and the anchor (2, 3), the loop aligns recording 0 to 1
    // with reference 0 to 2, and the call after it aligns recording 3 to 4 with reference 4 to 5.
    // Recording bounds are passed as offsets from `a`, reference bounds as absolute positions.
    for (const auto& [r, f] : anchors) {
        auto done = align_segment(prepared, matches, t - a, r - a, o, f, cell_counter, token);
        if (!done) return std::unexpected(done.error());
        matches[r - a] = manual_match(input.recording[r], input.reference[f]);
        t = r + 1;
        o = f + 1;
    }
    // Covers the notes after the last anchor, or the whole region when there are no anchors.
    auto done = align_segment(prepared, matches, t - a, b - a, o, d, cell_counter, token);
    if (!done) return std::unexpected(done.error());
    return matches;
}

// `seen` and `previous_end` carry the state of one side across the matches.
struct SideCheck {
    std::set<NoteId> seen;
    std::uint64_t previous_end = 0;

    // The state moves on only when the note is accepted, so a refused note leaves `seen` and
    // `previous_end` as they were.
    bool accept(const MelodyObservation& note, std::uint64_t frames) {
        if (!observation_fits(note, previous_end, frames, seen)) return false;
        seen.insert(note.id);
        previous_end = note.span.end;
        return true;
    }
};

}  // namespace

std::string AlignmentError::message() const {
    return std::visit(
        Overloaded{
            [](const Stretch& e) { return resample::message(e.error); },
            [](const Invalid& e) { return "invalid reference alignment: " + e.text; },
            [](const Budget& e) {
                return fmt::format("reference alignment exceeds the {}-cell DTW budget", e.max_cells);
            },
            [](const Allocation&) { return std::string("cannot allocate the bounded reference alignment lattice"); },
            [](const BandTooNarrow&) {
                return std::string("DTW band is too narrow for this note sequence and anchors");
            },
            [](const OutsideRegion&) {
                return std::string("alignment no longer describes the observations outside the requested region");
            },
            [](const Cancelled&) { return std::string("reference alignment cancelled"); },
        },
        value);
}

std::string message(SavedAlignmentFault fault) {
    switch (fault) {
        case SavedAlignmentFault::Config:
            return AlignmentError::invalid(kConfigText).message();
        case SavedAlignmentFault::Recording:
            return "invalid recording observation in saved alignment";
        case SavedAlignmentFault::Reference:
            return "invalid reference observation in saved alignment";
        case SavedAlignmentFault::Evidence:
            return "inconsistent match evidence in saved alignment";
        case SavedAlignmentFault::UnmatchedReference:
            return "invalid unmatched note in saved alignment";
    }
    // Reached only when the value is none of the enumerators above.
    return {};
}

MelodyObservation melody_observation(const Note& note) { return {note.id, note.range, note.center, note.confidence}; }

std::expected<void, AlignmentError> validate_alignment_config(const AlignmentConfig& config) {
    const bool valid = unit_interval(config.pitch_strength) && unit_interval(config.timing_strength) &&
                       unit_interval(config.minimum_confidence) && config.band_notes >= 1 && config.band_notes <= 512 &&
                       config.max_cells >= 1 && config.max_cells <= 16000000;
    if (!valid) return invalid(kConfigText);
    return {};
}

// Positive when the recording is higher: 440 Hz against 220 Hz gives 1, 110 Hz gives -1, and 300
// Hz gives 0 because it is about 0.45 octaves above. Both pitches must be positive. Stored shifts
// are compared with a fresh result of this function, so a change in its rounding can make saved
// alignments fail their check.
std::int16_t octave_shift_between(float recording_hz, float reference_hz) {
    const double cents = 1200.0 * std::log2(static_cast<double>(recording_hz) / static_cast<double>(reference_hz));
    return detail::round_saturating<std::int16_t>(cents / 1200.0);
}

std::expected<SavedAlignment, AlignmentError> align_reference(const AlignmentInput& input,
                                                              const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return cancelled();
    if (auto valid = validate_alignment_config(input.config); !valid) return std::unexpected(valid.error());
    // Both lists are checked before any matching, because the segment bounds and the octave shifts
    // rely on ordered spans and positive pitches.
    auto recording = index_observations(input.recording, input.source_frames, token);
    if (!recording) return std::unexpected(recording.error());
    auto reference = index_observations(input.reference, input.reference_frames, token);
    if (!reference) return std::unexpected(reference.error());

    const Prepared prepared{input, std::move(*recording), std::move(*reference)};
    auto matches = align_region(prepared, 0, input.recording.size(), 0, input.reference.size(), token);
    if (!matches) return std::unexpected(matches.error());

    // Pairs of LowConfidence also count as used, so the leftover ids are the reference notes that
    // appear in no match at all. They are listed in melody order.
    std::set<NoteId> used;
    for (const ReferenceMatch& m : *matches) {
        if (m.reference) used.insert(m.reference->id);
    }
    std::vector<NoteId> unmatched;
    for (const MelodyObservation& f : input.reference) {
        if (!used.contains(f.id)) unmatched.push_back(f.id);
    }
    return SavedAlignment{input.source_rate, input.source_frames, input.reference_rate, input.reference_frames,
                          input.config,      std::move(*matches), std::move(unmatched)};
}

// Checks that status, reference, confidence and octave shift agree with each other, whatever the
// neighbouring matches hold.
bool check_match_evidence(const ReferenceMatch& match, float minimum_confidence) {
    if (!match.reference) {
        return (match.status == MatchStatus::Unmatched || match.status == MatchStatus::ManualSkip) &&
               !match.confidence && !match.octave_shift;
    }
    // An absent shift compares unequal to any number, so a match with a reference must carry one.
    if (match.octave_shift != octave_shift_between(match.recording.pitch, match.reference->pitch)) return false;
    switch (match.status) {
        case MatchStatus::Manual:
            return !match.confidence;
        case MatchStatus::Matched:
        case MatchStatus::LowConfidence: {
            if (!match.confidence || !unit_interval(*match.confidence)) return false;
            const float c = *match.confidence;
            const bool confident = c > 0.0f && c >= minimum_confidence;
            // The status must follow from the confidence: with a minimum of 0.5, a value of 0.6
            // has to be Matched and 0.4 has to be LowConfidence.
            return confident == (match.status == MatchStatus::Matched);
        }
        case MatchStatus::Unmatched:
        case MatchStatus::ManualSkip:
            return false;
    }
    return false;
}

// Returns the first fault found. Each side keeps its own SideCheck, and matches without a
// reference leave the reference side untouched. The notes are accepted before their evidence is
// checked, so the octave shift is computed from valid pitches.
std::expected<void, SavedAlignmentFault> check_saved_alignment(const SavedAlignment& alignment) {
    if (!validate_alignment_config(alignment.config)) return std::unexpected(SavedAlignmentFault::Config);
    SideCheck recording;
    SideCheck reference;
    for (const ReferenceMatch& match : alignment.matches) {
        if (!recording.accept(match.recording, alignment.source_frames)) {
            return std::unexpected(SavedAlignmentFault::Recording);
        }
        if (match.reference && !reference.accept(*match.reference, alignment.reference_frames)) {
            return std::unexpected(SavedAlignmentFault::Reference);
        }
        if (!check_match_evidence(match, alignment.config.minimum_confidence)) {
            return std::unexpected(SavedAlignmentFault::Evidence);
        }
    }
    // Runs after the loop because reference.seen is complete only then. An id may not be 0, appear
    // in a match or be listed twice, while the order of the list is not checked.
    std::set<NoteId> listed;
    for (NoteId id : alignment.unmatched_reference_ids) {
        if (id.value == 0 || reference.seen.contains(id) || !listed.insert(id).second) {
            return std::unexpected(SavedAlignmentFault::UnmatchedReference);
        }
    }
    return {};
}

}  // namespace pitch
