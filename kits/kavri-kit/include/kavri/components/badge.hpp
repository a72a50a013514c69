#pragma once
// Tone-coloured status chips laid out at the cursor: the text badge (11-point
// text on a 20-alpha tint) and the tone callout (a monospace status pill with
// an optional icon and pulsing dot).
//
// [UI thread]

#include <string_view>

#include "kavri/icons.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct BadgeSpec {
    std::string_view text;      // borrowed
    Tone tone = Tone::Neutral;  // 0..4
};

// (text width + 14) × (text height + 6), hover only; reported as a label.
KitResponse show_badge(const BadgeSpec& spec);

// A 22-point pill max(text width + 16 (icon) + 29 (pulsing) or 16, 28) wide;
// `phase` 0..1 drives the dot's halo. `icon` 230: none.
void show_tone_callout(const ThemePalette& palette, IconId icon, std::string_view text, Tone tone, bool pulsing,
                       float phase);

}  // namespace kavri
