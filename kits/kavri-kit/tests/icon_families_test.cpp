/*
 * Compares the drawn shapes of two icon families with hand-written geometry tables, and checks how
 * icons are fitted into a rectangle. The helpers at the top build expected shapes in the units of
 * a 20 by 20 icon grid; record() draws an icon in a headless ImGui frame while the canvas logs its
 * primitives in the same units. The main test matches log and table shape by shape, so drawing
 * order counts. Other tests compare the vertices that reach the draw list, covering the dispatch
 * through draw_icon, ids outside both families, empty rectangles and wide ones.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "kavri/icons.hpp"
#include "kavri/testing/headless_context.hpp"

namespace {

using kavri::IconCanvas;
using kavri::IconId;
using kavri::IconShape;
using kavri::IconShapeKind;
using kavri::Point;
using kavri::Rect;
using Kind = kavri::IconShapeKind;

constexpr kavri::Color kOpaque = kavri::Color::rgb(0xFFFFFF);

// One primitive as the geometry tables give it: its kind, first and last
// point, corner radius (stroke width, circle radius) and number of points.
struct Shape {
    Kind kind;
    Point first;
    Point last;
    float size;
    // Separates shapes whose ends agree but whose outlines differ; points between the first and
    // the last are not compared.
    std::size_t count;
};

// The default width equals the canvas's normal stroke in grid units; only icons with heavier
// strokes, such as the bars of 180, pass their own.
Shape line(float x1, float y1, float x2, float y2, float width = 1.42f) {
    return {Kind::RoundLine, {x1, y1}, {x2, y2}, width, 2};
}
// Only the two ends and the number of points are given: an arrow head with count 3 has its tip
// between `first` and `last`, and the tip itself is not checked.
Shape open(std::size_t count, Point first, Point last, float radius = 0.38f) {
    return {Kind::OpenPolyline, first, last, radius, count};
}
// `last` is the final listed point, which need not repeat the first: icon 29 runs from (13.4, 6.6)
// to (8.7, 8.7), and the closing edge follows from the kind.
Shape closed(std::size_t count, Point first, Point last, float radius = 0.45f) {
    return {Kind::ClosedPolyline, first, last, radius, count};
}
// A circle is logged with its centre as the single point, so first and last are the same and the
// radius goes into `size`.
Shape ring(float x, float y, float r) { return {Kind::Ring, {x, y}, {x, y}, r, 1}; }
Shape disc(float x, float y, float r) { return {Kind::Dot, {x, y}, {x, y}, r, 1}; }
// Rectangles are logged as two points, the top left and the bottom right corner, with the corner
// radius as `size`.
Shape rect_in(float x0, float y0, float x1, float y1, float r) { return {Kind::RectInside, {x0, y0}, {x1, y1}, r, 2}; }
Shape rect_on(float x0, float y0, float x1, float y1, float r) { return {Kind::RectCentred, {x0, y0}, {x1, y1}, r, 2}; }
// An arc of `segments` segments on a circle of radius r.
Shape arc(int segments, Point first, Point last, float r) {
    // n segments join n + 1 points, so the gauge arc of icon 183 with 16 segments has 17.
    return {Kind::Arc, first, last, r, static_cast<std::size_t>(segments) + 1};
}
// Starts at the rightmost point and comes back to it: 19 points for 18 segments. With centre (7.4,
// 11) both ends are at (11.8, 11). `size` holds the horizontal radius; the vertical one is not
// checked.
Shape ellipse(float cx, float cy) { return {Kind::Ellipse, {cx + 4.4f, cy}, {cx + 4.4f, cy}, 4.4f, 19}; }
// Half an ellipse from the right end to the left, 10 points for 9 segments. With centre (7.4,
// 13.3) it runs from (11.8, 13.3) to (3, 13.3), in line with the side strokes of the coin stack at
// x = 3 and 11.8.
Shape rim(float cx, float cy) { return {Kind::Arc, {cx + 4.4f, cy}, {cx - 4.4f, cy}, 4.4f, 10}; }

struct Case {
    IconId id;
    // In the order in which the icon draws them, since the comparison goes index by index.
    std::vector<Shape> shapes;
};

// Goes down each column before moving right: xs {7.6, 12.4} with ys {5, 10, 15} gives three dots
// at x = 7.6 and then three at 12.4. The order has to match the order of drawing.
std::vector<Shape> dots(std::vector<float> xs, std::vector<float> ys, float r) {
    std::vector<Shape> out;
    for (const float x : xs) {
        for (const float y : ys) out.push_back(disc(x, y, r));
    }
    return out;
}

// Entries are listed by ascending id, 0 to 29 and then 177 to 194; the coverage test compares the
// ids in exactly this order. Coordinates are grid units with y growing downwards, and do not
// depend on the size at which the icon is drawn.
std::vector<Case> family_tables() {
    return {
        {0, {open(3, {3, 9.2f}, {17, 9.2f}), open(8, {5, 8}, {15, 8})}},
        {1, {ring(8.6f, 8.6f, 5.1f), line(12.3f, 12.3f, 17, 17)}},
        {2, {open(3, {12.2f, 5}, {12.2f, 15})}},
        {3, {open(3, {7.8f, 5}, {7.8f, 15})}},
        {4, {open(3, {5, 12.2f}, {15, 12.2f})}},
        {5, {open(3, {5, 7.8f}, {15, 7.8f})}},
        {6, {open(3, {10.6f, 5.2f}, {10.6f, 14.8f}), open(3, {14.8f, 5.2f}, {14.8f, 14.8f})}},
        {7, {open(3, {5.2f, 5.2f}, {5.2f, 14.8f}), open(3, {9.4f, 5.2f}, {9.4f, 14.8f})}},
        {8, {open(3, {6.5f, 7.6f}, {13.5f, 7.6f}), open(3, {6.5f, 12.4f}, {13.5f, 12.4f})}},
        {9, {line(16.5f, 10, 3.8f, 10), open(3, {8.6f, 5.2f}, {8.6f, 14.8f})}},
        {10, {line(3.5f, 10, 16.2f, 10), open(3, {11.4f, 5.2f}, {11.4f, 14.8f})}},
        {11, {line(10, 16.5f, 10, 3.8f), open(3, {5.2f, 8.6f}, {14.8f, 8.6f})}},
        {12, {line(10, 3.5f, 10, 16.2f), open(3, {5.2f, 11.4f}, {14.8f, 11.4f})}},
        {13, {line(4.8f, 15.2f, 15.2f, 4.8f), open(3, {8.2f, 4.8f}, {15.2f, 11.8f})}},
        {14, {line(15.2f, 4.8f, 4.8f, 15.2f), open(3, {11.8f, 15.2f}, {4.8f, 8.2f})}},
        {15, {open(3, {4.5f, 4}, {15.8f, 11.5f}), open(3, {12, 7.8f}, {12, 15.2f})}},
        {16, {open(3, {15.5f, 16}, {4.2f, 8.5f}), open(3, {8, 4.8f}, {8, 12.2f})}},
        {17, {open(5, {9.2f, 4.6f}, {15.4f, 10.8f}, 1.6f), open(3, {11.8f, 3.4f}, {16.6f, 8.2f}),
              line(9.6f, 10.4f, 16.4f, 3.6f)}},
        {18, dots({5, 10, 15}, {10}, 1.25f)},
        {19, dots({10}, {5, 10, 15}, 1.25f)},
        {20, {line(3, 10, 17, 10), line(10, 3, 10, 17), open(3, {5.2f, 7.8f}, {5.2f, 12.2f}),
              open(3, {14.8f, 7.8f}, {14.8f, 12.2f}), open(3, {7.8f, 5.2f}, {12.2f, 5.2f}),
              open(3, {7.8f, 14.8f}, {12.2f, 14.8f})}},
        {21, dots({7.6f, 12.4f}, {5, 10, 15}, 1.05f)},
        {22, dots({5, 10, 15}, {7.6f, 12.4f}, 1.05f)},
        {23, {open(3, {12.2f, 3.5f}, {16.5f, 7.8f}), line(11.5f, 8.5f, 16.5f, 3.5f), open(3, {7.8f, 16.5f}, {3.5f, 12.2f}),
              line(8.5f, 11.5f, 3.5f, 16.5f)}},
        {24, {open(3, {12.2f, 3.6f}, {16.4f, 7.8f}), line(16.8f, 3.2f, 12.2f, 7.8f), open(3, {7.8f, 16.4f}, {3.6f, 12.2f}),
              line(3.2f, 16.8f, 7.8f, 12.2f)}},
        {25, {open(3, {3.2f, 7.2f}, {7.2f, 3.2f}), open(3, {12.8f, 3.2f}, {16.8f, 7.2f}),
              open(3, {16.8f, 12.8f}, {12.8f, 16.8f}), open(3, {7.2f, 16.8f}, {3.2f, 12.8f})}},
        {26, {rect_in(3.2f, 6.6f, 13.4f, 16.8f, 1.5f), open(5, {6.6f, 6.6f}, {13.4f, 13.4f})}},
        {27, {open(4, {11, 3.5f}, {11, 16.5f}), line(3.2f, 10, 12.5f, 10), open(3, {9.2f, 6.6f}, {9.2f, 13.4f})}},
        {28, {open(4, {9.2f, 3.5f}, {9.2f, 16.5f}), line(7.6f, 10, 16.8f, 10), open(3, {13.4f, 6.6f}, {13.4f, 13.4f})}},
        {29, {ring(10, 10, 7.2f), closed(4, {13.4f, 6.6f}, {8.7f, 8.7f})}},

        {177, {open(6, {2.5f, 10}, {17.5f, 10})}},
        {178, {open(4, {2.8f, 14.4f}, {17, 6.2f}), open(3, {12.6f, 6.2f}, {17, 10.6f})}},
        {179, {open(4, {2.8f, 5.6f}, {17, 13.8f}), open(3, {12.6f, 13.8f}, {17, 9.4f})}},
        {180, {open(3, {3.2f, 3.4f}, {16.8f, 16.6f}), line(7, 14, 7, 10.2f, 1.95f), line(10.8f, 14, 10.8f, 5.4f, 1.95f),
               line(14.6f, 14, 14.6f, 8, 1.95f)}},
        {181, {open(3, {3.4f, 3.4f}, {16.8f, 16.6f}), open(4, {5.8f, 13.2f}, {16, 5.4f})}},
        // The pie's arc ends at 3π/2, straight above its centre; the slice's at 0.
        {182, {closed(19, {8.8f, 5.4f}, {8.8f, 5.4f}), closed(10, {11.6f, 8.4f}, {17.2f, 8.4f})}},
        {183, {arc(16, {3.2f, 13.2f}, {16.8f, 13.2f}, 6.8f), disc(10, 13.2f, 1.3f), line(10, 13.2f, 14.2f, 8.2f),
               line(4.8f, 13.2f, 6, 13.2f), line(10, 6.4f, 10, 7.6f), line(14, 13.2f, 15.2f, 13.2f)}},
        {184, {line(15.4f, 4.6f, 4.6f, 15.4f), ring(6.2f, 6.2f, 2), ring(13.8f, 13.8f, 2)}},
        {185, {line(10, 2.6f, 10, 17.4f), line(13.2f, 4.9f, 9.4f, 4.9f), arc(10, {9.4f, 9.9f}, {9.4f, 4.9f}, 2.5f),
               line(9.4f, 9.9f, 10.6f, 9.9f), arc(10, {10.6f, 9.9f}, {10.6f, 15.1f}, 2.6f),
               line(6.6f, 15.1f, 10.6f, 15.1f)}},
        {186, {ellipse(7.4f, 11), line(3, 11, 3, 15.6f), line(11.8f, 11, 11.8f, 15.6f), rim(7.4f, 13.3f), rim(7.4f, 15.6f),
               ellipse(12.6f, 5), line(8.2f, 5, 8.2f, 8.2f), line(17, 5, 17, 11.8f), rim(12.6f, 7.3f), rim(12.6f, 9.6f),
               rim(12.6f, 11.8f)}},
        {187, {rect_in(2.4f, 4.4f, 17.6f, 15.6f, 2), line(2.4f, 8.2f, 17.6f, 8.2f), line(5.2f, 12.4f, 9, 12.4f),
               line(12.8f, 12.4f, 14.8f, 12.4f)}},
        {188, {closed(9, {4.4f, 3}, {4.4f, 16.8f}), line(7, 6.8f, 13, 6.8f), line(7, 9.8f, 13, 9.8f),
               line(7, 12.6f, 10.6f, 12.6f)}},
        {189, {rect_in(2.8f, 5.4f, 17, 16.2f, 2), open(3, {4.2f, 5.4f}, {15.2f, 5.4f}),
               rect_on(12.4f, 9.4f, 17, 12.4f, 1), disc(14.2f, 10.9f, 0.75f)}},
        {190, [] {
             std::vector<Shape> s = {rect_in(4.2f, 2.8f, 15.8f, 17.2f, 2), rect_on(6.4f, 5, 13.6f, 8, 0.6f)};
             // These dots are drawn row by row, whereas dots() goes column by column, so the list
             // is built here by hand.
             for (const float y : {10.8f, 14.0f}) {
                 for (const float x : {7.2f, 10.0f, 12.8f}) s.push_back(disc(x, y, 0.85f));
             }
             return s;
         }()},
        {191, {line(10, 3.2f, 10, 16.8f), line(6.4f, 16.8f, 13.6f, 16.8f), line(4.2f, 6, 15.8f, 6),
               closed(3, {2.6f, 11.4f}, {7.4f, 11.4f}), arc(8, {7.4f, 11.4f}, {2.6f, 11.4f}, 2.4f),
               closed(3, {12.6f, 11.4f}, {17.4f, 11.4f}), arc(8, {17.4f, 11.4f}, {12.6f, 11.4f}, 2.4f)}},
        {192, {rect_in(2.6f, 6.4f, 17.4f, 16.4f, 2), open(4, {7.2f, 6.4f}, {12.8f, 6.4f}), line(2.6f, 10.8f, 17.4f, 10.8f),
               disc(10, 10.8f, 1)}},
        {193, {closed(6, {10, 2.6f}, {3.6f, 6.2f}), open(3, {3.6f, 6.2f}, {16.4f, 6.2f}), line(10, 9.8f, 10, 17.4f),
               line(6.8f, 4.4f, 13.2f, 8)}},
        {194, {closed(4, {4.4f, 6.6f}, {3.6f, 16.8f}), arc(10, {7.2f, 6.6f}, {12.8f, 6.6f}, 2.8f)}},
    };
}

// Runs `draw` on a 40-point canvas at (100, 100) in a headless frame with a
// shape log; returns what it recorded, whether it answered true and whether
// anything reached the draw list.
struct Recorded {
    // Filled by the canvas while drawing, in grid units and not in pixels.
    std::vector<IconShape> shapes;
    // The return value of the draw function: whether the family knows the id.
    bool answered = false;
    // Kept apart from the log, so a shape that is logged but never reaches the draw list is
    // noticed.
    bool drew = false;
};

template <class Draw>
Recorded record(Draw&& draw, const Rect& rect = {100, 100, 140, 140}) {
    // Built at the first call and kept for later ones. As this is a template, each type of `draw`
    // gets a context of its own.
    static kavri::testing::HeadlessContext headless;
    Recorded out;
    headless.frame([&] {
        const kavri::Painter painter = kavri::testing::frame_painter();
        IconCanvas canvas = kavri::fit_icon_grid(painter, rect, kOpaque);
        // The log belongs to `out`, which outlives the frame; the canvas holding the pointer ends
        // with the callback.
        canvas.shapes = &out.shapes;
        out.answered = draw(canvas);
    });
    // Read after the frame has ended, when its draw data is complete.
    out.drew = !headless.drawn().vertices.empty();
    return out;
}

void expect_point(Point actual, Point expected, const char* what) {
    // Table coordinates are written to 0.1 units; float trigonometry keeps within 1e-5.
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    // The tolerance is a thousandth of the 0.1 step of the table, so a coordinate that is off by
    // one step cannot pass.
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

// The canvas is 40 pixels wide, two pixels per grid unit, yet the log is compared with the table
// directly because it is kept in units.
TEST(IconFamilies, EveryIdDrawsTheTableGeometry) {
    for (const Case& c : family_tables()) {
        SCOPED_TRACE(testing::Message() << "icon " << int{c.id});
        // Ids up to 29 belong to family b and those from 177 on to family a; the table holds no
        // others.
        const auto family = c.id <= 29 ? &kavri::draw_icon_family_b : &kavri::draw_icon_family_a;
        const Recorded r = record([&](const IconCanvas& canvas) { return family(c.id, canvas); });
        EXPECT_TRUE(r.answered);
        EXPECT_TRUE(r.drew);
        // Has to stop the test, since the loop below uses the same index for both lists.
        ASSERT_EQ(r.shapes.size(), c.shapes.size());
        for (std::size_t i = 0; i < c.shapes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "shape " << i);
            const Shape& want = c.shapes[i];
            const IconShape& got = r.shapes[i];
            EXPECT_EQ(got.kind, want.kind);
            // Also stops the test on a mismatch: front() and back() must not be called on an empty
            // point list.
            ASSERT_EQ(got.points.size(), want.count);
            expect_point(got.points.front(), want.first, "first point");
            expect_point(got.points.back(), want.last, "last point");
            EXPECT_NEAR(got.size, want.size, 1e-4f);
        }
    }
}

TEST(IconFamilies, TheTablesCoverBothRangesAndDrawIconReachesThem) {
    std::vector<int> ids;
    for (const Case& c : family_tables()) ids.push_back(c.id);
    std::vector<int> expected;
    for (int id = 0; id <= 29; ++id) expected.push_back(id);
    for (int id = 177; id <= 194; ++id) expected.push_back(id);
    // Checks for gaps, duplicates and order at once: 30 ids in the first range and 18 in the
    // second.
    EXPECT_EQ(ids, expected);

    // draw_icon hands these ids to the two families: the same mesh either way.
    static kavri::testing::HeadlessContext headless;
    for (const int id : expected) {
        SCOPED_TRACE(id);
        const auto icon = static_cast<IconId>(id);
        headless.frame([&] { kavri::draw_icon(icon, kavri::testing::frame_painter(), {100, 100, 140, 140}, kOpaque); });
        // Saved as a number right away, because the next frame replaces the drawn data.
        const auto through_draw_icon = headless.drawn().vertices.size();
        headless.frame([&] {
            const kavri::Painter painter = kavri::testing::frame_painter();
            const IconCanvas canvas = kavri::fit_icon_grid(painter, {100, 100, 140, 140}, kOpaque);
            (id <= 29 ? kavri::draw_icon_family_b : kavri::draw_icon_family_a)(icon, canvas);
        });
        // Without this, two empty frames would count as equal below.
        EXPECT_GT(through_draw_icon, 0u);
        // Only the number of vertices is compared; the shapes themselves are covered by the table
        // test.
        EXPECT_EQ(through_draw_icon, headless.drawn().vertices.size());
    }
}

TEST(IconFamilies, OtherIdsAnswerFalseAndDrawNothing) {
    for (int id = 0; id <= 255; ++id) {
        // Ids of either family are left out for both, which leaves 208 ids that neither may
        // answer.
        if (id <= 29 || (id >= 177 && id <= 194)) continue;
        SCOPED_TRACE(id);
        const auto icon = static_cast<IconId>(id);
        for (const auto family : {&kavri::draw_icon_family_a, &kavri::draw_icon_family_b}) {
            const Recorded r = record([&](const IconCanvas& canvas) { return family(icon, canvas); });
            EXPECT_FALSE(r.answered);
            EXPECT_FALSE(r.drew);
            // Nothing may be logged either: a family has to turn down an unknown id before its
            // first shape.
            EXPECT_TRUE(r.shapes.empty());
        }
    }
}

TEST(IconFamilies, AnEmptyRectangleDrawsNothing) {
    static kavri::testing::HeadlessContext headless;
    // Two ids from each family, with polylines, arcs, closed shapes and plain lines among them.
    for (const IconId id : {IconId{0}, IconId{17}, IconId{182}, IconId{194}}) {
        SCOPED_TRACE(int{id});
        // Left and right are both 50, so the width is zero while the height is still 40.
        headless.frame([&] { kavri::draw_icon(id, kavri::testing::frame_painter(), {50, 50, 50, 90}, kOpaque); });
        EXPECT_TRUE(headless.drawn().vertices.empty());
    }
}

TEST(IconFamilies, AWideRectangleDrawsInItsCentredSquareAtOneUnitPerPixel) {
    // 40 wide and 20 high: the largest square has a side of 20 and leaves 10 free on the left and
    // right. That puts the origin at (110, 100), and 20 pixels over 20 units make one pixel per
    // unit.
    const Rect wide{100, 100, 140, 120};
    // Frame corners span 3.2..16.8 units; round caps add half the 1.42-px stroke.
    Rect bounds{1e9f, 1e9f, -1e9f, -1e9f};
    // The first pass checks the fitted grid from within the callback, the only place where the
    // canvas exists; the second pass below measures the resulting mesh.
    const Recorded r = record(
        [&](const IconCanvas& canvas) {
            EXPECT_FLOAT_EQ(canvas.origin_x, 110.0f);
            EXPECT_FLOAT_EQ(canvas.origin_y, 100.0f);
            EXPECT_FLOAT_EQ(canvas.unit, 1.0f);
            EXPECT_FLOAT_EQ(canvas.stroke_width, 1.42f);
            return kavri::draw_icon_family_b(25, canvas);
        },
        wide);
    ASSERT_TRUE(r.drew);
    static kavri::testing::HeadlessContext headless;
    headless.frame([&] {
        // Anti-aliasing adds a fringe of vertices outside the real outline, which would widen the
        // measured bounds. The flags must be cleared before drawing, as ImGui reads them while it
        // adds each primitive.
        ImGui::GetWindowDrawList()->Flags &= ~(ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                                               ImDrawListFlags_AntiAliasedFill);
        kavri::draw_icon(25, kavri::testing::frame_painter(), wide, kOpaque);
    });
    // Takes the outermost vertices of the whole mesh. Icon 25 consists of four corner brackets, so
    // each side of the frame is reached.
    for (const auto& v : headless.drawn().vertices) {
        bounds.left = std::min(bounds.left, v.position.x);
        bounds.right = std::max(bounds.right, v.position.x);
        bounds.top = std::min(bounds.top, v.position.y);
        bounds.bottom = std::max(bounds.bottom, v.position.y);
    }
    // Tolerance: ImGui's polyline end points and the cap discs' 12-sided outlines.
    EXPECT_NEAR(bounds.left, 110.0f + 3.2f - 0.71f, 0.05f);
    // In numbers, the sides are expected at x = 112.49 and 127.51 and at y = 102.49 and 117.51.
    EXPECT_NEAR(bounds.right, 110.0f + 16.8f + 0.71f, 0.05f);
    EXPECT_NEAR(bounds.top, 100.0f + 3.2f - 0.71f, 0.05f);
    EXPECT_NEAR(bounds.bottom, 100.0f + 16.8f + 0.71f, 0.05f);
}

}  // namespace
