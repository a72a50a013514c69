#pragma once
// The editor tuner's texts. Pure [any-thread].

#include <cstdint>
#include <string>
#include <string_view>

namespace rack {

// The sharp name and octave: 60 → "C4", 61 → "C♯4", 0 → "C-1".
std::string note_name_text(std::int32_t midi_note);
// Within 5 cents either side.
bool pitch_in_tune(float cents) noexcept;
// "Bass" 36..47, "Baritone" 48..54, "Tenor" 55..63, "Alto" 64..71,
// "Soprano" 72..88, else "Vocal".
std::string_view voice_range_label(std::int32_t midi_note) noexcept;

}  // namespace rack
