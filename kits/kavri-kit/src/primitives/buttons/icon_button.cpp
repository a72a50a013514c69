/*
 * Shows a button that carries only an icon, with an optional badge dot, and uses the visible part
 * of its label as access name and tooltip. A call takes its place at the cursor, reads input,
 * reports an access node, then paints frame, outline, icon, badge and focus ring, each over the
 * one before. A clipped button returns before painting, yet its response still carries focus and
 * simulated clicks.
 */
#include <imgui.h>

#include <cmath>
#include <string>

#include "button_widget.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"

namespace kavri {

KitResponse draw_icon_button(const IconButtonSpec& spec) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const IconButtonMetrics m = icon_button_metrics(spec.size, palette.large_controls);
    const bool enabled = detail::region_enabled();
    const std::string_view shown = detail::display_label(spec.label);
    // Without a label the icon number makes the salt, so icon 12 gives "##kavri-icon-12". Two
    // unlabelled buttons with the same icon need separate id scopes.
    const std::string salt = spec.label.empty() ? "##kavri-icon-" + std::to_string(spec.icon) : std::string(spec.label);
    const detail::Interaction it =
        detail::interact(*kit, detail::widget_ids(salt), m.width, m.height, ButtonSense::ClickAndFocus);
    KitResponse r = it.response;
    kit->report_access_node({r.id, AccessRole::Button, std::string(shown), "", spec.active, enabled, r.rect});
    if (!it.visible) {
        return r;
    }
    const Painter painter = Painter::for_current_window();
    const Rect& rect = r.rect;
    // Focus counts as hover here, so moving to the button by keyboard also eases in the hover
    // fill.
    const float t = detail::hover_progress(*kit, palette, r.id, enabled && (r.hovered || r.focused));
    const ButtonColors colors = button_colors(palette, spec.kind, spec.active);
    // An inactive Ghost icon brightens with the hover progress; the other cases keep one fixed
    // colour.
    const Color icon_color = spec.kind == ButtonKind::Ghost && !spec.active ? mix_color(palette.weak_text, palette.text, t)
                                                                           : colors.text;
    const CornerRadius radius = CornerRadius::same(m.height >= 32.0f ? 7 : 6);
    detail::paint_button_frame(painter, rect, radius, detail::button_fill(colors, palette, r, t), spec.kind, palette,
                               enabled, false, 88);
    if (spec.kind == ButtonKind::Secondary) {
        const bool d = palette.dark;
        const Color outline = spec.active ? mix_color(palette.edge, palette.accent, d ? 0.45f : 0.35f)
                                          : mix_color(palette.edge, palette.weak_text, d ? 0.20f : 0.14f);
        painter.stroke_rect(rect, radius, {1.0f, detail::faded(outline)}, StrokeSide::Inside);
    }
    // The icon box is centred in the button: a box of 16 in a width of 28 spans 6 to 22.
    const float half = m.icon_box / 2.0f;
    const float cx = (rect.left + rect.right) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    const Rect icon{cx - half, cy - half, cx + half, cy + half};
    draw_icon(spec.icon, painter, icon, detail::faded(icon_color));
    if (spec.badge_tone != Tone::None) {
        // The badge sits at the icon's top right corner, kept 4 from the button's edges so that
        // its outer disc stays inside. With a right edge of 28 and an icon ending at 22, x is
        // min(24, 22.5) = 22.5.
        const Point centre{std::fmin(rect.right - 4.0f, icon.right + 0.5f), std::fmax(rect.top + 4.0f, icon.top + 0.5f)};
        // This disc in the surface colour leaves a ring 1.25 wide around the dot, which sets it
        // apart from the icon.
        painter.fill_circle(centre, 4.0f, detail::faded(palette.surface));
        painter.fill_circle(centre, 2.75f, detail::faded(tone_dot_color(palette, spec.badge_tone)));
    }
    if (r.focused) {
        detail::paint_focus_outline(painter, rect, radius, detail::focus_color(palette, spec.kind));
    }
    if (r.hovered && !shown.empty()) {
        show_tooltip_text(shown);
    }
    return r;
}

KitResponse add_icon_button_enabled(bool enabled, const IconButtonSpec& spec) {
    // Passing true does not lift a disabled scope that is already open around the call; it only
    // avoids adding one.
    return detail::with_enabled(enabled, [&] { return draw_icon_button(spec); });
}

}  // namespace kavri
