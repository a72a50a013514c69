/*
 * Renders icons into a headless ImGui frame and measures the vertices that come out, so no window
 * or reference picture is needed. The drawing tests go through painted(), which runs one frame and
 * returns its mesh; icon_mesh() narrows that to a single icon, and bounds_of() reduces a mesh to a
 * box that is compared with coordinates worked out by hand. Those coordinates come from a 20-unit
 * grid fitted into the icon's rect. Corner rounding and two badge helpers are checked as plain
 * functions, without a frame.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kavri/icons.hpp"
#include "kavri/testing/headless_context.hpp"
#include "primitives/icons/icon_plaques.hpp"

namespace {

using kavri::Color;
using kavri::IconId;
using kavri::Point;
using kavri::Rect;
using kavri::testing::DrawnMesh;

constexpr Color kOpaque = Color::rgb(0xFFFFFF);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What `paint` drew in one headless frame, with or without ImGui's anti-aliasing.
template <class Paint>
DrawnMesh painted(Paint&& paint, bool antialiased = false) {
    // The context is static and so kept between calls. As this is a template, each lambda type
    // passed in gets a context of its own; the calls made through icon_mesh() share one lambda
    // type and therefore one context.
    static kavri::testing::HeadlessContext headless;
    headless.frame([&] {
        if (!antialiased) {
            // ImGui resets a draw list's flags when a frame starts, so they are cleared inside the
            // frame and before paint adds geometry. Without the soft fringe the vertices lie on
            // the shape's own edge, which the tolerances of 0.05 px below depend on.
            ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines |
                                                   ImDrawListFlags_AntiAliasedLinesUseTex |
                                                   ImDrawListFlags_AntiAliasedFill);
        }
        paint(kavri::testing::frame_painter());
    });
    return headless.drawn();
}

DrawnMesh icon_mesh(IconId id, const Rect& rect, Color color = kOpaque, bool antialiased = false) {
    return painted([&](const kavri::Painter& p) { kavri::draw_icon(id, p, rect, color); }, antialiased);
}

Rect bounds_of(const DrawnMesh& mesh) {
    // Starts inside out so that the first vertex sets all four sides. A mesh without vertices
    // returns this inverted box unchanged.
    Rect b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& v : mesh.vertices) {
        b.left = std::min(b.left, v.position.x);
        b.right = std::max(b.right, v.position.x);
        b.top = std::min(b.top, v.position.y);
        b.bottom = std::max(b.bottom, v.position.y);
    }
    return b;
}

TEST(DrawIcon, EveryIconStaysInsideItsSquare) {
    const Rect square{200.0f, 100.0f, 240.0f, 140.0f};
    // ImGui's anti-aliased edges add a fringe of one pixel outside the shape.
    const Rect allowed = square.expanded(1.0f);
    // Ids 0 to 229 are the ones that draw; the next test starts at 230. Anti-aliasing is on, so
    // the fringe counts and the box may reach 199..241 by 99..141.
    for (int id = 0; id < 230; ++id) {
        SCOPED_TRACE(testing::Message() << "icon " << id);
        const DrawnMesh mesh = icon_mesh(static_cast<IconId>(id), square, kOpaque, true);
        // An empty mesh has to stop the test here: its inverted bounds (left 1e9, right -1e9)
        // would pass all four edge checks below.
        ASSERT_FALSE(mesh.vertices.empty());
        const Rect b = bounds_of(mesh);
        EXPECT_GE(b.left, allowed.left);
        EXPECT_GE(b.top, allowed.top);
        EXPECT_LE(b.right, allowed.right);
        EXPECT_LE(b.bottom, allowed.bottom);
        // Every icon spans most of its square one way or the other.
        EXPECT_GT(std::max(b.width(), b.height()), 20.0f);
    }
}

TEST(DrawIcon, NothingForIdsPastTheSetOrUnusableRects) {
    // The int counter can step to 256 and end the loop, which an 8-bit one could not.
    for (int id = 230; id <= 255; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(icon_mesh(static_cast<IconId>(id), {0, 0, 40, 40}).vertices.empty());
    }
    struct Case {
        const char* name;
        Rect rect;
    };
    // NaN compares false with everything, so a check such as width <= 0 would let it through, and
    // an infinite width is positive; both need a finite check besides the one for order.
    const Case cases[] = {
        {"empty", {10, 10, 10, 30}},        {"inverted", {30, 30, 10, 10}}, {"NaN width", {0, 0, kNaN, 20}},
        {"NaN height", {0, 0, 20, kNaN}}, {"infinite", {0, 0, INFINITY, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(icon_mesh(131, c.rect).vertices.empty());
    }
}

TEST(FitIconGrid, CentredSquareOfTheSmallerSide) {
    // The painter is handed out inside a frame, so the checks run there and the returned mesh is
    // ignored.
    const DrawnMesh unused = painted([](const kavri::Painter& p) {
        // The rect is 24 wide and 16 high, so the square's side is 16. Origin x is 10 + (24 - 16)
        // / 2 = 14, y stays 20, the unit is 16 / 20 = 0.8, and a stroke of 1.42 units is 1.136 px.
        const kavri::IconCanvas c = kavri::fit_icon_grid(p, {10, 20, 34, 36}, kOpaque);
        // ASSERT returns from the lambda, not from the test; it skips the checks below when the
        // canvas is unusable.
        ASSERT_NE(c.painter, nullptr);
        EXPECT_FLOAT_EQ(c.origin_x, 14.0f);
        EXPECT_FLOAT_EQ(c.origin_y, 20.0f);
        EXPECT_FLOAT_EQ(c.unit, 0.8f);
        EXPECT_FLOAT_EQ(c.stroke_width, 1.136f);
        // A rect without width yields a null painter, the mark of a canvas that cannot be drawn
        // on.
        EXPECT_EQ(kavri::fit_icon_grid(p, {0, 0, 0, 20}, kOpaque).painter, nullptr);
    });
}

TEST(DrawIcon, IconsWithGivenGeometryMatchTheirPoints) {
    // Side 40 at (100, 100): unit 2, stroke 2.84 px.
    const Rect square{100, 100, 140, 140};
    struct Case {
        const char* name;
        IconId id;
        Rect bounds;
        float tolerance;
    };
    // Expected bounds are 100 + 2 x the grid coordinate. The ring's left is 10 - 7.2 - 0.71 = 2.09
    // units, so 104.18 px; the plus starts at 4 units, 108 px, less the cap radius 1.42, so 106.58
    // px.
    const Case cases[] = {
        // Filled square (5, 5)-(15, 15).
        {"stop", 106, {110, 110, 130, 130}, 0.05f},
        // Pause bars span x 5.5..14.5 and y 4.5..15.5.
        {"pause", 105, {111, 109, 129, 131}, 0.05f},
        // Ring of radius 7.2 plus half the stroke on every side; ImGui strokes
        // a circle as straight quads, whose outer corners fall up to 0.6 px inside.
        {"record", 107, {104.18f, 104.18f, 135.82f, 135.82f}, 0.6f},
        {"information", 132, {104.18f, 104.18f, 135.82f, 135.82f}, 0.6f},
        // Capsules of radius 1.42 px around (10, 4)..(10, 16) and (4, 10)..(16, 10).
        {"plus", 74, {106.58f, 106.58f, 133.42f, 133.42f}, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect b = bounds_of(icon_mesh(c.id, square));
        EXPECT_NEAR(b.left, c.bounds.left, c.tolerance);
        EXPECT_NEAR(b.top, c.bounds.top, c.tolerance);
        EXPECT_NEAR(b.right, c.bounds.right, c.tolerance);
        EXPECT_NEAR(b.bottom, c.bounds.bottom, c.tolerance);
    }
    // The play triangle keeps to (6, 3.9)..(16.2, 16.1); its rounded corners
    // touch the straight left edge and pull in the right tip.
    const Rect play = bounds_of(icon_mesh(104, square));
    EXPECT_NEAR(play.left, 112.0f, 0.01f);
    // Unrounded, the tip would be at 100 + 2 x 16.2 = 132.4 px. Rounding has to pull it in, but by
    // less than 2.4 px.
    EXPECT_LT(play.right, 132.4f);
    EXPECT_GT(play.right, 130.0f);
}

TEST(DrawIcon, OpaqueStrokesHaveRoundCapsAndTranslucentOnesNone) {
    const Rect square{100, 100, 140, 140};
    // The check starts at (4, 10.2), 108 px on screen; its stroke leaves at 45°.
    const Rect opaque = bounds_of(icon_mesh(131, square, kOpaque));
    // Alpha 128 selects the stroke without caps. A cap laid over a translucent line would blend
    // twice where the two overlap.
    const Rect translucent = bounds_of(icon_mesh(131, square, Color{100, 100, 100, 128}));
    EXPECT_NEAR(opaque.left, 108.0f - 1.42f, 0.05f);
    // With a flat end the leftmost point is a corner of the stroke, half its width away at right
    // angles to the 45° line: 1.42 x 0.707 = 1.0 px left of 108 instead of 1.42 px.
    EXPECT_NEAR(translucent.left, 108.0f - 1.42f * std::sqrt(0.5f), 0.05f);
}

TEST(IconPrimitives, DotsKeepAVisibleRadiusAndRoundLinesMeetInADot) {
    struct Case {
        const char* name;
        float side;
        bool line;  // a round line with coinciding ends instead of a dot
        // For a round line this holds the stroke width, not a radius.
        float radius;
        float expected;
    };
    // A 10-px icon has unit 0.5, so its dot would be 0.45 px and is raised to 0.75; at 40 px it is
    // 0.9 x 2 = 1.8. The wide line is 1.42 x 2 = 2.84 px across, radius 1.42, while 0.2 x 0.5 / 2
    // = 0.05 px is raised to 0.45.
    const Case cases[] = {
        {"dot of 0.9 in a 10-px icon", 10.0f, false, 0.9f, 0.75f},
        {"dot of 0.9 in a 40-px icon", 40.0f, false, 0.9f, 1.8f},
        {"round line of width 1.42, 40 px", 40.0f, true, 1.42f, 1.42f},
        {"round line of width 0.2, 10 px", 10.0f, true, 0.2f, 0.45f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect b = bounds_of(painted([&](const kavri::Painter& p) {
            const kavri::IconCanvas canvas = kavri::fit_icon_grid(p, {0, 0, c.side, c.side}, kOpaque);
            if (c.line) {
                kavri::icon_round_line(canvas, 10, 10, 10, 10, c.radius);
            } else {
                kavri::icon_dot(canvas, 10, 10, c.radius);
            }
        }));
        EXPECT_NEAR(b.width() / 2.0f, c.expected, 0.02f);
    }
}

TEST(RoundPolylineCorners, SharpStraightAndLimitedCorners) {
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool closed;
        float radius;
        std::size_t expected_count;
    };
    // A rounded corner becomes six points, a sharp one keeps its single point, and the ends of an
    // open line stay. One right angle therefore gives 2 + 6 = 8 points and the closed square 4 x 6
    // = 24.
    const Case cases[] = {
        {"two points stay", {{0, 0}, {5, 0}}, false, 1.0f, 2},
        {"radius 0.02 keeps the corner", {{0, 0}, {5, 0}, {5, 5}}, false, 0.02f, 3},
        {"nearly straight stays sharp", {{0, 0}, {5, 0.1f}, {10, 0}}, false, 1.0f, 3},
        {"folded back stays sharp", {{0, 0}, {5, 0}, {0, 0.1f}}, false, 1.0f, 3},
        {"right angle gets six points", {{0, 0}, {5, 0}, {5, 5}}, false, 1.0f, 8},
        {"closed square rounds all four", {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true, 1.0f, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::round_polyline_corners(c.points, c.closed, c.radius).size(), c.expected_count);
    }

    // A right angle with radius 1: the arc runs from 1 before the corner to 1 after it.
    const std::vector<Point> corner{{0, 0}, {5, 0}, {5, 5}};
    const std::vector<Point> rounded = kavri::round_polyline_corners(corner, false, 1.0f);
    EXPECT_NEAR(rounded[1].x, 4.0f, 1e-4f);
    EXPECT_NEAR(rounded[1].y, 0.0f, 1e-4f);
    EXPECT_NEAR(rounded[6].x, 5.0f, 1e-4f);
    EXPECT_NEAR(rounded[6].y, 1.0f, 1e-4f);
    // Indices 0 and 7 are the untouched ends; 1 to 6 are the arc, each at distance 1 from its
    // centre (4, 1).
    for (std::size_t i = 1; i <= 6; ++i) {
        EXPECT_NEAR(std::hypot(rounded[i].x - 4.0f, rounded[i].y - 1.0f), 1.0f, 1e-4f);
    }

    // A large radius on short edges: the tangent distance is 0.45 of the shorter edge.
    const std::vector<Point> tight{{0, 0}, {1, 0}, {1, 10}};
    // At a right angle the tangent distance equals the radius, and 5 would run past the edge of
    // length 1. It is cut to 0.45, so the arc starts at x = 1 - 0.45 = 0.55. Staying under half an
    // edge leaves room for a corner at its other end.
    const std::vector<Point> limited = kavri::round_polyline_corners(tight, false, 5.0f);
    ASSERT_EQ(limited.size(), 8u);
    EXPECT_NEAR(limited[1].x, 0.55f, 1e-4f);
    EXPECT_NEAR(limited[6].y, 0.45f, 1e-4f);
}

TEST(IconBadge, CornerRadiusAndSpinnerStart) {
    struct Case {
        float side;
        std::uint8_t radius;
    };
    // The radius runs from 8 at 20 px to 16 at 80 px. A NaN side must still give a number, since
    // converting NaN to an integer is undefined.
    for (const Case c : {Case{20, 8}, Case{38, 9}, Case{50, 12}, Case{80, 16}, Case{kNaN, 8}}) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(kavri::detail::badge_corner_radius(c.side), c.radius);
    }
    // The argument is a share of a turn: 0 starts at the top, which is -pi/2 with y pointing down,
    // and a quarter turn brings the start to the right, angle 0.
    EXPECT_NEAR(kavri::detail::badge_spinner_start(0.25f), 0.0f, 1e-6f);
    EXPECT_NEAR(kavri::detail::badge_spinner_start(0.0f), -std::numbers::pi_v<float> / 2.0f, 1e-6f);
}

TEST(IconBadge, PaintsWithinItsSquareAndReturnsIt) {
    Rect badge;
    const DrawnMesh mesh = painted([&](const kavri::Painter&) {
        // The badge places itself at ImGui's cursor, so the cursor is set first and the painter
        // goes unused. From (50, 60) a side of 50 ends at (100, 110).
        ImGui::SetCursorScreenPos({50, 60});
        badge = kavri::paint_icon_badge(kavri::dark_palette_base(), IconId{132}, 50.0f, kavri::Tone::Accent, true,
                                        0.25f);
    });
    EXPECT_EQ(badge, (Rect{50, 60, 100, 110}));
    const Rect b = bounds_of(mesh);
    EXPECT_GE(b.left, 50.0f - 4.0f);
    EXPECT_LE(b.right, 100.0f + 4.0f);
    // The spinner arc (radius 22) pokes out of neither the clip nor the square's grown edge.
    EXPECT_LE(b.bottom, 114.0f);
}

}  // namespace
