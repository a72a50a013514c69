/*
 * Checks the app mark in two stages: the pure geometry and colour functions against worked
 * numbers, then the painter against those same functions. The painting test recomputes geometry
 * and colours from the rectangle and palette it painted with, then finds each part in the drawn
 * mesh by its colour. A wrong number therefore shows in the first stage, and a part drawn in the
 * wrong place or colour in the second.
 */
#include "kavri_pitch/app_mark.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "components/canvas/canvas_colours.hpp"
#include "components/mark/mark_geometry.hpp"
#include "kavri/theme_palette.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using mark::mark_geometry;

TEST(AppMark, ATenPointTileUsesTheFloors) {
    // The unit is a twentieth of the height, 10 / 20 = 0.5. At the wide tile's ratios of 0.7 and
    // 1.25 a unit, the staff and curve would be 0.35 and 0.625 wide, so 0.6 and 1.0 here are the
    // floors.
    const mark::MarkGeometry g = mark_geometry({0.0f, 0.0f, 10.0f, 10.0f});
    EXPECT_EQ(g.unit, 0.5f);
    EXPECT_EQ(g.tile_radius, 3);
    EXPECT_EQ(g.tile_stroke, 1.0f);
    EXPECT_EQ(g.staff_width, 0.6f);
    EXPECT_EQ(g.curve_width, 1.0f);
    EXPECT_EQ(g.note_radius, 1);
}

TEST(AppMark, AWideTileTakesItsUnitFromTheHeightAndStretches) {
    const mark::MarkGeometry g = mark_geometry({100.0f, 50.0f, 500.0f, 150.0f});
    EXPECT_EQ(g.unit, 5.0f);
    EXPECT_EQ(g.tile_radius, 12);  // round(25) clamped
    EXPECT_EQ(g.tile_stroke, 1.8f);
    EXPECT_FLOAT_EQ(g.staff_width, 3.5f);
    EXPECT_FLOAT_EQ(g.curve_width, 6.25f);
    EXPECT_EQ(g.note_radius, 6);
    // The tile's top is 50, so the lines lie 30, 52 and 74 points down its 100. The side inset of
    // 15 is three units.
    const float ys[3] = {80.0f, 102.0f, 124.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(g.staff[i].from.x, 115.0f);
        EXPECT_FLOAT_EQ(g.staff[i].to.x, 485.0f);
        EXPECT_FLOAT_EQ(g.staff[i].from.y, ys[i]);
    }
    EXPECT_EQ(g.first_note, (kavri::Rect{115.0f, 101.0f, 147.0f, 125.0f}));
    EXPECT_EQ(g.second_note, (kavri::Rect{153.0f, 75.0f, 486.0f, 101.0f}));
    // The curve's ends and middles: the first note's centre line 113, the second's 88.
    EXPECT_FLOAT_EQ(g.curve[0].x, 120.0f);
    EXPECT_FLOAT_EQ(g.curve[0].y, 116.0f);
    EXPECT_FLOAT_EQ(g.curve[1].x, 131.0f);
    EXPECT_FLOAT_EQ(g.curve[4].x, 319.5f);
    EXPECT_FLOAT_EQ(g.curve[4].y, 85.0f);
    EXPECT_FLOAT_EQ(g.curve[5].x, 481.0f);
    EXPECT_FLOAT_EQ(g.curve[5].y, 89.0f);
}

TEST(AppMark, ColoursFollowTheDarkFlag) {
    // The amber and blue are the colours before scaling; the checks below apply 0.88 and 0.92.
    // Only the light tile comes from the palette's own surface; the dark one is a fixed colour.
    struct Case {
        const char* name;
        kavri::ThemePalette palette;
        kavri::Color tile;
        kavri::Color amber;
        kavri::Color blue;
        kavri::Color curve;
    };
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const kavri::ThemePalette light = kavri::light_palette_base();
    const Case cases[] = {
        {"dark", dark, kavri::Color::rgb(0x161820), kavri::Color::rgb(0xF8BD38), kavri::Color::rgb(0x1673F9),
         kavri::Color::rgb(0xFFF7ED)},
        {"light", light, light.surface, kavri::Color::rgb(0xC78402), kavri::Color::rgb(0x0C58EA),
         kavri::Color::rgb(0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mark::MarkColours colours = mark::mark_colours(c.palette);
        EXPECT_EQ(colours.tile, c.tile);
        EXPECT_EQ(colours.outline, kavri::scale_channels(c.palette.accent, 0.8f));
        EXPECT_EQ(colours.staff, kavri::scale_channels(c.palette.edge, 0.55f));
        EXPECT_EQ(colours.first_note, kavri::scale_channels(c.amber, 0.88f));
        EXPECT_EQ(colours.second_note, kavri::scale_channels(c.blue, 0.92f));
        EXPECT_EQ(colours.curve, c.curve);
    }
}

TEST(AppMark, PaintsEveryPartInItsColour) {
    kavri::testing::HeadlessContext context{600.0f, 300.0f};
    testing::sharp_edges(context);
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    const kavri::Rect rect{100.0f, 50.0f, 500.0f, 150.0f};
    context.frame([&] { paint_app_mark(kavri::testing::frame_painter(), rect, palette); });
    const auto shapes = testing::drawn_shapes(context.drawn());
    const mark::MarkColours c = mark::mark_colours(palette);
    const mark::MarkGeometry g = mark_geometry(rect);
    // Takes the first shape of a colour. A missing one fails the check but returns an empty
    // rectangle, so the remaining parts are still compared and front() is not called on an empty
    // list.
    const auto one = [&](kavri::Color colour) {
        const auto found = testing::shapes_of(shapes, colour);
        EXPECT_FALSE(found.empty());
        return found.empty() ? kavri::Rect{} : found.front().bounds;
    };
    EXPECT_EQ(one(c.tile), rect);
    EXPECT_EQ(one(c.second_note), g.second_note);
    EXPECT_EQ(one(c.first_note), g.first_note);
    // The three staff lines run together as one shape from the first to the last (drawn half a point in).
    const kavri::Rect staff = one(c.staff);
    EXPECT_NEAR(staff.left, 115.5f, 0.01f);
    EXPECT_NEAR(staff.right, 485.5f, 0.01f);
    // 1.75 is half the staff width of 3.5, so the shape reaches from 78.75 to 126.25.
    EXPECT_NEAR(staff.top, 80.5f - 1.75f, 0.01f);
    EXPECT_NEAR(staff.bottom, 124.5f + 1.75f, 0.01f);
    EXPECT_FALSE(testing::shapes_of(shapes, c.curve).empty());
}

TEST(AppMark, NothingForAnEmptyOrNonFiniteRectangle) {
    kavri::testing::HeadlessContext context{200.0f, 200.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero width, a NaN edge, and a right edge left of the left one.
    for (const kavri::Rect& r : {kavri::Rect{10.0f, 10.0f, 10.0f, 40.0f}, kavri::Rect{nan, 0.0f, 20.0f, 20.0f},
                                 kavri::Rect{40.0f, 40.0f, 20.0f, 20.0f}}) {
        context.frame([&] { paint_app_mark(kavri::testing::frame_painter(), r, kavri::dark_palette_base()); });
        // No vertices of any colour, so not even the tile or its outline may be drawn.
        EXPECT_TRUE(context.drawn().vertices.empty());
    }
}

}  // namespace
}  // namespace kavri_pitch
