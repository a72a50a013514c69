#pragma once
// What menu rows and submenu buttons share: the row's allocation with width
// report and navigation registration, its hover and focus look, and the
// submenu hover rule.

#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri::detail {

struct MenuRowInteraction {
    KitResponse response;
    bool visible = false;
};

// Reports `desired_width`, allocates max(desired, available) × 28 at the
// cursor and registers the response with the enclosing menu.
MenuRowInteraction interact_menu_row(KitContext& context, std::string_view salt, float desired_width,
                                     ButtonSense sense);

// The eased hover fill (amber for accent rows) and the keyboard focus ring;
// `open` holds the fill on (a submenu button whose submenu is open).
void paint_menu_row_hover(KitContext& context, const ThemePalette& palette, const KitResponse& row, bool accent,
                          bool open);

// A row the pointer moved onto closes another open submenu of its menu,
// unless the pointer is heading for that submenu.
void note_menu_row_hover(KitContext& context, const KitResponse& row);

// Whether the pointer's last move lies in the triangle from its previous
// position to the near vertical edge of `target` (grown by 8 points).
bool pointer_heads_for(const Rect& target);

}  // namespace kavri::detail
