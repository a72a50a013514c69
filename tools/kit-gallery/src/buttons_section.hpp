#pragma once
// The gallery's section "buttons": every button kind in every size, enabled
// and disabled, with icons, status dot and shortcut hint; icon buttons with
// badges; chips; and an elided label whose slot the user can narrow.

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

float draw_buttons_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

}  // namespace gallery
