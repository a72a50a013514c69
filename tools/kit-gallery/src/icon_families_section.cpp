/*
 * Draws one set of icons at three sizes, once on a dark panel and once on a light one. Panel
 * height is computed from the same grid table and row count that the drawing loop uses, so the two
 * must change together. icon_family_panel_rect exposes the placement for use outside the section.
 */
#include "icon_families_section.hpp"

#include <fmt/format.h>

#include <vector>

#include "kavri/font_table.hpp"
#include "kavri/icons.hpp"

namespace gallery {

namespace {

struct Grid {
    float side;  // icon size in points
    int columns;
    float pitch_x;
    float pitch_y;
    bool numbered;
};

// With 24 columns the last large icon ends at 10 + 23 * 51 + 40 = 1223, just inside the panel
// width of 1232. Wider pitches or more columns need a wider panel.
constexpr Grid kGrids[] = {{40.0f, 24, 51.0f, 56.0f, true}, {20.0f, 48, 25.0f, 26.0f, false},
                           {16.0f, 48, 25.0f, 22.0f, false}};
constexpr float kPanelWidth = 1232.0f;
constexpr float kPadding = 10.0f;
constexpr float kHeading = 18.0f;
constexpr float kGap = 8.0f;

// Two ranges with both ends included: 30 ids and 18 ids, 48 in all.
std::vector<kavri::IconId> family_ids() {
    std::vector<kavri::IconId> ids;
    for (int id = 0; id <= 29; ++id) ids.push_back(static_cast<kavri::IconId>(id));
    for (int id = 177; id <= 194; ++id) ids.push_back(static_cast<kavri::IconId>(id));
    return ids;
}

// Rounds up, so a partly filled row counts in full: 48 icons in 24 columns give 71 / 24 = 2 rows,
// and 49 would give 3.
int rows_of(const Grid& grid, std::size_t count) {
    return static_cast<int>((count + static_cast<std::size_t>(grid.columns) - 1) / static_cast<std::size_t>(grid.columns));
}

// Padding and title take 38, the grids 18 + 2 * 56 = 130, 18 + 26 = 44 and 18 + 22 = 40, which
// makes 252 points.
float panel_height() {
    const std::size_t count = family_ids().size();
    float h = 2.0f * kPadding + kHeading;
    for (const Grid& grid : kGrids) h += kHeading + static_cast<float>(rows_of(grid, count)) * grid.pitch_y;
    return h;
}

void draw_panel(const kavri::Painter& painter, const kavri::ThemePalette& palette, const kavri::Rect& panel,
                const char* title) {
    painter.fill_rect(panel, kavri::CornerRadius::same(10), palette.window);
    painter.stroke_rect(panel, kavri::CornerRadius::same(10), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    float y = panel.top + kPadding;
    const float x0 = panel.left + kPadding;
    painter.text({x0, y}, kavri::FontFamily::Emphasis, 13.0f, palette.text, title);
    y += kHeading;
    const std::vector<kavri::IconId> ids = family_ids();
    for (const Grid& grid : kGrids) {
        painter.text({x0, y}, kavri::FontFamily::Emphasis, 12.0f, palette.weak_text, fmt::format("{:g} points", grid.side));
        y += kHeading;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const float x = x0 + static_cast<float>(i % static_cast<std::size_t>(grid.columns)) * grid.pitch_x;
            float top = y + static_cast<float>(i / static_cast<std::size_t>(grid.columns)) * grid.pitch_y;
            if (grid.numbered) {
                painter.text({x, top}, kavri::FontFamily::Proportional, 10.0f, palette.weak_text,
                             fmt::format("{}", ids[i]));
                // Makes room for the label: 12 + 40 = 52 points, within the row pitch of 56.
                top += 12.0f;
            }
            kavri::draw_icon(ids[i], painter, {x, top, x + grid.side, top + grid.side}, palette.text);
        }
        y += static_cast<float>(rows_of(grid, ids.size())) * grid.pitch_y;
    }
}

}  // namespace

// Index 0 is the upper panel; index 1 starts 252 + 8 = 260 points lower.
kavri::Rect icon_family_panel_rect(kavri::Point origin, int index) {
    const float top = origin.y + static_cast<float>(index) * (panel_height() + kGap);
    return {origin.x, top, origin.x + kPanelWidth, top + panel_height()};
}

// The palette passed in is ignored: each panel takes a fixed base palette, so dark and light
// appear together whatever the appearance switch says.
float draw_icon_families_section(const kavri::Painter& painter, const kavri::ThemePalette&, kavri::Point origin) {
    draw_panel(painter, kavri::dark_palette_base(), icon_family_panel_rect(origin, 0), "Dark");
    draw_panel(painter, kavri::light_palette_base(), icon_family_panel_rect(origin, 1), "Light");
    return 2.0f * panel_height() + kGap;
}

}  // namespace gallery
