/*
 * Draws a small mark of a tile, three staff lines, two note bars and a curve into whatever
 * rectangle it is given. paint_app_mark rejects unusable rectangles, then gets shapes from
 * mark_geometry and colours from mark_colours and paints them back to front. The two helpers
 * depend on their arguments alone, so the same rectangle and palette give the same mark.
 */
#include "kavri_pitch/app_mark.hpp"

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/mark/mark_geometry.hpp"

namespace kavri_pitch {

namespace mark {

namespace {

// The clamp comes before the cast, since converting a float outside 0..255 to std::uint8_t is
// undefined. Callers must keep low and high inside that range.
std::uint8_t rounded_radius(float r, float low, float high) {
    return static_cast<std::uint8_t>(std::clamp(std::round(r), low, high));
}

}  // namespace

MarkGeometry mark_geometry(const kavri::Rect& rect) {
    const float left = rect.left;
    const float top = rect.top;
    const float w = rect.width();
    const float h = rect.height();
    MarkGeometry g;
    // The shorter side sets the scale: 40 × 30 gives u = 1.5. Below a side of 10 the unit stays at
    // 0.5, so the shapes stop shrinking with the rectangle.
    const float u = std::max(std::min(w, h) / 20.0f, 0.5f);
    g.unit = u;
    g.tile_radius = rounded_radius(5.0f * u, 3.0f, 12.0f);
    g.tile_stroke = std::clamp(u, 1.0f, 1.8f);
    // Fractions of the height, not multiples of u, so the lines spread out in a tall rectangle. At
    // height 20 they lie 6, 10.4 and 14.8 below the top.
    constexpr float kStaff[3] = {0.30f, 0.52f, 0.74f};
    for (std::size_t i = 0; i < 3; ++i) {
        const float y = top + kStaff[i] * h;
        g.staff[i] = {{left + 3.0f * u, y}, {left + w - 3.0f * u, y}};
    }
    g.staff_width = std::max(0.7f * u, 0.6f);
    g.first_note = {left + 3.0f * u, top + 10.2f * u, left + 9.4f * u, top + 15.0f * u};
    // The right edge is measured from the rectangle's right side, so this note stretches in a wide
    // rectangle while the first keeps its size.
    g.second_note = {left + 10.6f * u, top + 5.0f * u, left + w - 2.8f * u, top + 10.2f * u};
    g.note_radius = rounded_radius(2.4f * u, 1.0f, 6.0f);
    const float x1 = g.first_note.left;
    const float x2 = g.first_note.right;
    const float m1 = (g.first_note.top + g.first_note.bottom) / 2.0f;
    const float x3 = g.second_note.left;
    const float x4 = g.second_note.right;
    const float m2 = (g.second_note.top + g.second_note.bottom) / 2.0f;
    // Three points cross each note, left to right, close to its middle height (m1, then m2). They
    // are read from the note rectangles, which must be set before this. In a 20 × 20 rectangle at
    // 0, 0 the curve starts at (4, 13.2) and ends at (16.2, 7.8).
    g.curve = {{{x1 + u, m1 + 0.6f * u},
                {(x1 + x2) / 2.0f, m1 - 0.5f * u},
                {x2 - 0.6f * u, m1 - 0.2f * u},
                {x3 + 0.8f * u, m2 + 0.4f * u},
                {(x3 + x4) / 2.0f, m2 - 0.6f * u},
                {x4 - u, m2 + 0.2f * u}}};
    g.curve_width = std::max(1.25f * u, 1.0f);
    return g;
}

MarkColours mark_colours(const kavri::ThemePalette& palette) {
    using canvas::scaled;
    const bool dark = palette.dark;
    // Positional: the order must match the fields of MarkColours, all of one type, or colours swap
    // without an error.
    return {
        dark ? kavri::Color::rgb(0x161820) : palette.surface,
        scaled(palette.accent, 0.8f),
        scaled(palette.edge, 0.55f),
        scaled(kavri::Color::rgb(dark ? 0xF8BD38 : 0xC78402), 0.88f),
        scaled(kavri::Color::rgb(dark ? 0x1673F9 : 0x0C58EA), 0.92f),
        dark ? kavri::Color::rgb(0xFFF7ED) : kavri::Color::rgb(0xFFFFFF),
    };
}

}  // namespace mark

void paint_app_mark(const kavri::Painter& painter, const kavri::Rect& rect, const kavri::ThemePalette& palette) {
    // Tested apart from the size, because a NaN width compares false with <= 0 and would get
    // through to the geometry.
    const bool finite =
        std::isfinite(rect.left) && std::isfinite(rect.top) && std::isfinite(rect.right) && std::isfinite(rect.bottom);
    if (!finite || rect.width() <= 0.0f || rect.height() <= 0.0f) {
        return;
    }
    const mark::MarkGeometry g = mark::mark_geometry(rect);
    const mark::MarkColours c = mark::mark_colours(palette);
    const kavri::CornerRadius tile = kavri::CornerRadius::same(g.tile_radius);
    // Painting order is stacking order: the notes cover the staff lines and the curve runs over
    // the notes.
    painter.fill_rect(rect, tile, c.tile);
    painter.stroke_rect(rect, tile, {g.tile_stroke, c.outline}, kavri::StrokeSide::Inside);
    for (const mark::StaffLine& line : g.staff) {
        painter.line(line.from, line.to, {g.staff_width, c.staff});
    }
    const kavri::CornerRadius note = kavri::CornerRadius::same(g.note_radius);
    painter.fill_rect(g.first_note, note, c.first_note);
    painter.fill_rect(g.second_note, note, c.second_note);
    painter.polyline(g.curve, {g.curve_width, c.curve});
}

}  // namespace kavri_pitch
