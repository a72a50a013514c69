#pragma once
// The gallery's section "dialogs": the keyboard-shortcuts reference and the
// start-up stage, filled with the application's shortcut table and start-up
// record, each opened by its button.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_dialogs_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
