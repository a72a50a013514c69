#pragma once
// The gallery's section "language": a selector of the ten UI languages, the
// kit's built-in texts in the active one, a filled template, preset headings
// and percentages in every language.

#include <string>
#include <vector>

#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {


// Paints the section with its top-left corner at `origin`; returns its height.
float draw_language_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
