#pragma once
// The looks of the kit's menus: the bar style, the popup style (also the
// scoped theme of other floating kit surfaces), and the heading focus ring.
//
// [UI thread]

#include <memory>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/kit_style.hpp"
#include "kavri/response.hpp"
#include "kavri/theme.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Heading height, padding and spacing of a bar, points.
inline constexpr float kMenuBarHeight = 26.0f;
// Row height of a popup menu, its inner margin and the gap between nested menus, points.
inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr float kMenuMargin = 6.0f;
inline constexpr float kSubmenuGap = 2.0f;

// No strokes, transparent resting buttons; padding 7 × 3, horizontal spacing
// 1, heading height 26; hover fill `control`, open fill `accent_tint`, corner
// radius 5.
void apply_menu_bar_style(ThemeStyle& style, const ThemePalette& palette);

// No strokes, transparent resting buttons; button padding 8 × 4, vertical
// spacing 2, row height 28, margin 6, corner radius 10, fill `surface`, a
// 1-point `edge` outline, hover and open fill `accent_tint` at radius 6, and
// the popup shadow (dark: black 145 at (0, 14), blur 34; light: black 38 at
// (0, 10), blur 28).
void apply_menu_popup_style(ThemeStyle& style, const ThemePalette& palette);

// What a popup's style gets: the palette captured at its heading, then the popup style.
struct MenuStyleModifier {
    ThemePalette palette;
    void operator()(ThemeStyle& style) const;
};
MenuStyleModifier menu_style_modifier(const ThemePalette& palette);

// The region's style with `modifier` applied, shared.
std::shared_ptr<const ThemeStyle> menu_popup_style(const KitContext& context, const MenuStyleModifier& modifier);

// Runs `contents` inside the scoped popup theme of `palette`; returns their result.
template <class Contents>
decltype(auto) scoped_popup_theme(KitContext& context, const ThemePalette& palette, Contents&& contents) {
    return scoped_theme(context, palette, menu_popup_style(context, menu_style_modifier(palette)),
                        std::forward<Contents>(contents));
}

// For a root heading whose menu is closed: a primary click takes the focus
// when the menu was open at the start of the pass (`was_open`); a focused,
// unhovered heading gets a 1-point `accent_text` ring 0.75 inside its
// rectangle at corner radius 5.
void paint_menu_focus_ring(KitContext& context, const KitResponse& heading, const ThemePalette& palette, bool was_open);

}  // namespace kavri
