#pragma once
// The gallery's section "sheets": one button per kit dialog sheet (confirm,
// shortcuts, decision, about), each opening its sheet with a long scrolled
// body and a footer.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_sheets_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
