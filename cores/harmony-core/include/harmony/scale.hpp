#pragma once
// Pitch classes, scale kinds, scales and chord symbols.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmony/harmony_error.hpp"

namespace harmony {

// A pitch class, C = 0 .. B = 11. Another type than a sung note.
enum class Note : std::uint8_t { C, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

// "C", "Cs", ... "B".
std::string_view note_name(Note note);

struct ScaleKind {
    enum class Tag : std::uint16_t {
        Chromatic,
        Major,
        Minor,
        HarmonicMinor,
        MelodicMinor,
        Dorian,
        Phrygian,
        Lydian,
        Mixolydian,
        Locrian,
        MajorPentatonic,
        MinorPentatonic,
        Blues,
        Custom,
    };

    Tag tag = Tag::Chromatic;
    std::uint16_t custom_mask = 0;  // 12-bit interval mask, used by Custom only

    friend bool operator==(const ScaleKind&, const ScaleKind&) = default;
};

// "chromatic", "major", ... "custom".
std::string_view scale_kind_text(ScaleKind::Tag tag);

struct Scale {
    Note tonic = Note::C;
    ScaleKind kind;
    friend bool operator==(const Scale&, const Scale&) = default;
};

enum class ChordQuality : std::uint8_t {
    Major, Minor, Dominant7, Major7, Minor7, MinorMajor7, HalfDiminished, Diminished7, Diminished, Augmented,
    Sus2, Sus4, Dominant7Sus4, Add9, Six, MinorSix, Nine, Major9, Minor9, Eleven, Thirteen,
};

// The quality's name, "Major" ... "Thirteen".
std::string_view chord_quality_name(ChordQuality quality);

struct ChordSymbol {
    std::string name;  // as written
    Note root = Note::C;
    ChordQuality quality = ChordQuality::Major;
    std::vector<std::uint8_t> intervals;  // semitones above the root
    std::optional<Note> bass;             // bass of a slash chord
    friend bool operator==(const ChordSymbol&, const ChordSymbol&) = default;
};

// Bit i set: the pitch class i semitones above the tonic belongs to the scale.
std::uint16_t scale_mask(ScaleKind kind);

// The set intervals of a 12-bit mask, ascending.
std::vector<std::uint8_t> scale_mask_intervals(std::uint16_t mask);

// Whether pitch class `pitch_class` (0..11) is in the scale.
bool scale_contains_pitch_class(const Scale& scale, std::uint8_t pitch_class);

// Custom kind from a nonempty list of intervals 0..=11 (duplicates allowed);
// otherwise InvalidScale "custom intervals must be in 0..=11".
[[nodiscard]] std::expected<ScaleKind, HarmonyError> custom_scale_kind(std::span<const std::uint8_t> intervals);

// The MIDI note `steps` scale degrees away from `midi_note`; none when the note
// is not in the scale or the result leaves 0..=127.
std::optional<std::uint8_t> step_scale_degrees(const Scale& scale, std::uint8_t midi_note, std::int64_t steps);

// 69 + 12 (log2 f - log2 a4); InvalidPitch "frequency must be positive and
// finite" unless f is.
[[nodiscard]] std::expected<double, HarmonyError> frequency_to_midi_pitch(double a4_hz, double frequency_hz);

// The reference pitch itself at MIDI 69, else 2^(log2 a4 + (m - 69) / 12);
// InvalidPitch "MIDI coordinate has no finite positive frequency" otherwise.
[[nodiscard]] std::expected<double, HarmonyError> midi_to_frequency(double a4_hz, double midi_pitch);

// InvalidPitch "MIDI note must be in 0..=127" above 127.
[[nodiscard]] std::expected<std::uint8_t, HarmonyError> midi_note_from_u8(std::uint8_t value);

}  // namespace harmony
