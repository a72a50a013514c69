/*
 * Turns the harmony enumerations into text and does the arithmetic of scales and pitches. A scale
 * is worked on as a 12-bit mask of intervals above its tonic: scale_mask supplies it, the
 * membership test reads a bit of it, and degree stepping expands it into a list through
 * scale_mask_intervals. Nothing here keeps state between calls; input that can be refused comes
 * back as a HarmonyError or an empty optional.
 */
#include "harmony/scale.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace harmony {

namespace {

// This and the next two tables are indexed by the enumerator's value, so their order must follow
// the enums; a new enumerator needs its text at the same position.
constexpr std::string_view kNoteNames[] = {"C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"};

constexpr std::string_view kScaleKindTexts[] = {
    "chromatic", "major",    "minor",      "harmonic-minor",   "melodic-minor",    "dorian", "phrygian",
    "lydian",    "mixolydian", "locrian", "major-pentatonic", "minor-pentatonic", "blues",  "custom",
};

constexpr std::string_view kChordQualityNames[] = {
    "Major", "Minor", "Dominant7", "Major7", "Minor7", "MinorMajor7", "HalfDiminished",
    "Diminished7", "Diminished", "Augmented", "Sus2", "Sus4", "Dominant7Sus4", "Add9",
    "Six", "MinorSix", "Nine", "Major9", "Minor9", "Eleven", "Thirteen",
};

// Bit i stands for interval i: {0, 2, 4, 7, 9} gives 1 + 4 + 16 + 128 + 512 = 0x295.
constexpr std::uint16_t mask_of(std::initializer_list<int> intervals) {
    std::uint16_t mask = 0;
    for (int i : intervals) mask |= static_cast<std::uint16_t>(1u << i);
    return mask;
}

// In the order of ScaleKind::Tag, without an entry for Custom, which scale_mask must handle before
// it indexes.
constexpr std::uint16_t kMasks[] = {
    0xFFF,
    mask_of({0, 2, 4, 5, 7, 9, 11}),
    mask_of({0, 2, 3, 5, 7, 8, 10}),
    mask_of({0, 2, 3, 5, 7, 8, 11}),
    mask_of({0, 2, 3, 5, 7, 9, 11}),
    mask_of({0, 2, 3, 5, 7, 9, 10}),
    mask_of({0, 1, 3, 5, 7, 8, 10}),
    mask_of({0, 2, 4, 6, 7, 9, 11}),
    mask_of({0, 2, 4, 5, 7, 9, 10}),
    mask_of({0, 1, 3, 5, 6, 8, 10}),
    mask_of({0, 2, 4, 7, 9}),
    mask_of({0, 3, 5, 7, 10}),
    mask_of({0, 3, 5, 6, 7, 10}),
};

// Floor division and its non-negative remainder.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // C++ division rounds towards zero, so a quotient with a remainder and operands of unlike sign
    // is one too high: -1 / 12 gives 0, the floor is -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string HarmonyError::message() const {
    switch (kind) {
    case Kind::InvalidRoot: return "invalid root: " + text;
    case Kind::InvalidChordName: return "invalid chord name: " + text;
    case Kind::UnsupportedChordQuality: return "unsupported chord quality: " + text;
    case Kind::InvalidDegree: return "invalid degree: " + text;
    case Kind::InvalidScale: return "invalid scale: " + text;
    case Kind::InvalidPitch: return "invalid pitch: " + text;
    case Kind::InvalidTargets: return "invalid melody targets: " + text;
    }
    // Reached only by a kind outside the enumeration.
    return text;
}

std::string_view note_name(Note note) { return kNoteNames[static_cast<std::size_t>(note)]; }

std::string_view scale_kind_text(ScaleKind::Tag tag) { return kScaleKindTexts[static_cast<std::size_t>(tag)]; }

std::string_view chord_quality_name(ChordQuality quality) {
    return kChordQualityNames[static_cast<std::size_t>(quality)];
}

std::uint16_t scale_mask(ScaleKind kind) {
    // Drops bits above 11, which a directly filled custom_mask may hold.
    if (kind.tag == ScaleKind::Tag::Custom) return kind.custom_mask & 0xFFF;
    return kMasks[static_cast<std::size_t>(kind.tag)];
}

std::vector<std::uint8_t> scale_mask_intervals(std::uint16_t mask) {
    std::vector<std::uint8_t> intervals;
    for (std::uint8_t i = 0; i < 12; ++i) {
        if (mask & (1u << i)) intervals.push_back(i);
    }
    return intervals;
}

bool scale_contains_pitch_class(const Scale& scale, std::uint8_t pitch_class) {
    // The remainder can be negative in C++, hence the added 12: D (2) in a scale on A (9) gives
    // -7, then 5, the fourth of A major.
    const int interval = ((static_cast<int>(pitch_class) - static_cast<int>(scale.tonic)) % 12 + 12) % 12;
    return (scale_mask(scale.kind) >> interval) & 1u;
}

std::expected<ScaleKind, HarmonyError> custom_scale_kind(std::span<const std::uint8_t> intervals) {
    // The limit of 11 also keeps the shift below inside the 12-bit mask. Interval 0 is not
    // required, so a custom scale may lack its own tonic.
    if (intervals.empty() || std::any_of(intervals.begin(), intervals.end(), [](std::uint8_t i) { return i > 11; })) {
        return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidScale, "custom intervals must be in 0..=11"});
    }
    std::uint16_t mask = 0;
    for (std::uint8_t i : intervals) mask |= static_cast<std::uint16_t>(1u << i);
    return ScaleKind{ScaleKind::Tag::Custom, mask};
}

// Numbers the scale's notes consecutively across octaves, adds the steps and converts back. For E
// (64) in C major and 6 steps: octave 5, degree 2, so 5 * 7 + 2 = 37, plus 6 is 43; that is octave
// 6, index 1, interval 2, and the result is 74, a D.
std::optional<std::uint8_t> step_scale_degrees(const Scale& scale, std::uint8_t midi_note, std::int64_t steps) {
    const std::vector<std::uint8_t> intervals = scale_mask_intervals(scale_mask(scale.kind));
    const std::int64_t r = static_cast<std::int64_t>(intervals.size());
    // A custom mask of 0 has no degrees, and r is a divisor below.
    if (r == 0) return std::nullopt;
    const std::int64_t tonic = static_cast<std::int64_t>(scale.tonic);
    const std::int64_t g = static_cast<std::int64_t>(midi_note) - tonic;
    // Notes below the tonic need the floor: note 0 with tonic B gives g = -11, octave -1 and
    // position 1, which stays within 0..11.
    const std::int64_t octave = floor_div(g, 12);
    const std::int64_t position = g - 12 * octave;
    const auto found = std::find(intervals.begin(), intervals.end(), static_cast<std::uint8_t>(position));
    if (found == intervals.end()) return std::nullopt;
    const std::int64_t degree = found - intervals.begin();
    std::int64_t absolute = 0;
    // `steps` may be any 64-bit value, so the sum can overflow, and so can the scaling by 12
    // further down when the scale has fewer than 12 notes.
    if (__builtin_add_overflow(octave * r + degree, steps, &absolute)) return std::nullopt;
    const std::int64_t new_octave = floor_div(absolute, r);
    const std::int64_t index = absolute - r * new_octave;
    std::int64_t result = 0;
    if (__builtin_mul_overflow(new_octave, 12, &result) ||
        __builtin_add_overflow(result, tonic + intervals[static_cast<std::size_t>(index)], &result)) {
        return std::nullopt;
    }
    if (result < 0 || result > 127) return std::nullopt;
    return static_cast<std::uint8_t>(result);
}

// Only frequency_hz is tested, so a4_hz must already be positive and finite. With 440 as
// reference, 880 Hz is one octave up and gives 81.
std::expected<double, HarmonyError> frequency_to_midi_pitch(double a4_hz, double frequency_hz) {
    if (!(std::isfinite(frequency_hz) && frequency_hz > 0.0)) {
        return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidPitch, "frequency must be positive and finite"});
    }
    return 69.0 + 12.0 * (std::log2(frequency_hz) - std::log2(a4_hz));
}

std::expected<double, HarmonyError> midi_to_frequency(double a4_hz, double midi_pitch) {
    // Returned directly, as the way through log2 and exp2 could round the reference pitch.
    if (midi_pitch == 69.0) return a4_hz;
    const double frequency = std::exp2(std::log2(a4_hz) + (midi_pitch - 69.0) / 12.0);
    // A far-off pitch can overflow to infinity or underflow to 0, and NaN carries through; all
    // three end here.
    if (!(std::isfinite(frequency) && frequency > 0.0)) {
        return std::unexpected(
            HarmonyError{HarmonyError::Kind::InvalidPitch, "MIDI coordinate has no finite positive frequency"});
    }
    return frequency;
}

std::expected<std::uint8_t, HarmonyError> midi_note_from_u8(std::uint8_t value) {
    if (value > 127) return std::unexpected(HarmonyError{HarmonyError::Kind::InvalidPitch, "MIDI note must be in 0..=127"});
    return value;
}

}  // namespace harmony
