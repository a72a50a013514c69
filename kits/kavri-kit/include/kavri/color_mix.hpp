#pragma once
// Colour arithmetic on premultiplied colours, and the pure geometry helpers of
// the surface painters. Rounding is half away from zero on 32-bit floats;
// "clamped" limits to 0..255 and truncates.

#include <cstdint>
#include <utility>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

// Mixes the stored bytes of a and b by t (clamped to 0..1); a result alpha
// below 255 treats the mixed channels as unmultiplied and applies it again.
Color mix_color(Color a, Color b, float t);

// Each stored byte, alpha included, moved from a toward b by t (not
// clamped): a × (1 − t) + b × t + 0.5, truncated and clamped.
Color blend_channels(Color a, Color b, float t);

// Opaque mix of the red, green and blue bytes; t is not clamped, the alphas are ignored.
Color mix_opaque_color(Color a, Color b, float t);

// Moves red, green and blue toward black or white by t (not clamped); the
// alpha stays and a translucent result is rebuilt from unmultiplied channels.
Color shade_color(Color c, bool toward_black, float t);

// Premultiplied source-over of `top` on `bottom`, in integers.
Color blend_over(Color top, Color bottom);

// Both colours of a pair equal to `c`.
std::pair<Color, Color> color_pair(Color c);

// How far a rounded outline lies inside its straight side at a row `from_top`
// below the top edge and `from_bottom` above the bottom one, for the side's
// upper and lower radii. Radii of 0.2 or less count as square.
float rounded_corner_inset(float from_top, float from_bottom, float upper_radius, float lower_radius);

// The shadow of elevation `level` (0..2; higher reads as 2) on a dark or light palette.
Shadow elevation_shadow(bool dark, std::uint8_t level);

}  // namespace kavri
