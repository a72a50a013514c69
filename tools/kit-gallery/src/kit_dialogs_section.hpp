#pragma once
// The gallery's section "kit-dialogs": the about dialog, the decision dialog
// of each kind (busy or not) and the start-up dialog, with sample records.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_kit_dialogs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
