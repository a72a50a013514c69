#pragma once
// The editor's colours: the kit theme with the product's own slots, catalogue
// colour texts, blending and a contrast fix-up, and the small display helpers
// of the tuner, the peak guard and the expander's curve. Colours are the
// kit's (opaque ones premultiply to themselves). Pure functions except
// apply_editor_theme.

#include <array>
#include <cstdint>
#include <string_view>

#include "fx/outputdynamics/controls.hpp"
#include "kavri/color.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/theme_choice.hpp"

namespace kavri {
class KitContext;
}

namespace sorvint {

// What a malformed colour text gives: #a855f7, opaque.
inline constexpr kavri::Color kFallbackColour = kavri::Color::rgb(0xa855f7);

// [UI thread of `kit`] Installs editor_theme_visuals of `choice` as the kit theme.
void apply_editor_theme(kavri::KitContext& kit, ThemeChoice choice);

// The kit's palette for the choice (its bits read as a kit theme request),
// with the product's window, surface, raised, edge and dark control slots,
// and its violet accent slots when the accent is graphite.
kavri::ThemePalette editor_theme_visuals(ThemeChoice choice, const kavri::KitContext& kit);

// One optional leading "#", then exactly six hexadecimal digits (either
// case) for red, green and blue; anything else gives kFallbackColour.
kavri::Color parse_hex_colour(std::string_view text);

// Per channel b × (1 − t) + a × t, limited to 0..255 and truncated; opaque.
kavri::Color palette_blend(kavri::Color a, kavri::Color b, float t);

// `fg` unchanged when it reads at 4.5:1 on `bg`; otherwise its channels are
// rounded from channel × 0.85 (+ 0.15 × 255 on a background of luminance 0.4
// or less), opaque, step after step until the ratio is reached or a step
// changes nothing.
kavri::Color palette_ensure_contrast(kavri::Color fg, kavri::Color bg);

// Unlit: #262a38 on dark, #343846 on light. Lit: the colour scaled in linear
// light, alpha included, by 0.44 on dark and 0.52 on light.
kavri::Color tuner_needle_colour(kavri::Color colour, bool lit, bool dark);

// One row of the peak-guard settings: values on the host's 0..1 scale.
struct PeakGuardControlRow {
    std::string_view name;  // "Ceiling", "Release", "Hold", "Auto Release"
    float current = 0.0f;
    float default_value = 0.0f;
};
PeakGuardControlRow peak_guard_control_row(const fx::PeakGuardSettings& guard, fx::PeakGuardControl control);

// The expander's curves at step 0..64 (sidechain −96 dB at 0, 0 dB at 64)
// across `plot` from left to right: the opening point, then the closing
// point, each attenuation placed from 0 dB at the top to 12 × max(ceil(range
// / 12), 1) dB at the bottom. `values` are the expander module's controls.
std::array<kavri::Point, 2> expander_curve_point(int step, const kavri::Rect& plot, const rack::ModuleValues& values);

}  // namespace sorvint
