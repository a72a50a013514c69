#pragma once
// The gallery's section "icons": every icon id in a numbered cell at 40
// points, then the whole set again at 20 and at 16 points.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// Where the 40-point grid lies for a section drawn at `origin` (points); the
// screenshot check looks for drawn icons there.
kavri::Rect icon_grid_rect(kavri::Point origin);

float draw_icons_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
