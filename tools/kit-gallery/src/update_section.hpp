#pragma once
// The gallery's section "update": the Software Update dialog over a scripted
// state (no checks, downloads or installs run), opened by one button per
// shown phase or by its entry in a Help menu.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_update_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
