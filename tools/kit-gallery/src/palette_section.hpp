#pragma once
// The gallery's section "palette": swatches of the current palette, both
// bases and the four accents, the colour helpers, shadows at the three
// elevations, the focus ring, gradients and text in the four families.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// Where the current palette's accent swatch lies for a section drawn at
// `origin` (points); the screenshot check reads its colour there.
kavri::Rect accent_swatch_rect(kavri::Point origin);

// Paints the section with its top-left corner at `origin`; returns its height.
float draw_palette_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
