/*
 * Paints small framed icons and icon-with-label rows into the current ImGui window. Each function
 * reserves its space at the cursor first and then draws into the returned rectangle, so it must
 * run while a window is open. The fill, outline and icon colours come from the theme palette and a
 * tone, with stronger mixes in dark themes because the flag selects a second set of weights.
 */
#include <imgui.h>

#include <cmath>

#include "icon_plaques.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/font_table.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

namespace {

// Reserves a w × h item at the cursor without interaction; returns its rect.
Rect allocate(float w, float h) {
    // Read before Dummy, which moves the cursor past the item.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({w, h});
    return {at.x, at.y, at.x + w, at.y + h};
}

struct PlaqueColors {
    Color fill;
    Color outline;
    Color icon;
};

PlaqueColors badge_colors(const ThemePalette& p, Tone tone) {
    const bool d = p.dark;
    switch (tone) {
        case Tone::Accent:
            return {mix_color(p.surface, p.accent, d ? 0.18f : 0.10f), mix_color(p.edge, p.accent, d ? 0.42f : 0.28f),
                    p.accent_text};
        case Tone::Success:
        case Tone::Warning:
        // The three states share one recipe: their dot colour tints the surface and the edge, and
        // also colours the icon.
        case Tone::Danger: {
            const Color t = tone_dot_color(p, tone);
            return {mix_color(p.surface, t, d ? 0.15f : 0.085f), mix_color(p.edge, t, d ? 0.34f : 0.22f), t};
        }
        default:
            return {d ? mix_color(p.surface, p.raised, 0.45f) : p.surface, p.edge, p.weak_text};
    }
}

PlaqueColors tone_icon_colors(const ThemePalette& p, Tone tone) {
    const bool d = p.dark;
    if (tone == Tone::Accent || tone == Tone::Success || tone == Tone::Warning || tone == Tone::Danger) {
        const Color t = tone == Tone::Accent ? p.accent_text : tone_dot_color(p, tone);
        return {mix_color(p.surface, t, d ? 0.15f : 0.09f), mix_color(p.edge, t, d ? 0.34f : 0.24f), t};
    }
    return {d ? mix_color(p.surface, p.raised, 0.55f) : p.surface, p.edge, p.weak_text};
}

Rect centred_square(const Rect& r, float side) {
    const float cx = (r.left + r.right) / 2.0f;
    const float cy = (r.top + r.bottom) / 2.0f;
    return {cx - side / 2.0f, cy - side / 2.0f, cx + side / 2.0f, cy + side / 2.0f};
}

}  // namespace

Rect paint_icon_badge(const ThemePalette& palette, const BadgeContent& content, float side, Tone tone, bool busy,
                      float phase) {
    const Rect square = allocate(side, side);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const Rect clip = square.expanded(4.0f);
    // The clip leaves 4 pixels around the badge and is intersected with the window's current clip.
    // It needs the matching PopClipRect below, so an early return in between would leave it on the
    // stack.
    list.PushClipRect({clip.left, clip.top}, {clip.right, clip.bottom}, true);
    const Painter painter = Painter::for_current_window();
    const PlaqueColors colors = badge_colors(palette, tone);
    const CornerRadius radius = CornerRadius::same(detail::badge_corner_radius(side));
    painter.fill_rect(square, radius, colors.fill);
    painter.stroke_rect(square, radius, {1.0f, colors.outline}, StrokeSide::Inside);
    // Keeps the highlight off the rounded corners. A side of 34 gives 8.16, while a side of 20
    // would give 4.8 and is raised to 6.
    const float m = std::fmax(0.24f * side, 6.0f);
    const Color highlight = palette.dark ? color_from_unmultiplied(255, 255, 255, 22)
                                         : color_from_unmultiplied(255, 255, 255, 180);
    painter.line({square.left + m, square.top + 1.5f}, {square.right - m, square.top + 1.5f}, {1.0f, highlight});
    const float cx = (square.left + square.right) / 2.0f;
    const float cy = (square.top + square.bottom) / 2.0f;
    // A fully transparent icon colour gets no spinner. The arc's radius of 0.44 side keeps it
    // around the icon, whose square reaches only 0.23 side from the centre: 17.6 against 9.2 for a
    // side of 40.
    if (busy && colors.icon.a != 0) {
        const float start = detail::badge_spinner_start(phase);
        list.PathArcTo({cx, cy}, 0.44f * side, start, start + detail::kBadgeSpinnerSweep, 16);
        list.PathStroke(to_imgui_color(colors.icon), ImDrawFlags_None, 1.3f);
    }
    // Alternative 1 is a custom painter, drawn in the square shrunk by 6 on each side; an empty
    // one leaves the plaque blank. Otherwise the content holds an icon id.
    if (const auto* closure = std::get_if<1>(&content)) {
        if (*closure) {
            (*closure)(painter, square.expanded(-6.0f));
        }
    } else {
        draw_icon(std::get<0>(content), painter, centred_square(square, 0.46f * side), colors.icon);
    }
    list.PopClipRect();
    return square;
}

void paint_tone_icon(const ThemePalette& palette, IconId id, Tone tone) {
    const Rect square = allocate(34.0f, 34.0f);
    const Painter painter = Painter::for_current_window();
    const PlaqueColors colors = tone_icon_colors(palette, tone);
    painter.fill_rect(square, CornerRadius::same(8), colors.fill);
    painter.stroke_rect(square, CornerRadius::same(8), {1.0f, colors.outline}, StrokeSide::Inside);
    draw_icon(id, painter, centred_square(square, 16.5f), colors.icon);
}

void show_icon_label_row(const IconLabelRow& row, Color icon_color, Color text_color) {
    // With horizontal spacing at zero, the empty items of 8 and 6 alone set the gaps, so the row
    // is 8 + 13 + 6 + text width wide. The vertical spacing is kept. The push is undone at the end
    // of the function.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, ImGui::GetStyle().ItemSpacing.y});
    const Painter painter = Painter::for_current_window();
    allocate(8.0f, 13.0f);
    ImGui::SameLine();
    draw_icon(row.icon, painter, allocate(13.0f, 13.0f), icon_color);
    ImGui::SameLine();
    allocate(6.0f, 13.0f);
    ImGui::SameLine();
    // Without a font table or a matching font, the text is measured with ImGui's current font.
    const ImFont* font = painter.fonts() != nullptr ? painter.fonts()->font_for(FontFamily::Proportional, 11.5f) : nullptr;
    if (font == nullptr) {
        font = ImGui::GetFont();
    }
    // Measured between two pointers, so the text needs no terminating zero.
    const ImVec2 size = font->CalcTextSizeA(11.5f, FLT_MAX, 0.0f, row.text.data(), row.text.data() + row.text.size());
    const Rect text = allocate(size.x, 13.0f);
    // Centres the text in the 13 high row: a text height of 11 moves it down by 1.
    painter.text({text.left, text.top + (13.0f - size.y) / 2.0f}, FontFamily::Proportional, 11.5f, text_color, row.text);
    ImGui::PopStyleVar();
}

}  // namespace kavri
