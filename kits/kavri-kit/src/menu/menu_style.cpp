/*
 * Builds the menu looks by overwriting fields of a ThemeStyle with sizes and palette colors. The
 * bar and popup variants both start from the same plain base and then add their own values. For
 * popups, menu_popup_style copies the context's region style, runs the modifier on the copy and
 * returns it shared, so the region's style isn't changed. The focus ring of a heading is painted
 * here too, directly with a Painter.
 */
#include "kavri/menu/menu_style.hpp"

#include <imgui.h>

#include "kavri/menu/menu_navigation.hpp"
#include "kavri/painter.hpp"

namespace kavri {

namespace {

// The toolkit's own menu look: no strokes, resting buttons without fill.
void apply_plain_menu_style(ThemeStyle& style) {
    style.imgui.FrameBorderSize = 0.0f;
    set_style_color(style.imgui, ImGuiCol_Button, kTransparent);
}

}  // namespace

void apply_menu_bar_style(ThemeStyle& style, const ThemePalette& palette) {
    apply_plain_menu_style(style);
    style.imgui.FramePadding = {7.0f, 3.0f};
    style.imgui.ItemSpacing.x = 1.0f;
    style.kit.interaction_height = kMenuBarHeight;
    set_style_color(style.imgui, ImGuiCol_ButtonHovered, palette.control);
    set_style_color(style.imgui, ImGuiCol_Header, palette.accent_tint);
    style.imgui.FrameRounding = 5.0f;
}

void apply_menu_popup_style(ThemeStyle& style, const ThemePalette& palette) {
    apply_plain_menu_style(style);
    style.imgui.ItemSpacing.y = 2.0f;
    style.imgui.FramePadding = {8.0f, 4.0f};
    style.kit.interaction_height = kMenuRowHeight;
    style.kit.menu_margin = kMenuMargin;
    style.imgui.WindowPadding = {kMenuMargin, kMenuMargin};
    style.imgui.PopupRounding = 10.0f;
    set_style_color(style.imgui, ImGuiCol_PopupBg, palette.surface);
    style.imgui.PopupBorderSize = 1.0f;
    set_style_color(style.imgui, ImGuiCol_Border, palette.edge);
    set_style_color(style.imgui, ImGuiCol_ButtonHovered, palette.accent_tint);
    set_style_color(style.imgui, ImGuiCol_HeaderHovered, palette.accent_tint);
    set_style_color(style.imgui, ImGuiCol_Header, palette.accent_tint);
    style.imgui.FrameRounding = 6.0f;
    style.kit.popup_shadow =
        palette.dark ? Shadow{0, 14, 34, 0, Color{0, 0, 0, 145}} : Shadow{0, 10, 28, 0, Color{0, 0, 0, 38}};
}

void MenuStyleModifier::operator()(ThemeStyle& style) const {
    // The theme goes first: applied after the popup values, it could overwrite them.
    apply_theme_to_style(palette, style);
    apply_menu_popup_style(style, palette);
}

MenuStyleModifier menu_style_modifier(const ThemePalette& palette) { return MenuStyleModifier{palette}; }

std::shared_ptr<const ThemeStyle> menu_popup_style(const KitContext& context, const MenuStyleModifier& modifier) {
    auto style = std::make_shared<ThemeStyle>(context.region_style());
    modifier(*style);
    return style;
}

void paint_menu_focus_ring(KitContext& context, const KitResponse& heading, const ThemePalette& palette,
                           bool was_open) {
    // A real click on a heading whose menu was open asks for focus on that heading; simulated
    // clicks are left out. The request comes before the focus test below, which decides about the
    // ring.
    if (was_open && heading.clicked && !heading.simulated_click) {
        context.focus().request(heading.id);
    }
    // The ring is left out while the pointer is over the heading, even if it has focus.
    if (!context.focus().has(heading.id) || heading.hovered) {
        return;
    }
    // The negative amount shrinks the rectangle by 0.75 per side, so the ring sits just within the
    // heading.
    Painter::for_current_window().stroke_rect(heading.rect.expanded(-0.75f), CornerRadius::same(5),
                                              {1.0f, palette.accent_text}, StrokeSide::Inside);
}

}  // namespace kavri
