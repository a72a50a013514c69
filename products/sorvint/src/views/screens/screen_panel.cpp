/*
 * Draws a dark display panel and the marks that go on it, in either a lit or an unlit look.
 * show_oled_screen settles the width, gets the interaction for that area and, if it is visible,
 * hands its rectangle to paint_oled_screen. That function paints from back to front: fill, bloom,
 * outline, top highlight, grid, then the caller's content. The ink colours are chosen once per
 * paint and passed to the content, so the marker and highlight helpers can follow the same lit
 * state. Nothing is kept here between frames.
 */
#include "sorvint/views/screens/screen_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "views/screens/figure_support.hpp"

namespace sorvint {

namespace {

using kavri::Color;
using kavri::Point;
using kavri::Rect;

constexpr Color kUnlitPrimary = Color::rgb(0x6C7280);
constexpr Color kUnlitSecondary = Color::rgb(0x5A606E);
constexpr Color kWhite = Color::rgb(0xFFFFFF);
constexpr float kMinAutoWidth = 120.0f;

// Clamping comes before the rounding so the value always fits the byte: -3 gives 0, 6.5 gives 7
// and 40 gives 18.
kavri::CornerRadius corner(float radius) {
    return kavri::CornerRadius::same(static_cast<std::uint8_t>(std::lround(std::clamp(radius, 0.0f, 18.0f))));
}

// Both loops start at 1 and stop before the count, so the border itself gets no grid line. Four
// rows over a height of 80 put lines at 20, 40 and 60 below the top, and a count of 0 or 1 draws
// none.
void paint_grid(const kavri::Painter& painter, const Rect& inner, const kavri_studio::OledScreenSpec& spec) {
    const kavri::Stroke stroke{0.75f, detail::white_alpha(spec.lit ? 9 : 5)};
    for (int i = 1; i < spec.grid_rows; ++i) {
        const float y = inner.top + inner.height() * static_cast<float>(i) / spec.grid_rows;
        painter.line({inner.left, y}, {inner.right, y}, stroke);
    }
    for (int i = 1; i < spec.grid_columns; ++i) {
        const float x = inner.left + inner.width() * static_cast<float>(i) / spec.grid_columns;
        painter.line({x, inner.top}, {x, inner.bottom}, stroke);
    }
}

}  // namespace

// An unlit screen ignores both accents and uses the fixed greys. A lit one without a second colour
// gets the accent twice, so a blend from primary to secondary stays one colour.
OledScreenColours oled_screen_colours(const kavri_studio::OledScreenSpec& spec) {
    if (!spec.lit) {
        return {kUnlitPrimary, kUnlitSecondary, false};
    }
    return {spec.accent, spec.second_color.value_or(spec.accent), true};
}

void paint_oled_screen(const kavri::Painter& painter, const Rect& rect, const kavri_studio::OledScreenSpec& spec,
                       bool dark, const OledScreenContent& content) {
    const kavri::CornerRadius radius = corner(spec.corner_radius);
    const OledScreenColours inks = oled_screen_colours(spec);
    painter.fill_rect(rect, radius, dark ? Color::rgb(0x090A0E) : Color::rgb(0x101219));
    // The clip is intersected with the one already in force, so the glow also stays inside the
    // window when the panel is partly scrolled out. The push needs its pop before the outline is
    // drawn.
    if (spec.lit && spec.bloom) {
        // The spots sit on the edges; only their part inside the panel shows.
        painter.draw_list().PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
        // A glow of 0 gives 0.24 and a glow of 1 gives 0.52; the second spot then gets 0.65 of
        // that, about 0.34. On a 200 by 100 panel the first spot is centred 48 from the left with
        // radius 95, the second 44 from the right with radius 78.
        const float level = 0.24f + 0.28f * spec.glow;
        kavri_studio::paint_oled_glow_dot(painter, {rect.left + 0.24f * rect.width(), rect.bottom},
                                          0.95f * rect.height(), inks.primary, level);
        kavri_studio::paint_oled_glow_dot(painter, {rect.right - 0.22f * rect.width(), rect.top}, 0.78f * rect.height(),
                                          inks.secondary, 0.65f * level);
        painter.draw_list().PopClipRect();
    }
    const Color outline = spec.lit ? kavri::scale_opacity(spec.accent, dark ? 0.44f : 0.5f)
                                   : (dark ? Color::rgb(0x262934) : Color::rgb(0x383C48));
    // Stroked after the bloom so the glow does not tint the edge, and with the fill's radius so
    // both follow the same corners.
    painter.stroke_rect(rect, radius, {1.0f, outline}, kavri::StrokeSide::Inside);
    if (spec.top_highlight) {
        kavri_studio::paint_oled_glow_line(painter, rect, spec.lit ? spec.accent : kWhite, spec.lit ? 0.45f : 0.08f);
    }
    const Rect inner{rect.left + spec.padding_x, rect.top + spec.padding_y, rect.right - spec.padding_x,
                     rect.bottom - spec.padding_y};
    // Padding can use up the whole panel and even make the sides negative: 20 wide with 9 on each
    // side leaves 2, which is already too little. Fill, outline and highlight are painted by then,
    // so a tiny panel still shows, without grid or content. Written as a negation, the test also
    // stops on NaN.
    if (!(inner.width() > 2.0f && inner.height() > 2.0f)) {
        return;
    }
    if (spec.grid) {
        paint_grid(painter, inner, spec);
    }
    // The content gets the padded rectangle and the inks, and the clip cuts whatever it draws
    // beyond that rectangle. Any clip it pushes itself must be popped before it returns.
    if (content) {
        ImDrawList& list = painter.draw_list();
        list.PushClipRect({inner.left, inner.top}, {inner.right, inner.bottom}, true);
        content(painter, inner, inks);
        list.PopClipRect();
    }
}

kavri::KitResponse show_oled_screen(const kavri_studio::OledScreenSpec& spec, kavri::KitContext& kit,
                                    const OledScreenContent& content) {
    // The 120 minimum holds only for the automatic width; a width given in the spec is taken as it
    // is.
    const float width = spec.width.value_or(std::max(ImGui::GetContentRegionAvail().x, kMinAutoWidth));
    const kavri::detail::Interaction in = kavri::detail::interact(kit, kavri::detail::widget_ids("oled-screen"), width,
                                                                  spec.height, kavri::ButtonSense::Hover);
    if (in.visible) {
        paint_oled_screen(kavri::Painter::for_current_window(), in.response.rect, spec,
                          kavri::resolve_ui_theme(kit).dark, content);
    }
    return in.response;
}

// The unlit branch ignores the colour passed in and returns a fixed grey.
Color oled_highlight_colour(const OledScreenColours& inks, Color colour) {
    return inks.lit ? kavri::mix_color(colour, kWhite, 0.24f) : Color::rgb(0xA6A6A6);
}

// With r at 3, a lit dot is three discs of radius 7.2, 4.2 and 3, painted largest first so the
// white core ends on top; the colour shows only in the halo. Unlit, it is a single disc of radius
// 2.4 at half opacity.
void oled_marker_dot(const kavri::Painter& painter, const OledScreenColours& inks, Point centre, float r,
                     Color colour) {
    if (!inks.lit) {
        painter.fill_circle(centre, 0.8f * r, kavri::scale_opacity(colour, 0.5f));
        return;
    }
    painter.fill_circle(centre, 2.4f * r, kavri::scale_opacity(colour, 0.16f));
    painter.fill_circle(centre, 1.4f * r, kavri::scale_opacity(colour, 0.42f));
    painter.fill_circle(centre, r, kWhite);
}

void oled_glow_trace(const kavri::Painter& painter, std::span<const Point> points, Color start, Color end, float width,
                     float opacity) {
    if (points.size() < 2) {
        return;
    }
    // The floor of 0.45 keeps thin traces from vanishing: a width of 2 gives 0.84, while a width
    // of 1 would give 0.42 and is raised. The faint band goes first, so the full-opacity one lies
    // over it.
    const float e = std::max(0.42f * width, 0.45f);
    kavri_studio::paint_oled_curve_band(painter, points, start, end, 0.7f * e, 2.2f * width, 0.24f * opacity);
    kavri_studio::paint_oled_curve_band(painter, points, start, end, e, 0.9f, opacity);
}

void oled_glow_trace_mono(const kavri::Painter& painter, std::span<const Point> points, Color colour, float width,
                          float opacity) {
    oled_glow_trace(painter, points, colour, colour, width, opacity);
}

void oled_trace(const kavri::Painter& painter, std::span<const Point> points, float baseline_y, Color start, Color end,
                float top_opacity, float base_opacity) {
    kavri_studio::paint_oled_trace(painter, points, baseline_y, start, end, top_opacity, base_opacity);
}

void oled_glow_dot(const kavri::Painter& painter, Point centre, float radius, Color colour, float level) {
    kavri_studio::paint_oled_glow_dot(painter, centre, radius, colour, level);
}

void paint_top_highlight_line(const kavri::Painter& painter, const Rect& rect, Color colour, float opacity) {
    // The line is inset by 15% of the width, at most 16: a width of 60 gives 9, a width of 200
    // gives 16. Panels up to about 5.7 wide fail the next test and get no line.
    const float d = std::min(0.15f * rect.width(), 16.0f);
    if (!(rect.width() > 2.0f * d + 4.0f)) {
        return;
    }
    const float top = rect.top + 0.9f;
    const float bottom = top + 1.6f;
    const float left = rect.left + d;
    const float right = rect.right - d;
    const float mid = 0.5f * (left + right);
    const Color solid = kavri::scale_opacity(colour, opacity);
    const std::array<kavri::MeshVertex, 6> vertices{{
        {{left, top}, kavri::kTransparent},
        {{mid, top}, solid},
        {{right, top}, kavri::kTransparent},
        {{left, bottom}, kavri::kTransparent},
        {{mid, bottom}, solid},
        {{right, bottom}, kavri::kTransparent},
    }};
    // Two quads of two triangles share the middle vertices 1 and 4. As only those are solid, the
    // strip fades in from the left, peaks at the centre and fades out to the right.
    const std::array<std::uint32_t, 12> indices{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    painter.mesh(vertices, indices);
}

}  // namespace sorvint
