#pragma once
// The gallery's section "components": a button that opens a modal with a
// long scrolled body and a footer, segmented controls of three and five
// segments (one disabled), toggles with and without labels and a search
// field with a shortcut hint, each also in a disabled variant.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_components_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
