#pragma once
// The five tones that colour dots, badges and callouts, and "no tone".

#include <cstdint>

#include "kavri/color.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

enum class Tone : std::uint8_t { Neutral = 0, Accent = 1, Success = 2, Warning = 3, Danger = 4, None = 5 };

// The dot colour of a tone: weak text, accent, success, warning, danger;
// transparent for None (and any value above 5).
Color tone_dot_color(const ThemePalette& palette, Tone tone);

}  // namespace kavri
