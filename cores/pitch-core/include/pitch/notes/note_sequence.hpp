#pragma once
// The notes of one vocal take: model, invariants and identifiers.
// Positions are source frames of the take, ranges half-open [start, end).

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcm/frame_range.hpp"
#include "pitch/correction/pitch_curve.hpp"

namespace pitch {

struct NoteId {
    std::uint64_t value = 0;

    // "NoteId(7)".
    std::string debug_text() const;
    friend constexpr auto operator<=>(NoteId, NoteId) = default;
};

using FrameRange = pcm::FrameRange;

struct Vibrato {
    std::uint64_t onset = 0;  // source frame where the vibrato begins
    float rate_hz = 0.0f;
    float depth_cents = 0.0f;
    friend bool operator==(const Vibrato&, const Vibrato&) = default;
};

struct Glide {
    float from = 0.0f;  // Hz at the first voiced frame
    float to = 0.0f;    // Hz at the last voiced frame
    friend bool operator==(const Glide&, const Glide&) = default;
};

struct NoteExpression {
    float drift_cents = 0.0f;           // least-squares slope over the note
    float modulation_rms_cents = 0.0f;  // RMS around that slope
    std::optional<Vibrato> vibrato;
    std::optional<Glide> glide;
    friend bool operator==(const NoteExpression&, const NoteExpression&) = default;
};

struct Note {
    NoteId id;
    FrameRange range;
    float center = 0.0f;      // Hz
    float confidence = 0.0f;  // 0..=1
    std::vector<PitchPoint> source_curve;
    NoteExpression expression;
    friend bool operator==(const Note&, const Note&) = default;
};

struct NoteSequence {
    std::uint32_t rate = 0;           // take's sample rate, Hz
    std::uint64_t source_frames = 0;  // take's length
    std::vector<Note> notes;          // time order, disjoint
    std::uint64_t next_id = 1;        // id of the next new note
    friend bool operator==(const NoteSequence&, const NoteSequence&) = default;
};

struct NoteAnalysisError {
    enum class Kind : std::uint8_t {
        InvalidInput,  // "invalid vocal note input: " + detail
        UnknownNote,   // "note ID or range does not exist"
        Overlap,       // "vocal notes overlap"
        IdsExhausted,  // "vocal note ID range exhausted"
        Cancelled,     // "note analysis cancelled"
        Spectrum,      // "note spectrum analysis failed: " + detail
    };

    Kind kind;
    std::string detail;

    static NoteAnalysisError invalid_input(std::string text) { return {Kind::InvalidInput, std::move(text)}; }
    static NoteAnalysisError of(Kind kind) { return {kind, {}}; }

    std::string message() const;
    friend bool operator==(const NoteAnalysisError&, const NoteAnalysisError&) = default;
};

// Checks ranges (non-empty, inside the take), confidences, finite expression,
// positive finite centers, unique ids below next_id, curve points inside their
// note and rising, notes disjoint in order, next_id nonzero.
[[nodiscard]] std::expected<void, NoteAnalysisError> validate_note_sequence(const NoteSequence& sequence);

// Heap estimate for cache weights: 104 per allocated note slot plus 16 per
// allocated curve slot, saturating.
std::uint64_t note_sequence_heap_bytes(const NoteSequence& sequence);

// Field-by-field equality; NaN equals nothing, absent equals only absent.
bool notes_equal(std::span<const Note> a, std::span<const Note> b);

// A fresh id from next_id, or IdsExhausted when next_id is 0 or the largest value.
[[nodiscard]] std::expected<NoteId, NoteAnalysisError> fresh_note_id(std::uint64_t next_id);

}  // namespace pitch
