/*
 * Paints the whole icon set as three stacked grids and reports the height used. One row of
 * constants describes each grid, and the same drawing routine serves them all by walking the ids
 * from 0 up to the icon count. The rectangle published for the large grid is worked out from the
 * same constants as the drawing, so the two must change together.
 */
#include "icons_section.hpp"

#include <fmt/format.h>

#include "kavri/font_table.hpp"
#include "kavri/icons.hpp"

namespace gallery {

namespace {

struct IconGrid {
    float side;     // icon size in points
    int columns;
    float pitch_x;  // cell width
    float pitch_y;  // row height
    bool numbered;
};

constexpr IconGrid kLargeGrid{40.0f, 30, 41.0f, 52.0f, true};
constexpr IconGrid kSmallGrids[] = {{20.0f, 46, 26.7f, 26.0f, false}, {16.0f, 46, 26.7f, 22.0f, false}};
constexpr float kHeading = 18.0f;

// Rounds up, so a partly filled last row still counts: 61 icons in 30 columns give (61 + 29) / 30
// = 3 rows.
int rows_of(const IconGrid& grid) { return (kavri::kIconCount + grid.columns - 1) / grid.columns; }

// Draws one grid below a heading; returns the height used.
float draw_grid(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin,
                const IconGrid& grid) {
    painter.text(origin, kavri::FontFamily::Emphasis, 12.0f, palette.weak_text,
                 fmt::format("{:g} points", grid.side));
    const float top = origin.y + kHeading;
    for (int id = 0; id < kavri::kIconCount; ++id) {
        const float x = origin.x + static_cast<float>(id % grid.columns) * grid.pitch_x;
        float y = top + static_cast<float>(id / grid.columns) * grid.pitch_y;
        if (grid.numbered) {
            painter.text({x, y}, kavri::FontFamily::Proportional, 10.0f, palette.weak_text, fmt::format("{}", id));
            // The number takes 11 points above the icon, so a 40-point icon ends 51 points into
            // its 52-point row.
            y += 11.0f;
        }
        kavri::draw_icon(static_cast<kavri::IconId>(id), painter, {x, y, x + grid.side, y + grid.side}, palette.text);
    }
    return kHeading + static_cast<float>(rows_of(grid)) * grid.pitch_y;
}

}  // namespace

kavri::Rect icon_grid_rect(kavri::Point origin) {
    // Holds only because the section draws the large grid first, directly at `origin`; the heading
    // is left out.
    return {origin.x, origin.y + kHeading, origin.x + kLargeGrid.columns * kLargeGrid.pitch_x,
            origin.y + kHeading + rows_of(kLargeGrid) * kLargeGrid.pitch_y};
}

float draw_icons_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    float y = origin.y;
    y += draw_grid(painter, palette, {origin.x, y}, kLargeGrid) + 4.0f;
    for (const IconGrid& grid : kSmallGrids) {
        y += draw_grid(painter, palette, {origin.x, y}, grid) + 4.0f;
    }
    return y - origin.y;
}

}  // namespace gallery
