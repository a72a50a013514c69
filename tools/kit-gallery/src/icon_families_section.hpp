#pragma once
// The gallery's section "icon-families": the navigation (0..29) and business
// (177..194) icons at 40, 20 and 16 points, on a dark and on a light panel.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// The dark panel (index 0) and the light one (1) for a section drawn at `origin`.
kavri::Rect icon_family_panel_rect(kavri::Point origin, int index);

float draw_icon_families_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                 kavri::Point origin);

}  // namespace gallery
