#pragma once
// The gallery's section "menus": a menu bar of three menus (a submenu, a
// disabled row, a checked row, destructive and accent rows, shortcut hints,
// a long label that widens its menu), a context menu on a secondary click,
// and a line naming the last chosen row.

#include <string>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace gallery {

// Where the bar lies below the section's origin, points.
inline constexpr float kMenusBarOffset = 30.0f;

float draw_menus_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin);

// The label of the row chosen last ("none" before the first).
const std::string& last_chosen_menu_row();

}  // namespace gallery
