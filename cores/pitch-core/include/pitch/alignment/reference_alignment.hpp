#pragma once
// Alignment of a take's notes to the notes of a reference melody: records,
// manual anchors, the alignment call and the checks of a saved alignment.
// Positions are integer frames of the take each note belongs to; pitches in Hz.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pitch/notes/note_sequence.hpp"
#include "resample/stretch_error.hpp"
#include "sync/cancel_token.hpp"

namespace pitch {

// Whether the timing warp moves notes towards the reference.
enum class ReferenceMode : std::uint8_t { PitchOnly = 0, PitchAndDuration = 1 };

// Octave handling of the stages that pull pitch towards the reference.
enum class OctavePolicy : std::uint8_t { PreserveRecording = 0, ExactReference = 1 };

struct AlignmentConfig {
    ReferenceMode mode = ReferenceMode::PitchOnly;
    OctavePolicy octaves = OctavePolicy::PreserveRecording;
    float pitch_strength = 1.0f;        // 0..=1
    float timing_strength = 1.0f;       // 0..=1
    float minimum_confidence = 0.55f;   // 0..=1, confidence a pair needs to count as matched
    std::uint32_t band_notes = 48;      // 1..=512, minimum half-width of the search band
    std::uint64_t max_cells = 4000000;  // 1..=16000000, lattice cells for one alignment

    friend bool operator==(const AlignmentConfig&, const AlignmentConfig&) = default;
};

// One note as alignment sees it.
struct MelodyObservation {
    NoteId id;                // nonzero in valid input
    FrameRange span;          // frames of its own take
    float pitch = 0.0f;       // Hz, positive and finite
    float confidence = 0.0f;  // 0..=1

    friend bool operator==(const MelodyObservation&, const MelodyObservation&) = default;
};

// A pairing fixed by the user; no reference id keeps the recording note unmatched.
struct ManualMatch {
    NoteId source_id;
    std::optional<NoteId> reference_id;

    friend bool operator==(const ManualMatch&, const ManualMatch&) = default;
};

enum class MatchStatus : std::uint8_t { Matched, LowConfidence, Unmatched, Manual, ManualSkip };

// The outcome for one recording note.
struct ReferenceMatch {
    MelodyObservation recording;
    std::optional<MelodyObservation> reference;
    MatchStatus status = MatchStatus::Unmatched;
    std::optional<float> confidence;
    std::optional<std::int16_t> octave_shift;

    friend bool operator==(const ReferenceMatch&, const ReferenceMatch&) = default;
};

struct SavedAlignment {
    std::uint32_t source_rate = 0;  // Hz of the recording
    std::uint64_t source_frames = 0;
    std::uint32_t reference_rate = 0;  // Hz of the reference
    std::uint64_t reference_frames = 0;
    AlignmentConfig config;
    std::vector<ReferenceMatch> matches;          // one per recording note, recording order
    std::vector<NoteId> unmatched_reference_ids;  // reference order

    friend bool operator==(const SavedAlignment&, const SavedAlignment&) = default;
};

struct AlignmentInput {
    std::vector<MelodyObservation> recording;  // time order
    std::uint64_t source_frames = 0;
    std::uint32_t source_rate = 0;
    std::vector<MelodyObservation> reference;  // time order
    std::uint64_t reference_frames = 0;
    std::uint32_t reference_rate = 0;
    std::vector<ManualMatch> manual;
    AlignmentConfig config;
};

// Failures of alignment and of the timing warp.
struct AlignmentError {
    struct Stretch {
        resample::StretchError error;  // printed unchanged
        friend bool operator==(const Stretch&, const Stretch&) = default;
    };
    struct Invalid {
        std::string text;  // "invalid reference alignment: " + text
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct Budget {
        std::uint64_t max_cells = 0;
        friend bool operator==(const Budget&, const Budget&) = default;
    };
    struct Allocation {
        friend bool operator==(const Allocation&, const Allocation&) = default;
    };
    struct BandTooNarrow {
        friend bool operator==(const BandTooNarrow&, const BandTooNarrow&) = default;
    };
    struct OutsideRegion {
        friend bool operator==(const OutsideRegion&, const OutsideRegion&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Stretch, Invalid, Budget, Allocation, BandTooNarrow, OutsideRegion, Cancelled> value;

    static AlignmentError invalid(std::string text) { return {Invalid{std::move(text)}}; }

    std::string message() const;
    friend bool operator==(const AlignmentError&, const AlignmentError&) = default;
};

// Why a saved alignment was refused; the first failing rule.
enum class SavedAlignmentFault : std::uint8_t {
    Config,              // the config check's full AlignmentError text
    Recording,           // "invalid recording observation in saved alignment"
    Reference,           // "invalid reference observation in saved alignment"
    Evidence,            // "inconsistent match evidence in saved alignment"
    UnmatchedReference,  // "invalid unmatched note in saved alignment"
};

std::string message(SavedAlignmentFault fault);

// The observation of a note: its id, range, center and confidence. [any-thread]
MelodyObservation melody_observation(const Note& note);

// Strengths and minimum confidence in 0..=1 (NaN fails), band_notes in
// 1..=512, max_cells in 1..=16000000; otherwise Invalid "strength or
// confidence outside 0..=1, or invalid DTW limits". [any-thread]
[[nodiscard]] std::expected<void, AlignmentError> validate_alignment_config(const AlignmentConfig& config);

// Whole octaves between the two pitches, rounded half away from zero and
// clamped to i16 (0 when the ratio is not a number). [any-thread]
std::int16_t octave_shift_between(float recording_hz, float reference_hz);

// Pairs every recording note with at most one reference note in melody order,
// through the manual anchors. Errors: Cancelled (tested between notes and
// lattice rows), Invalid (config, observation lists, manual matches), Budget,
// Allocation, BandTooNarrow. Observations need a nonzero unique id, a
// non-empty span inside the take at or after the previous span, a positive
// finite pitch and a confidence in 0..=1. [any-thread]
[[nodiscard]] std::expected<SavedAlignment, AlignmentError> align_reference(const AlignmentInput& input,
                                                                            const concurrency::CancelToken& token);

// True when status, confidence and octave shift of the record agree with each
// other and with `minimum_confidence`. [any-thread]
bool check_match_evidence(const ReferenceMatch& match, float minimum_confidence);

// The checks a saved alignment passes as it is read: config, observations in
// order within their takes, evidence, unmatched ids. [any-thread]
[[nodiscard]] std::expected<void, SavedAlignmentFault> check_saved_alignment(const SavedAlignment& alignment);

}  // namespace pitch
