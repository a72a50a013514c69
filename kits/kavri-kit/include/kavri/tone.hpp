#pragma once
// The five tones that colour dots, badges, callouts, alert cards, the status
// bar and the progress bar, and "no tone".

#include <cstdint>

#include "kavri/color.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

enum class Tone : std::uint8_t { Neutral = 0, Accent = 1, Success = 2, Warning = 3, Danger = 4, None = 5 };

// The dot colour of a tone: weak text, accent, success, warning, danger;
// transparent for None (and any value above 5).
Color tone_dot_color(const ThemePalette& palette, Tone tone);

// The text colour of badges, callouts and alert cards: as the dot colour but
// accent text for Accent; transparent for None.
Color tone_text_color(const ThemePalette& palette, Tone tone);

// The alert card's default icon id: 132 for Neutral and Accent, 131, 133 and
// 134 for Success, Warning and Danger; 230 (no icon) for None.
std::uint8_t tone_default_icon(Tone tone);

}  // namespace kavri
