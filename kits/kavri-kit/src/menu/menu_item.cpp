/*
 * Draws the rows of a menu and reacts to the pointer moving over them. A row's wanted width goes
 * into the menu's navigation record before the row is stretched to the space available, and its id
 * and enabled state follow, so that the record can drive width alignment and the arrow keys.
 * Hovering another row closes an open submenu unless the pointer is on its way there. A click on
 * an item asks for the menu chain to close. The rows have to be drawn after their menu's body has
 * begun in the same pass, otherwise the record does not take them in.
 */
#include "kavri/menu/menu_item.hpp"

#include <imgui.h>

#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/menu/menu_navigation.hpp"
#include "kavri/menu/menu_style.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "menu/menu_popup.hpp"
#include "menu/menu_row.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr IconId kCheckMarkIcon = 131;
constexpr Color kAmber{245, 158, 11, 255};

// The label's and icon's colour of an enabled or disabled row.
Color row_ink(const ThemePalette& palette, const MenuItem& item, bool enabled) {
    // Disabled wins over destructive, and destructive over accent, so a disabled destructive row
    // does not appear in the danger colour.
    if (!enabled) {
        return scale_opacity(palette.weak_text, 0.5f);
    }
    if (item.destructive) {
        return palette.danger;
    }
    if (item.accent) {
        return palette.dark ? Color::rgb(0xfb923c) : Color::rgb(0xc2410c);
    }
    return palette.text;
}

}  // namespace

MenuItem new_text_label(std::string_view label) {
    MenuItem item;
    item.label = std::string(label);
    return item;
}

// Non-finite widths count as 0. A label of 100 and a shortcut of 50 give 100 + 50 + 64 = 214; 60
// and 0 give 124, raised to the minimum of 200.
float menu_row_desired_width(float label_width, float shortcut_width) {
    const float l = std::isfinite(label_width) ? label_width : 0.0f;
    const float s = std::isfinite(shortcut_width) ? shortcut_width : 0.0f;
    return std::fmax(l + s + 64.0f, 200.0f);
}

namespace detail {

MenuRowInteraction interact_menu_row(KitContext& context, std::string_view salt, float desired_width,
                                     ButtonSense sense) {
    // The unstretched width is recorded. With the stretched one, the menu could grow but not
    // shrink again.
    record_menu_row_position(context, desired_width);
    const float width = std::fmax(desired_width, ImGui::GetContentRegionAvail().x);
    const Interaction it = interact(context, widget_ids(salt), width, kMenuRowHeight, sense);
    with_menu_navigation(context, it.response);
    note_menu_row_hover(context, it.response);
    return {it.response, it.visible};
}

void paint_menu_row_hover(KitContext& context, const ThemePalette& palette, const KitResponse& r, bool accent,
                          bool open) {
    // open keeps a submenu button highlighted while the pointer is away inside its submenu.
    const float t = hover_progress(context, palette, r.id, r.enabled && (r.hovered || r.focused || open));
    const Painter painter = Painter::for_current_window();
    if (t > 0.0f) {
        // The alpha follows the progress: 17 at t = 0.5 and 34 at t = 1.
        const Color fill = accent ? color_from_unmultiplied(kAmber.r, kAmber.g, kAmber.b,
                                                            static_cast<std::uint8_t>(std::floor(34.0f * t)))
                                  : scale_channels(palette.accent_tint, t);
        painter.fill_rect({r.rect.left + 4.0f, r.rect.top + 1.0f, r.rect.right - 4.0f, r.rect.bottom - 1.0f},
                          CornerRadius::same(6), fill);
    }
    if (r.focused) {
        painter.stroke_rect(r.rect.expanded(-0.5f), CornerRadius::same(4), {1.0f, palette.accent}, StrokeSide::Inside);
    }
}

void note_menu_row_hover(KitContext& context, const KitResponse& row) {
    const auto region = innermost_menu(context);
    // Without pointer movement nothing closes, so a submenu opened by key survives a pointer
    // resting on another row.
    if (!region || !row.hovered || !pointer_moved(context)) {
        return;
    }
    const MenuPopupState state = read_menu_state(context, region->scope.menu);
    if (state.open_submenu == KitId{} || state.open_submenu == row.id.with("submenu") ||
        pointer_heads_for(state.submenu_rect)) {
        return;
    }
    close_submenu(context, region->scope.menu, state.open_submenu);
}

bool pointer_heads_for(const Rect& target) {
    const ImGuiIO& io = ImGui::GetIO();
    // An empty rectangle, a missing pointer or a still one gives no direction, so the answer is
    // false.
    if (target.width() <= 0.0f || !ImGui::IsMousePosValid(&io.MousePos) ||
        (io.MouseDelta.x == 0.0f && io.MouseDelta.y == 0.0f)) {
        return false;
    }
    // ImGui has already moved MousePosPrev on; the delta still tells where the pointer was.
    const Point p{io.MousePos.x, io.MousePos.y};
    const Point q{p.x - io.MouseDelta.x, p.y - io.MouseDelta.y};
    // The tolerance triangle: from where the pointer was to the target's near edge, a little taller.
    constexpr float kSlack = 8.0f;
    // The near edge is the left one when the pointer was at or left of it, and the right one
    // otherwise.
    const float edge_x = q.x <= target.left ? target.left : target.right;
    const Point a{edge_x, target.top - kSlack};
    const Point b{edge_x, target.bottom + kSlack};
    const auto cross = [](Point o, Point u, Point v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    // The signs tell on which side of each triangle edge p lies; mixed signs mean outside, and
    // zero counts as inside. For a target with left 200, top 100 and bottom 200 and q at (150,
    // 120), p at (160, 125) gives 530, 4640 and 630, so true; p at (150, 130) gives 500, 5800 and
    // -500, so false.
    const float d1 = cross(q, a, p);
    const float d2 = cross(a, b, p);
    const float d3 = cross(b, q, p);
    const bool has_negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool has_positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(has_negative && has_positive);
}

}  // namespace detail

KitResponse show_menu_item_row(KitContext& context, const MenuItem& item) {
    // A disabled item is drawn inside with_enabled(false), with its copy marked enabled. Without
    // that mark the nested call would land here again and recurse without end.
    if (!item.enabled) {
        MenuItem copy = item;
        copy.enabled = true;
        return add_menu_item_enabled(context, false, copy);
    }
    const ThemePalette palette = resolve_ui_theme(context);
    const Painter painter = Painter::for_current_window();
    // A "text###key" label shows its text; its id is the key's.
    const std::string_view shown = detail::display_label(item.label);
    const LaidOutText label = layout_plain_text(painter, shown, {FontFamily::Proportional, 13.0f});
    const std::string shortcut_text = item.shortcut ? format_shortcut_text(*item.shortcut) : std::string();
    const LaidOutText shortcut = layout_plain_text(painter, shortcut_text, {FontFamily::Proportional, 12.0f});

    const detail::MenuRowInteraction row =
        detail::interact_menu_row(context, item.label.empty() ? "##kavri-menu-row" : item.label,
                                  menu_row_desired_width(label.width, shortcut.width), ButtonSense::ClickAndFocus);
    const KitResponse& r = row.response;
    context.report_access_node({r.id, AccessRole::MenuItem, std::string(shown), "", item.checked, r.enabled, r.rect});
    // Handled before the visibility check, so a click takes effect even when the row is not
    // painted.
    if (r.clicked) {
        detail::request_chain_close(context);
    }
    if (!row.visible) {
        return r;
    }
    detail::paint_menu_row_hover(context, palette, r, item.accent, false);
    const Color ink = row_ink(palette, item, r.enabled);
    const float cy = (r.rect.top + r.rect.bottom) / 2.0f;
    const float icon_cx = r.rect.left + 15.0f;
    // A checked item shows the check mark in place of its own icon.
    draw_icon(item.checked ? kCheckMarkIcon : item.icon, painter,
              {icon_cx - 8.0f, cy - 8.0f, icon_cx + 8.0f, cy + 8.0f}, ink);
    paint_text_galley(painter, r.rect.left + 30.0f, cy - label.height / 2.0f, label, ink);
    if (!shortcut_text.empty()) {
        const Color hint = r.enabled ? palette.weak_text : scale_opacity(palette.weak_text, 0.5f);
        paint_text_galley(painter, r.rect.right - 9.0f - shortcut.width, cy - shortcut.height / 2.0f, shortcut, hint);
    }
    return r;
}

// Passing true does not override the item: one with enabled == false is still drawn disabled,
// through the branch at the top of show_menu_item_row.
KitResponse add_menu_item_enabled(KitContext& context, bool enabled, const MenuItem& item) {
    return detail::with_enabled(enabled, [&] { return show_menu_item_row(context, item); });
}

KitResponse add_menu_item(KitContext& context, const MenuItem& item) {
    return add_menu_item_enabled(context, item.enabled, item);
}

}  // namespace kavri
