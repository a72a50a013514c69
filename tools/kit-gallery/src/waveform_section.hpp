#pragma once
// The gallery's section "waveform": a generated take's overview in the three
// styles with a selection and a moving playhead.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The strips lie at (origin.x, origin.y + 22), 900 points wide.
float draw_waveform_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
