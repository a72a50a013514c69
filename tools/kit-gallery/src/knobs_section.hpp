#pragma once
// The gallery's section "knobs": a unipolar and a bipolar knob, a tall label,
// an invalid range, and the two ends of the diameter clamp.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The knob row lies at (origin.x, origin.y + 22); its height is returned.
float draw_knobs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
