/*
 * Validates, sizes, compares and numbers sequences of notes whose frame ranges are half-open.
 * Validation walks the notes once in stored order, carrying the ids seen so far and the previous
 * note, and stops at the first broken rule. Every id must lie below the sequence's next_id, and
 * fresh_note_id hands out exactly next_id without changing it, so the caller has to advance the
 * counter once the id is used. Failures come back as NoteAnalysisError values, which message()
 * turns into text.
 */
#include "pitch/notes/note_sequence.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

namespace pitch {

namespace {

constexpr const char* kInvalidNote = "invalid note, analysis data or identifier";

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Comparing against max - b avoids the wrap that a + b could suffer: with a = max - 1 and b =
    // 3, a exceeds max - 3, so the result is max.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The 128-bit product of two 64-bit values cannot overflow, so the range test below sees the
    // true result.
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return product > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                 : static_cast<std::uint64_t>(product);
}

template <class T>
bool optionals_equal(const std::optional<T>& a, const std::optional<T>& b, auto&& same) {
    if (a.has_value() != b.has_value()) return false;
    // Both sides agree on presence by now, so an empty a means both are empty and equal; same only
    // ever receives two present values.
    return !a || same(*a, *b);
}

bool note_is_well_formed(const Note& note, std::uint64_t source_frames) {
    // The end is exclusive: it may equal source_frames, but a range with start == end is refused.
    if (note.range.start >= note.range.end || note.range.end > source_frames) return false;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(note.confidence >= 0.0f && note.confidence <= 1.0f)) return false;
    if (!std::isfinite(note.expression.drift_cents) || !std::isfinite(note.expression.modulation_rms_cents)) {
        return false;
    }
    // A center that cannot be stored and read back is refused here too.
    if (!(std::isfinite(note.center) && note.center > 0.0f)) return false;
    return true;
}

bool curve_fits(const Note& note) {
    for (const PitchPoint& point : note.source_curve) {
        if (point.position < note.range.start || point.position >= note.range.end) return false;
    }
    // Positions must strictly increase, so duplicates fail. Starting at 1 lets empty and
    // single-point curves through.
    for (std::size_t i = 1; i < note.source_curve.size(); ++i) {
        if (note.source_curve[i].position <= note.source_curve[i - 1].position) return false;
    }
    return true;
}

}  // namespace

std::string NoteId::debug_text() const { return fmt::format("NoteId({})", value); }

std::string NoteAnalysisError::message() const {
    switch (kind) {
    case Kind::InvalidInput: return "invalid vocal note input: " + detail;
    case Kind::UnknownNote: return "note ID or range does not exist";
    case Kind::Overlap: return "vocal notes overlap";
    case Kind::IdsExhausted: return "vocal note ID range exhausted";
    case Kind::Cancelled: return "note analysis cancelled";
    case Kind::Spectrum: return "note spectrum analysis failed: " + detail;
    }
    return detail;
}

std::expected<void, NoteAnalysisError> validate_note_sequence(const NoteSequence& sequence) {
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(sequence.notes.size());
    const Note* previous = nullptr;
    for (const Note& note : sequence.notes) {
        // This test runs before the overlap test, so a note that breaks both rules is reported as
        // invalid input.
        if (!note_is_well_formed(note, sequence.source_frames) || !seen.insert(note.id.value).second ||
            note.id.value >= sequence.next_id || !curve_fits(note)) {
            return std::unexpected(NoteAnalysisError::invalid_input(kInvalidNote));
        }
        // Touching notes are allowed: [0,100) then [100,200) passes. Comparing neighbours is
        // enough because ranges are non-empty, which also forces ascending order; [100,200)
        // followed by [0,50) is reported as an overlap.
        if (previous != nullptr && previous->range.end > note.range.start) {
            return std::unexpected(NoteAnalysisError::of(NoteAnalysisError::Kind::Overlap));
        }
        previous = &note;
    }
    // Only an empty sequence can get here with next_id 0, since any note would already have failed
    // the id < next_id test.
    if (sequence.next_id == 0) return std::unexpected(NoteAnalysisError::of(NoteAnalysisError::Kind::IdsExhausted));
    return {};
}

std::uint64_t note_sequence_heap_bytes(const NoteSequence& sequence) {
    // Counts capacity, not size, so reserved but unused slots are included. The per-element sizes
    // are fixed numbers and do not follow changes to the structs.
    std::uint64_t total = saturating_mul(104, sequence.notes.capacity());
    for (const Note& note : sequence.notes) {
        total = saturating_add(total, saturating_mul(16, note.source_curve.capacity()));
    }
    return total;
}

bool notes_equal(std::span<const Note> a, std::span<const Note> b) {
    auto vibrato_equal = [](const Vibrato& x, const Vibrato& y) {
        return x.onset == y.onset && x.rate_hz == y.rate_hz && x.depth_cents == y.depth_cents;
    };
    auto glide_equal = [](const Glide& x, const Glide& y) { return x.from == y.from && x.to == y.to; };
    // The four-iterator form makes spans of different length unequal. Numbers are compared
    // exactly, without tolerance, so a note with a NaN center does not equal itself.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const Note& x, const Note& y) {
        return x.id == y.id && x.range == y.range && x.center == y.center && x.confidence == y.confidence &&
               pitch_points_equal(x.source_curve, y.source_curve) &&
               x.expression.drift_cents == y.expression.drift_cents &&
               x.expression.modulation_rms_cents == y.expression.modulation_rms_cents &&
               optionals_equal(x.expression.vibrato, y.expression.vibrato, vibrato_equal) &&
               optionals_equal(x.expression.glide, y.expression.glide, glide_equal);
    });
}

std::expected<NoteId, NoteAnalysisError> fresh_note_id(std::uint64_t next_id) {
    // The maximum is refused too: a note with that id could never pass validation, because no
    // next_id is greater, and advancing the counter past it would wrap to 0.
    if (next_id == 0 || next_id == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(NoteAnalysisError::of(NoteAnalysisError::Kind::IdsExhausted));
    }
    return NoteId{next_id};
}

}  // namespace pitch
