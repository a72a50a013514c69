/*
 * Draws a centred placeholder for an area without content: an icon on a glowing tile, a title and
 * an optional wrapped text. show_empty_state picks the metrics, then lays the parts out from top
 * to bottom inside a margin frame, moving the cursor before each part to centre it. Texts are
 * painted directly and their room is reserved afterwards with dummies. The response returned
 * covers the whole frame and senses hover.
 */
#include "kavri/components/empty_state.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/modal/surface_frame.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/painter.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr float kItemSpacing = 7.0f;
constexpr float kBodySize = 12.0f;

// The square of side `side` centred on `c`.
Rect square_at(Point c, float side) {
    return {c.x - side * 0.5f, c.y - side * 0.5f, c.x + side * 0.5f, c.y + side * 0.5f};
}

// Moves the cursor so that an item `width` wide is centred in the column.
void centre_next(float column_left, float column_width, float width) {
    ImGui::SetCursorScreenPos({column_left + (column_width - width) * 0.5f, ImGui::GetCursorScreenPos().y});
}

// Glow, tile and glyph are squares round one centre, painted from back to front, so their order
// matters.
void paint_glow_tile(const Painter& painter, const ThemePalette& palette, const EmptyStateMetrics& m,
                     const Rect& glow, IconId icon) {
    painter.fill_rect(glow, CornerRadius::same(m.glow_radius),
                      with_alpha(palette.accent, palette.dark ? 18 : 12));
    const Point c{(glow.left + glow.right) * 0.5f, (glow.top + glow.bottom) * 0.5f};
    const Rect tile = square_at(c, m.tile);
    const CornerRadius tile_radius = CornerRadius::same(m.tile_radius);
    painter.fill_rect(tile, tile_radius, mix_color(palette.surface, palette.accent, palette.dark ? 0.16f : 0.10f));
    paint_inner_highlight(painter, tile, tile_radius, color_from_unmultiplied(255, 255, 255, palette.dark ? 22 : 120));
    draw_icon(icon, painter, square_at(c, m.glyph), palette.accent_text);
}

}  // namespace

EmptyStateMetrics empty_state_metrics(bool compact) {
    if (compact) {
        // These values are matched to the fields by position, so a change to the order of the
        // fields in EmptyStateMetrics must be repeated here. The normal size uses the struct's
        // defaults.
        return {18.0f, 16.0f, 36.0f, 44.0f, 13, 10, 17.0f, 14.0f};
    }
    return {};
}

float empty_state_body_width(float available) {
    // A column of 500 gives 360, one of 200 stays 200, and one of 50 gives 80. NaN would pass
    // through the clamp, so it is handled first.
    return std::isnan(available) ? 360.0f : std::clamp(available, 80.0f, 360.0f);
}

KitResponse show_empty_state(KitContext& context, const EmptyState& state) {
    const ThemePalette palette = resolve_ui_theme(context);
    const EmptyStateMetrics m = empty_state_metrics(state.compact);
    const Painter painter = Painter::for_current_window();
    const float width = ImGui::GetContentRegionAvail().x;
    const float column = std::max(width - 2.0f * m.margin_x, 0.0f);
    const detail::WidgetIds ids = detail::widget_ids("kavri-empty-state");

    const Rect frame = detail::show_margin_frame(width, {m.margin_x, m.margin_x, m.margin_y, m.margin_y},
                                                 kTransparent, {}, [&] {
        const float left = ImGui::GetCursorScreenPos().x;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kItemSpacing});
        // Holds the content at the full column width even when the title and text are narrow.
        ImGui::Dummy({column, 0.0f});

        centre_next(left, column, m.glow);
        // The interaction reserves the glow's square in the layout; its visibility and rectangle
        // are used for painting, while the response returned comes from the frame below.
        const detail::Interaction glow = detail::interact(context, ids, m.glow, m.glow, ButtonSense::Hover);
        if (glow.visible) {
            paint_glow_tile(painter, palette, m, glow.response.rect, state.icon);
        }

        ImGui::Dummy({1.0f, 4.0f});
        const TextFont title_font{FontFamily::Emphasis, m.title_size};
        const LaidOutText title = layout_plain_text(painter, state.title, title_font);
        centre_next(left, column, title.width);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        paint_text_galley(painter, at.x, at.y, title, detail::faded(palette.text));
        // Painting the title does not move ImGui's cursor, so this reserves its place. The minimum
        // height keeps a line free for an empty title.
        ImGui::Dummy({std::max(title.width, 1.0f), std::max(title.height, m.title_size)});

        if (!state.body.empty()) {
            const float body_width = empty_state_body_width(column);
            const TextFont body_font{FontFamily::Proportional, kBodySize};
            centre_next(left, column, body_width);
            const ImVec2 top = ImGui::GetCursorScreenPos();
            float y = top.y;
            for (const LaidOutText& line : detail::layout_wrapped_text(painter, state.body, body_font, body_width)) {
                paint_text_galley(painter, top.x + (body_width - line.width) * 0.5f, y, line,
                                  detail::faded(palette.weak_text));
                // A line laid out lower than the font size still moves down by 12 points, so lines
                // cannot fall on top of each other.
                y += std::max(line.height, kBodySize);
            }
            ImGui::Dummy({body_width, std::max(y - top.y, 1.0f)});
        }

        // The item spacing applies on both sides of this spacer, so the row below starts 7 + 6 + 7
        // = 20 points under the item above.
        ImGui::Dummy({1.0f, 6.0f});
        // The row for actions, left empty.
        ImGui::Dummy({column, 0.0f});
        // Popped inside the callback, to match the push there and leave the caller's spacing in
        // force for what follows.
        ImGui::PopStyleVar();
    });
    // The frame's rectangle is known only after its content has been laid out, so its hover is
    // read last, under an id different from the glow's.
    return detail::interact_at(context, detail::widget_ids("kavri-empty-state-frame"), frame, ButtonSense::Hover)
        .response;
}

Shadow card_shadow(bool dark) { return elevation_shadow(dark, 2); }

}  // namespace kavri
