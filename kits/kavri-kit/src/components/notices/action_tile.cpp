/*
 * Shows a full-width tile, 56 points high, with a badge icon, a title, an optional subtitle and a
 * chevron, and reports whether it was clicked. The hover row interaction runs first and yields the
 * rectangle, the input response and a hover amount. That amount drives the fill, the mixed colours
 * and the chevron's shift, so they move together. Painting is skipped when the tile isn't visible,
 * while key handling and the click result are still processed.
 */
#include "kavri/components/action_tile.hpp"

#include <imgui.h>

#include <algorithm>

#include "dialogs/motion/hover_row.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/text_layout.hpp"

namespace kavri {

namespace {

constexpr IconId kChevronIcon = 10;

// The colours that depend on emphasis and hover, worked out once per pass before painting.
struct TileColors {
    Color border;
    Color badge;
    Color icon;
    Color chevron;
    bool badge_outline = false;
};

// `l` is the hover amount. Each factor is a resting weight plus a hover share: the emphasised
// border goes from 0.24 at l = 0 to 0.66 at l = 1, the plain one from 0.14 to 0.42. The last value
// asks for an outline around the plain badge, which lacks the accent fill.
TileColors tile_colors(const ThemePalette& p, bool emphasised, float l) {
    if (emphasised) {
        return {mix_color(p.edge, p.accent, 0.42f * l + 0.24f), p.accent, p.on_accent,
                mix_color(p.weak_text, p.text, 0.65f * l + 0.35f), false};
    }
    return {mix_color(p.edge, p.weak_text, 0.28f * l + 0.14f),
            p.dark ? mix_color(p.raised, p.control, 0.35f * l + 0.45f) : p.surface,
            mix_color(p.weak_text, p.text, 0.58f * l + 0.42f), mix_color(p.weak_text, p.text, l), true};
}

}  // namespace

bool show_action_tile(const ThemePalette& palette, KitId id, const ActionTileSpec& spec, float width) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return false;
    }
    // A negative width becomes 0 before the interaction. `it` and `r` below refer into `row`,
    // which therefore has to live until the end of the function.
    const detail::HoverRow row =
        detail::interact_hover_row(*kit, id, std::max(width, 0.0f), 56.0f, AccessRole::Button, spec.title, "");
    const detail::Interaction& it = row.interaction;
    const KitResponse& r = it.response;
    const float l = row.hover;
    if (it.visible) {
        const Painter painter = Painter::for_current_window();
        const Rect& rect = r.rect;
        const float cy = (rect.top + rect.bottom) / 2.0f;
        Color fill = palette.dark ? mix_color(palette.surface, palette.control, 0.85f * l)
                                  : mix_color(palette.window, palette.control, 0.75f * l);
        // The held tint is mixed over the hover fill, so a press shows at whatever stage the hover
        // has reached.
        if (r.held) {
            fill = mix_color(fill, palette.edge, 0.22f);
        }
        const TileColors c = tile_colors(palette, spec.emphasised, l);
        const CornerRadius radius = CornerRadius::same(9);
        painter.fill_rect(rect, radius, detail::faded(fill));
        painter.stroke_rect(rect, radius, {1.0f, detail::faded(c.border)}, StrokeSide::Inside);
        // Channels equal to the alpha are white at that opacity in premultiplied form: a faint
        // line on dark themes, a strong one on light themes.
        const std::uint8_t shine = palette.dark ? 14 : 170;
        painter.line({rect.left + 9.0f, rect.top + 1.0f}, {rect.right - 9.0f, rect.top + 1.0f},
                     {1.0f, detail::faded(Color{shine, shine, shine, shine})});
        // A 32-point square centred on the tile's height; the text starts 11 points after it, at
        // 55.
        const Rect badge{rect.left + 12.0f, cy - 16.0f, rect.left + 44.0f, cy + 16.0f};
        painter.fill_rect(badge, CornerRadius::same(7), detail::faded(c.badge));
        if (c.badge_outline) {
            painter.stroke_rect(badge, CornerRadius::same(7), {1.0f, detail::faded(palette.edge)}, StrokeSide::Inside);
        }
        draw_icon(spec.icon, painter, badge.expanded(-8.25f), detail::faded(c.icon));

        const float x = rect.left + 55.0f;
        // The 32 points kept free on the right hold the chevron. A 300-point tile leaves 300 - 32
        // - 55 = 213 for text; a narrow one still lays it out for 40.
        const float room = std::max(rect.right - 32.0f - x, 40.0f);
        const ElidedText title = layout_elided_text(painter, spec.title, {FontFamily::Emphasis, 13.0f}, room);
        if (spec.subtitle) {
            const ElidedText sub = layout_elided_text(painter, *spec.subtitle, {FontFamily::Proportional, 11.0f}, room);
            // Title, 2-point gap and subtitle are centred as one block, so both heights must be
            // known before either is painted.
            const float top = cy - (title.text.height + 2.0f + sub.text.height) / 2.0f;
            paint_text_galley(painter, x, top, title.text, detail::faded(palette.text));
            paint_text_galley(painter, x, top + title.text.height + 2.0f, sub.text, detail::faded(palette.weak_text));
        } else {
            paint_text_galley(painter, x, cy - title.text.height / 2.0f, title.text, detail::faded(palette.text));
        }
        // The chevron's centre slides from 18 to 15 points off the right edge as the hover grows.
        const float chevron_x = rect.right - 18.0f + 3.0f * l;
        draw_icon(kChevronIcon, painter, {chevron_x - 7.0f, cy - 7.0f, chevron_x + 7.0f, cy + 7.0f},
                  detail::faded(c.chevron));
        if (r.focused) {
            detail::paint_focus_outline(painter, rect, radius, palette.accent);
        }
    }
    // Stands outside the visible block, so activation keys are handled for a tile that wasn't
    // painted too.
    consume_activation_keys(*kit, r);
    return r.clicked;
}

}  // namespace kavri
