/*
 * Pins down the observable results of the scale and pitch functions: error texts, interval masks,
 * membership, stepping by scale degree, and conversion between frequency and MIDI pitch. Tables or
 * single calls feed fixed inputs through the public functions and compare values, or the full
 * error message on refusal. The tests share just one constant scale and no mutable state, so they
 * can run in any order.
 */
#include "harmony/scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace harmony {
namespace {

constexpr Scale kCMajor{Note::C, {ScaleKind::Tag::Major, 0}};

TEST(HarmonyError, Texts) {
    using K = HarmonyError::Kind;
    const std::pair<K, const char*> cases[] = {
        {K::InvalidRoot, "invalid root: x"},       {K::InvalidChordName, "invalid chord name: x"},
        {K::UnsupportedChordQuality, "unsupported chord quality: x"}, {K::InvalidDegree, "invalid degree: x"},
        {K::InvalidScale, "invalid scale: x"},     {K::InvalidPitch, "invalid pitch: x"},
        {K::InvalidTargets, "invalid melody targets: x"},
    };
    for (auto [kind, text] : cases) EXPECT_EQ((HarmonyError{kind, "x"}.message()), text);
}

TEST(Scale, MasksAndMembership) {
    EXPECT_EQ(scale_mask({ScaleKind::Tag::Chromatic, 0}), 0xFFF);
    EXPECT_EQ(scale_mask_intervals(scale_mask({ScaleKind::Tag::Blues, 0})), (std::vector<std::uint8_t>{0, 3, 5, 6, 7, 10}));
    // Dorian intervals 0, 2, 3, 5, 7, 9, 10 counted from D (2) end at 12, which wraps to pitch
    // class 0.
    const Scale d_dorian{Note::D, {ScaleKind::Tag::Dorian, 0}};
    std::vector<std::uint8_t> members;
    for (std::uint8_t pc = 0; pc < 12; ++pc) {
        if (scale_contains_pitch_class(d_dorian, pc)) members.push_back(pc);
    }
    EXPECT_EQ(members, (std::vector<std::uint8_t>{0, 2, 4, 5, 7, 9, 11}));  // C D E F G A B, no C sharp
    // Tonic B, pitch class C is one semitone up: in B locrian (1 is set), not in B major.
    EXPECT_TRUE(scale_contains_pitch_class({Note::B, {ScaleKind::Tag::Locrian, 0}}, 0));
    EXPECT_FALSE(scale_contains_pitch_class({Note::B, {ScaleKind::Tag::Major, 0}}, 0));
    EXPECT_EQ(note_name(Note::Fs), "Fs");
    EXPECT_EQ(scale_kind_text(ScaleKind::Tag::HarmonicMinor), "harmonic-minor");
    EXPECT_EQ(chord_quality_name(ChordQuality::Dominant7Sus4), "Dominant7Sus4");
}

TEST(Scale, CustomKind) {
    // Unsorted with a repeat on purpose: the mask keeps a set, so the intervals come back once
    // each and ascending.
    const std::uint8_t fifths[] = {7, 0, 7};
    const auto kind = custom_scale_kind(fifths);
    // ASSERT rather than EXPECT, because the next check dereferences the result.
    ASSERT_TRUE(kind);
    EXPECT_EQ(scale_mask_intervals(scale_mask(*kind)), (std::vector<std::uint8_t>{0, 7}));
    const std::uint8_t too_high[] = {0, 12};
    // An empty list is refused with the same text as an interval of 12, the first value past the
    // octave.
    for (std::span<const std::uint8_t> bad : {std::span<const std::uint8_t>{}, std::span<const std::uint8_t>(too_high)}) {
        const auto refused = custom_scale_kind(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "invalid scale: custom intervals must be in 0..=11");
    }
}

TEST(Scale, StepScaleDegrees) {
    const struct {
        const char* name;
        Scale scale;
        std::uint8_t note;
        std::int64_t steps;
        // No value when the start note is outside the scale or the result leaves 0..127. Example:
        // 64 down three degrees of C major passes 62 and 60 and lands on 59.
        std::optional<std::uint8_t> expected;
    } cases[] = {
        {"E4 up two degrees", kCMajor, 64, 2, 67},
        {"E4 down three degrees", kCMajor, 64, -3, 59},
        {"C sharp is not in C major", kCMajor, 61, 1, std::nullopt},
        {"G9 up one leaves MIDI", kCMajor, 127, 1, std::nullopt},
        {"C-1 down one leaves MIDI", kCMajor, 0, -1, std::nullopt},
        {"zero steps", kCMajor, 60, 0, 60},
        {"an octave of degrees", kCMajor, 60, 7, 72},
        {"chromatic degrees are semitones", {Note::C, {}}, 60, 5, 65},
        {"chromatic downwards", {Note::C, {}}, 60, -13, 47},
        {"A minor from a tonic above the note", {Note::A, {ScaleKind::Tag::Minor, 0}}, 60, 1, 62},
        {"huge step overflows", kCMajor, 60, std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share one EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(step_scale_degrees(c.scale, c.note, c.steps), c.expected);
    }
}

TEST(Scale, FrequencyToMidiPitch) {
    EXPECT_DOUBLE_EQ(frequency_to_midi_pitch(440.0, 440.0).value(), 69.0);
    // Nine semitones below the 440 Hz reference at 69, hence 60.
    EXPECT_DOUBLE_EQ(frequency_to_midi_pitch(440.0, 261.6255653005986).value(), 60.0);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(frequency_to_midi_pitch(440.0, bad).error().message(),
                  "invalid pitch: frequency must be positive and finite");
    }
}

TEST(Scale, MidiConversions) {
    // Exact comparison works here because note 69 is the reference itself; the next check needs a
    // tolerance for its irrational ratio.
    EXPECT_EQ(midi_to_frequency(442.0, 69.0).value(), 442.0);
    EXPECT_NEAR(midi_to_frequency(440.0, 60.0).value(), 261.6255653005986, 1e-12);
    // About 83,000 octaves above the reference, far beyond the range of a double.
    EXPECT_EQ(midi_to_frequency(440.0, 1e6).error().message(),
              "invalid pitch: MIDI coordinate has no finite positive frequency");
    EXPECT_EQ(midi_note_from_u8(127).value(), 127);
    EXPECT_EQ(midi_note_from_u8(128).error().message(), "invalid pitch: MIDI note must be in 0..=127");
}

}  // namespace
}  // namespace harmony
