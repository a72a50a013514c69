/*
 * Turns MIDI note numbers and cent offsets into what a tuner displays: a note name with its
 * octave, an in-tune flag and a voice range label.
 */
#include "rack/domain/parameter/tuner_text.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace rack {

namespace {

constexpr std::array<std::string_view, 12> kSharpNames{"C",       "C\u266f", "D",       "D\u266f", "E",       "F",
                                                       "F\u266f", "G",       "G\u266f", "A",       "A\u266f", "B"};

}  // namespace

std::string note_name_text(std::int32_t midi_note) {
    // Floor division, so that notes below 0 keep counting down the octaves.
    const std::int64_t note = midi_note;
    // The second modulo lifts C++'s negative remainders into 0..11: note -1 gives 11 and octave
    // -2, so "B-2", while 60 gives "C4".
    const std::int64_t pitch_class = ((note % 12) + 12) % 12;
    const std::int64_t octave = (note - pitch_class) / 12 - 1;
    return fmt::format("{}{}", kSharpNames[static_cast<std::size_t>(pitch_class)], octave);
}

// Exactly 5 cents either way still counts; NaN does not.
bool pitch_in_tune(float cents) noexcept { return std::fabs(cents) <= 5.0f; }

// The ranges join without gaps from 36 to 88.
std::string_view voice_range_label(std::int32_t midi_note) noexcept {
    if (midi_note >= 36 && midi_note <= 47) return "Bass";
    if (midi_note >= 48 && midi_note <= 54) return "Baritone";
    if (midi_note >= 55 && midi_note <= 63) return "Tenor";
    if (midi_note >= 64 && midi_note <= 71) return "Alto";
    if (midi_note >= 72 && midi_note <= 88) return "Soprano";
    return "Vocal";
}

}  // namespace rack
