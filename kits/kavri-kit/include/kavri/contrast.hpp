#pragma once
// Readable text on any fill: WCAG relative luminance and contrast ratio, the
// push of a text colour toward white or black until it reads at 4.5:1, and
// the faint background tint of meter tracks. Pure functions.

#include "kavri/color.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The WCAG relative luminance (0..1) of the stored red, green and blue
// bytes; alpha is ignored.
float relative_luminance(Color color);

// (max(La, Lb) + 0.05) / (min(La, Lb) + 0.05): 1 (equal luminance) to 21.
float contrast_ratio(Color a, Color b);

// The contrast the kit asks of text on a fill, and of a control's shape
// (a thumb, a track, a button's outline) against what lies around it.
inline constexpr float kTextContrast = 4.5f;
inline constexpr float kControlContrast = 3.0f;

// `color` mixed 0.15 at a time (alpha included) toward opaque white on a
// background of luminance 0.4 or less, else toward opaque black, until its
// ratio against `background` reaches `ratio`, a mix changes nothing, or 32
// mixes were made (the last colour is then returned untested).
Color ensure_contrast(Color color, Color background, float ratio);
// ensure_contrast at 4.5.
Color ensure_text_contrast(Color color, Color background);

// The background moved 10 % toward the text colour: a meter's track.
Color palette_tint(const ThemePalette& palette);

}  // namespace kavri
