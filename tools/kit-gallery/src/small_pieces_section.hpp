#pragma once
// The gallery's section "small-pieces": decimal commas in the ten languages,
// text pushed to a readable contrast on coloured swatches with the ratios
// before and after, the copy button, a card's corner area, a regular and a
// compact empty state, the three elevation shadows and a card with the top
// highlight.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_small_pieces_section(const kavri::Painter& painter, const kavri::ThemePalette& palette,
                                kavri::Point origin);

}  // namespace gallery
