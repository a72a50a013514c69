// Sections: coverage of known triangles (a row walker that fails on a pixel
// claimed twice); fixed-point truncation; edge ranges; a per-pixel oracle
// against random triangles; row spans; exact division; the colour plane.

#include "raster/triangle_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "raster/contract.hpp"
#include "raster/raster_triangle.hpp"

namespace raster {
namespace {

// Both stand for coordinates a set-up must refuse; kInf also gives std::nextafter its upward
// direction in the cases just past the limits.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// How often each pixel of a clip-sized grid was claimed; a second claim of
// any pixel fails the test that walks the rows.
struct Coverage {
    // Row stride of claims: pixel (x, y) lives at y * width + x, so two grids compare cell by cell
    // only when built with the same width.
    std::uint32_t width;
    std::uint32_t height;
    std::vector<int> claims;

    // The product is taken in size_t, so a large grid does not wrap in 32 bits. Cells start at
    // zero, which is what lets fill spot a second claim.
    Coverage(std::uint32_t w, std::uint32_t h) : width(w), height(h), claims(std::size_t{w} * h, 0) {}
    int total() const {
        int n = 0;
        for (int c : claims) n += c;
        return n;
    }
    int at(std::int64_t x, std::int64_t y) const { return claims[static_cast<std::size_t>(y * width + x)]; }
};

// Walks the rows of one set-up as a filler does: test values = row values +
// biases, one span per row, then every edge steps down one row.
void fill(const TriangleSetup& s, Coverage& coverage) {
    // Prepared once per triangle, since the divisors come from the x steps, which stay the same
    // from row to row.
    const auto divisions = prepare_row_divisions(s.edges.functions);
    std::array<std::int64_t, 3> values{};
    std::array<std::int64_t, 3> steps{};
    for (int k = 0; k < 3; ++k) {
        values[k] = s.edges.functions[k].value;
        steps[k] = s.edges.functions[k].x_step;
    }
    for (std::int64_t y = s.y0; y < s.y1; ++y) {
        // An edge counts as inside at a test value of 0 or more. The values are integers, so a
        // bias of -1 turns that into value > 0: a centre exactly on a top or left edge has value
        // 0, tests as -1 and stays out, while bias 0 keeps it in. The biases go into a separate
        // array so that they do not add up from row to row.
        const std::array<std::int64_t, 3> tests{values[0] + s.edges.biases[0], values[1] + s.edges.biases[1],
                                                values[2] + s.edges.biases[2]};
        if (const auto span = row_span(steps, tests, s.x1 - s.x0, divisions)) {
            // A row with nothing inside must come back as nullopt, so a span that exists holds at
            // least one pixel. ASSERT returns from fill alone, which is why callers look at
            // HasFatalFailure afterwards.
            ASSERT_LT(span->first, span->end);
            // Span ends are columns relative to x0, and half-open: with x0 = 2, a span of 1 to 4
            // claims pixels 3, 4 and 5.
            for (std::int64_t x = s.x0 + span->first; x < s.x0 + span->end; ++x) {
                int& claim = coverage.claims[static_cast<std::size_t>(y * coverage.width + x)];
                ASSERT_EQ(claim, 0) << "pixel " << x << ", " << y << " claimed twice";
                ++claim;
            }
        }
        // This also runs after the last row, so the values must fit 64 bits one row past the box,
        // not just inside it.
        for (int k = 0; k < 3; ++k) values[k] += s.edges.functions[k].y_step;
    }
}

using Triangle = std::array<Vec2, 3>;

// A shift of 0.5 puts the corners of a whole-pixel triangle on pixel centres, where the tie rule
// decides who owns them.
Triangle shifted(Triangle t, float by) {
    for (Vec2& p : t) p = {p.x + by, p.y + by};
    return t;
}

TEST(TriangleSetup, CoverageOfKnownTriangles) {
    const Triangle right_angle{{{0, 0}, {10, 0}, {0, 10}}};
    // The two halves share the diagonal from (0, 0) to (10, 10), which passes through ten pixel
    // centres. It is a left edge of the upper half and a right edge of the lower one, so the upper
    // half takes 45 pixels, the lower takes 55, and none is taken twice.
    const Triangle square_upper{{{0, 0}, {10, 0}, {10, 10}}};
    const Triangle square_lower{{{0, 0}, {10, 10}, {0, 10}}};
    // Exact in float as a power of two. The next float up lies 2^21 pixels away, so one
    // std::nextafter step is enough to pass 2^52 once scaled.
    const float at_fine_limit = 17592186044416.0f;     // 2^44 pixels: 2^52 at 1/256
    const float at_coarse_limit = 1125899906842624.0f;  // 2^50 pixels: 2^52 at 1/4
    // Each case draws its triangles into one grid, so overlap between them shows as a second
    // claim. The right angle keeps centres with x + y + 1 <= 10, which makes 10 + 9 + ... + 1 =
    // 55. Shifted by 0.5, the centres of column 0 and row 0 fall on the left and top edges and
    // drop out, leaving 9 + 8 + ... + 1 = 45.
    const struct Case {
        const char* name;
        std::vector<Triangle> triangles;
        // Cases that hinge on one scale name that precision alone. The collapsed triangle's
        // largest scaled coordinate is 0.003 * 256 = 0.768, so its vertices all truncate to (0,
        // 0).
        std::vector<Precision> precisions;
        int pixels;
        std::function<bool(int x, int y)> inside;  // null: only the count is known
    } cases[] = {
        {"right angle takes its hypotenuse centres", {right_angle}, {Precision::fine, Precision::coarse}, 55,
         [](int x, int y) { return x + y <= 9; }},
        {"counter-clockwise draws nothing", {{{{0, 0}, {0, 10}, {10, 0}}}}, {Precision::fine, Precision::coarse}, 0,
         nullptr},
        {"centres on the top and left edges stay empty", {shifted(right_angle, 0.5f)},
         {Precision::fine, Precision::coarse}, 45, [](int x, int y) { return x >= 1 && y >= 1 && x + y <= 10; }},
        {"split square fills each pixel once", {square_upper, square_lower}, {Precision::fine, Precision::coarse},
         100, [](int x, int y) { return x < 10 && y < 10; }},
        {"split square through pixel centres fills each pixel once",
         {shifted(square_upper, 0.5f), shifted(square_lower, 0.5f)}, {Precision::fine, Precision::coarse}, 100,
         [](int x, int y) { return x >= 1 && y >= 1 && x <= 10 && y <= 10; }},
        {"all vertices equal", {{{{3, 3}, {3, 3}, {3, 3}}}}, {Precision::fine, Precision::coarse}, 0, nullptr},
        {"collinear", {{{{0, 0}, {5, 5}, {10, 10}}}}, {Precision::fine, Precision::coarse}, 0, nullptr},
        {"collapsed by the truncation", {{{{0.001f, 0}, {0.002f, 0}, {0.003f, 0.002f}}}}, {Precision::fine}, 0,
         nullptr},
        {"NaN coordinate", {{{{0, 0}, {kNaN, 0}, {0, 10}}}}, {Precision::fine, Precision::coarse}, 0, nullptr},
        {"infinite coordinate", {{{{0, 0}, {10, 0}, {0, kInf}}}}, {Precision::fine, Precision::coarse}, 0, nullptr},
        {"larger than the clip fills the clip", {{{{-1e6f, -1e6f}, {1e6f, -1e6f}, {0, 1e6f}}}},
         {Precision::fine, Precision::coarse}, 256, [](int, int) { return true; }},
        // A sliver of one pixel row whose far vertex sits at or past 2^52 scaled.
        {"far vertex at the fine limit", {{{{0, 0}, {at_fine_limit, 0}, {0, 1}}}}, {Precision::fine}, 16,
         [](int, int y) { return y == 0; }},
        {"far vertex past the fine limit", {{{{0, 0}, {std::nextafter(at_fine_limit, kInf), 0}, {0, 1}}}},
         {Precision::fine}, 0, nullptr},
        {"far vertex at the coarse limit", {{{{0, 0}, {at_coarse_limit, 0}, {0, 1}}}}, {Precision::coarse}, 16,
         [](int, int y) { return y == 0; }},
        {"far vertex past the coarse limit", {{{{0, 0}, {std::nextafter(at_coarse_limit, kInf), 0}, {0, 1}}}},
         {Precision::coarse}, 0, nullptr},
    };
    const ClipBox clip{0, 0, 16, 16};
    for (const Case& c : cases) {
        for (const Precision precision : c.precisions) {
            SCOPED_TRACE(testing::Message() << c.name << (precision == Precision::fine ? ", fine" : ", coarse"));
            Coverage coverage(16, 16);
            for (const Triangle& t : c.triangles) {
                // A set-up that gives nothing leaves the grid as it was, so refused, degenerate
                // and counter-clockwise input shows up as a count of 0 rather than as an error.
                if (const auto setup = setup_triangle(t, clip, precision)) fill(*setup, coverage);
                if (testing::Test::HasFatalFailure()) return;
            }
            EXPECT_EQ(coverage.total(), c.pixels);
            if (!c.inside) continue;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) EXPECT_EQ(coverage.at(x, y), c.inside(x, y) ? 1 : 0) << x << ", " << y;
            }
        }
    }
}

TEST(TriangleSetup, VerticesTruncateTowardZero) {
    // Edge 1 runs down the left side at X; at the first pixel centre (h, h)
    // its value is (h - X) x (10 S), which shows where X landed.
    const struct Case {
        float x;
        Precision precision;
        // Truncation and floor part ways below zero: -0.3 * 256 = -76.8 gives -76 where floor
        // would give -77, and -0.3 * 4 = -1.2 gives -1 instead of -2.
        std::int64_t fixed_x;
    } cases[] = {
        {0.3f, Precision::fine, 76},
        {0.3f, Precision::coarse, 1},
        {-0.3f, Precision::fine, -76},
        {-0.3f, Precision::coarse, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << (c.precision == Precision::fine ? " fine" : " coarse"));
        // Indexed by the enumerator's value, so the table's order has to match Precision. half is
        // the centre of pixel 0 in fixed-point units: 128 at scale 256, 2 at scale 4.
        const auto [scale, half, shift] = kPrecisionScales[static_cast<int>(c.precision)];
        const auto setup = setup_triangle({{{c.x, 0}, {10, 0}, {c.x, 10}}}, {0, 0, 16, 16}, c.precision);
        ASSERT_TRUE(setup.has_value());
        EXPECT_EQ(setup->x0, 0);
        // For x = 0.3 this is (128 - 76) * 10 * 256 = 133120 at fine and (2 - 1) * 10 * 4 = 40 at
        // coarse. The y term drops out because both ends of the edge share one X.
        EXPECT_EQ(setup->edges.functions[1].value, (half - c.fixed_x) * 10 * scale);
    }
}

TEST(SetupEdges, ValuesThatWouldLeaveSixtyFourBitsGiveNothing) {
    // A sliver 2^52 units wide and one pixel high at 1/256: its long edges
    // step by 2^60 per row, so a box of 7 rows stays inside 64 bits and one
    // of 8 rows does not.
    const std::array<FixedVertex, 3> sliver{{{0, 0}, {std::int64_t{1} << 52, 0}, {0, 256}}};
    // Here the row step alone is 2^62 * 256 = 2^70, so not even one row can be held.
    const std::array<FixedVertex, 3> far{{{0, 0}, {std::int64_t{1} << 62, 0}, {0, 256}}};
    const struct Case {
        const char* name;
        std::array<FixedVertex, 3> vertices;
        std::int64_t box_height;
        bool fits;
    } cases[] = {
        {"seven rows fit", sliver, 7, true},
        {"eight rows reach past 2^63", sliver, 8, false},
        {"a row step past 64 bits", far, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tightest edge is edge 2, along the top, which starts at 128 * 2^52 = 2^59. Seven
        // steps of 2^60 bring it to 7.5 * 2^60, still below 2^63. The eighth, taken after the last
        // row of an eight-row box, would reach 8.5 * 2^60.
        const auto edges = setup_edges(c.vertices, {128, 128}, 256, 1, c.box_height);
        EXPECT_EQ(edges.has_value(), c.fits);
        if (!edges) continue;
        EXPECT_EQ(edges->functions[0].y_step, -(std::int64_t{1} << 60));
        // Edge 0 runs from vertex 1 to vertex 2, so at (128, 128) it is (128 - 2^52) * -256 + 128
        // * -2^52 = 2^60 - 32768 - 2^59.
        EXPECT_EQ(edges->functions[0].value, (std::int64_t{1} << 59) - 32768);
        EXPECT_EQ(edges->biases, (std::array<std::int8_t, 3>{0, -1, -1}));  // right; left and top
    }
}

// Brute force: every pixel centre tested against the three edges in 128-bit
// integers, with the bottom-right rule, from the vertices truncated alike.
Coverage oracle(const Triangle& t, Precision precision, const ClipBox& clip) {
    // The grid starts at pixel (0, 0), not at the clip's corner, which is the layout fill writes
    // to, so claims can be compared as whole vectors. Cells left of x0 or above y0 stay 0.
    Coverage out(clip.x1, clip.y1);
    const auto [scale, half, shift] = kPrecisionScales[static_cast<int>(precision)];
    std::array<std::int64_t, 3> fx{};
    std::array<std::int64_t, 3> fy{};
    for (int k = 0; k < 3; ++k) {
        // The scale is a power of two, so the product is exact in double and the cast does the
        // only rounding, toward zero.
        fx[k] = static_cast<std::int64_t>(static_cast<double>(t[k].x) * static_cast<double>(scale));
        fy[k] = static_cast<std::int64_t>(static_cast<double>(t[k].y) * static_cast<double>(scale));
    }
    using I = __int128;
    // Twice the signed area, widened before the multiplication. It is positive for clockwise order
    // with y pointing down: (0, 0), (10, 0), (0, 10) gives 100 in square pixels, and swapping two
    // vertices gives -100.
    const I area = I{fx[1] - fx[0]} * (fy[2] - fy[0]) - I{fy[1] - fy[0]} * (fx[2] - fx[0]);
    if (area < 1) return out;
    for (std::uint32_t y = clip.y0; y < clip.y1; ++y) {
        for (std::uint32_t x = clip.x0; x < clip.x1; ++x) {
            const I sx = I{x} * scale + half;
            const I sy = I{y} * scale + half;
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                // Edge k runs from vertex k + 1 to vertex k + 2, so it lies opposite vertex k. The
                // set-up numbers its edges the same way, which the expected edge values in the
                // other tests rely on.
                const int p = (k + 1) % 3;
                const int q = (k + 2) % 3;
                // Positive on the inside of a clockwise triangle.
                const I e = (sx - fx[p]) * (fy[p] - fy[q]) + (sy - fy[p]) * (fx[q] - fx[p]);
                // With y growing downward, an edge that goes up is a left edge and a level one
                // that goes right is a top edge. Demanding e > 0 there is the same rule as the
                // set-up's bias of -1.
                const bool top_or_left = fy[q] < fy[p] || (fy[q] == fy[p] && fx[q] >= fx[p]);
                inside = inside && (top_or_left ? e > 0 : e >= 0);
            }
            out.claims[std::size_t{y} * out.width + x] = inside ? 1 : 0;
        }
    }
    return out;
}

TEST(TriangleSetup, RowSpansAgreeWithAPerPixelOracle) {
    const unsigned seed = 123;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // The clip starts off the origin and is not square, so mixing up box and grid coordinates, or
    // x and y, would show in the comparison.
    const ClipBox clip{2, 3, 40, 36};
    for (const Precision precision : {Precision::fine, Precision::coarse}) {
        int covered = 0;
        for (int trial = 0; trial < 1500; ++trial) {
            // Wide triangles past the clip, small ones, and ones on the sub-pixel grid.
            const float reach = trial % 3 == 0 ? 60.0f : (trial % 3 == 1 ? 6.0f : 44.0f);
            std::uniform_real_distribution<float> coordinate(-8.0f, reach);
            Triangle t;
            for (Vec2& p : t) {
                p = {coordinate(rng), coordinate(rng)};
                // Halves are exact at both 1/256 and 1/4 and put many vertices on pixel centres,
                // so the tie rule is exercised; unrounded random floats would seldom land there.
                if (trial % 5 == 0) p = {std::round(p.x * 2) / 2, std::round(p.y * 2) / 2};
            }
            const Coverage expected = oracle(t, precision, clip);
            Coverage actual(clip.x1, clip.y1);
            if (const auto setup = setup_triangle(t, clip, precision)) fill(*setup, actual);
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            ASSERT_EQ(actual.claims, expected.claims)
                << "trial " << trial << ": (" << t[0].x << ", " << t[0].y << ") (" << t[1].x << ", " << t[1].y
                << ") (" << t[2].x << ", " << t[2].y << ")";
            covered += actual.total();
        }
        // Two empty grids also compare equal, so some pixels must have been covered for the trials
        // to mean anything.
        EXPECT_GT(covered, 0);
    }
}

TEST(TriangleSetup, BoxRowsAreTheSetUpsAndEveryWindowTheyMeetMayBeTouched) {
    // Small triangles on and beside the quarter-row grid, near zero and below
    // it, where the fixed point's truncation moves the box by a row.
    const unsigned seed = 211;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const ClipBox clip{0, 0, 64, 40};
    std::uniform_real_distribution<float> coordinate(-3.0f, 36.0f);
    std::uniform_real_distribution<float> reach(0.0f, 2.5f);
    std::uniform_int_distribution<int> nudge(-2, 2);
    for (const Precision precision : {Precision::fine, Precision::coarse}) {
        int met = 0;
        for (int trial = 0; trial < 4000; ++trial) {
            Triangle t;
            const Vec2 origin{coordinate(rng), coordinate(rng)};
            for (Vec2& p : t) {
                p = {origin.x + reach(rng), origin.y + reach(rng)};
                // Lands one float step beside a quarter row, or on it when the target equals the
                // rounded value. For example, 5.3 rounds to 5.25, and a nudge of -2 moves it just
                // below; at 1/4 that scales to slightly under 21 and truncates to 20, a whole
                // quarter row higher up.
                if (trial % 2 == 0) p.y = std::nextafter(std::round(p.y * 4) / 4, p.y + nudge(rng));
            }
            const std::optional<TriangleSetup> setup = setup_triangle(t, clip, precision);
            const std::optional<BoxRows> rows = triangle_box_rows(t, clip, precision);
            // Rows are required even for a triangle whose winding gives no set-up; the two are
            // compared only where a set-up exists.
            ASSERT_TRUE(rows.has_value()) << "trial " << trial;
            if (!setup) continue;
            ASSERT_EQ(rows->first, setup->y0) << "trial " << trial;
            ASSERT_EQ(rows->end, setup->y1) << "trial " << trial;
            // These are the floats before truncation, while the box comes from fixed point, so
            // may_touch_rows has to allow for the difference between them.
            const float top = std::min({t[0].y, t[1].y, t[2].y});
            const float bottom = std::max({t[0].y, t[1].y, t[2].y});
            for (std::uint32_t first = 0; first < clip.y1; ++first) {
                for (const std::uint32_t height : {1u, 2u, 5u}) {
                    const RowWindow window{.first = first, .end = first + height, .listed = false, .triangles = {}};
                    // Rows are half-open: a box of rows 4 to 6 misses a window starting at 6 and
                    // meets one of 5 to 7. The check runs one way: may_touch_rows must be true
                    // where they meet, and its answer for windows that miss is left open.
                    if (setup->y1 <= first || setup->y0 >= first + height) continue;
                    ++met;
                    ASSERT_TRUE(may_touch_rows(top, bottom, window))
                        << "trial " << trial << ", rows " << first << " to " << first + height << ": top " << top
                        << ", bottom " << bottom;
                }
            }
        }
        EXPECT_GT(met, 4000);
    }
    // Coordinates the set-up cannot take give no rows either.
    EXPECT_FALSE(triangle_box_rows({Vec2{0, 0}, Vec2{4, kNaN}, Vec2{0, 4}}, clip, Precision::fine));
    EXPECT_FALSE(triangle_box_rows({Vec2{0, 0}, Vec2{4, 0}, Vec2{0, kInf}}, clip, Precision::coarse));
}

TEST(TriangleSetup, EdgesEqualTheCheckedSetUpOnEitherSideOfAMillionPixels) {
    // Set-ups of small coordinates take 64-bit arithmetic without checks;
    // from 2^20 pixels on at 1/256 they take the checked 128-bit one. Both
    // must give the edges of setup_edges.
    const unsigned seed = 77;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const ClipBox clip{0, 0, 300, 200};
    const float far = 1048576.0f;  // 2^20
    std::uniform_real_distribution<float> near_far(far - 64.0f, far + 64.0f);
    std::uniform_real_distribution<float> inside(0.0f, 200.0f);
    int set_up = 0;
    for (const Precision precision : {Precision::fine, Precision::coarse}) {
        const auto [scale, half, shift] = kPrecisionScales[static_cast<int>(precision)];
        for (int trial = 0; trial < 400; ++trial) {
            // One vertex far to the left or above, two inside the clip.
            Triangle t{Vec2{inside(rng), inside(rng)}, Vec2{inside(rng), inside(rng)}, Vec2{}};
            t[2] = trial % 2 == 0 ? Vec2{-near_far(rng), inside(rng)} : Vec2{inside(rng), -near_far(rng)};
            // Every third trial gives up the far vertex, so triangles wholly within 200 pixels are
            // compared as well.
            if (trial % 3 == 0) t[2] = {inside(rng), inside(rng)};
            auto setup = setup_triangle(t, clip, precision);
            if (!setup) {
                // Swapping two vertices flips the sign of the area, so a counter-clockwise
                // triangle gets its set-up on the second try. t stays swapped, and the fixed
                // vertices below must be built from that order to match the set-up's edges.
                std::swap(t[1], t[2]);  // the other winding
                setup = setup_triangle(t, clip, precision);
                if (!setup) continue;
            }
            const TriangleSetup& s = *setup;
            std::array<FixedVertex, 3> fixed;
            for (int k = 0; k < 3; ++k) {
                fixed[k] = {static_cast<std::int64_t>(static_cast<double>(t[k].x) * static_cast<double>(scale)),
                            static_cast<std::int64_t>(static_cast<double>(t[k].y) * static_cast<double>(scale))};
            }
            // The start point is the centre of the box's first pixel: x0 = 3 at fine gives 3 * 256
            // + 128 = 896. Any other point would change the values though not the steps.
            const auto checked =
                setup_edges(fixed, {s.x0 * scale + half, s.y0 * scale + half}, scale, s.x1 - s.x0, s.y1 - s.y0);
            ASSERT_TRUE(checked.has_value()) << "trial " << trial;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(s.edges.functions[k].x_step, checked->functions[k].x_step) << "trial " << trial;
                EXPECT_EQ(s.edges.functions[k].y_step, checked->functions[k].y_step) << "trial " << trial;
                EXPECT_EQ(s.edges.functions[k].value, checked->functions[k].value) << "trial " << trial;
            }
            EXPECT_EQ(s.edges.biases, checked->biases) << "trial " << trial;
            ++set_up;
        }
    }
    // There are 800 trials over both precisions, and more than half must reach the comparison.
    EXPECT_GT(set_up, 400);
}

TEST(RowSpan, KnownRows) {
    // -2^63 has no positive counterpart in signed 64 bits, so its magnitude cannot come from plain
    // negation. Starting at kMin, a step of kMax gives -1 at column 1 and 2^63 - 2 at column 2,
    // hence a span that starts at 2.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The test values belong to column 0 and need no further bias. Step 3 from -10 reads -10, -7,
    // -4, -1, 2, so the span starts at 4, which is 10 / 3 rounded up. Step -3 from 10 reads 10, 7,
    // 4, 1, -2, so it ends at 10 / 3 + 1 = 4. A row keeps the latest start and the earliest end.
    const struct Case {
        const char* name;
        std::array<std::int64_t, 3> steps;
        std::array<std::int64_t, 3> tests;
        std::int64_t width;
        std::optional<RowSpan> expected;
    } cases[] = {
        {"flat edges inside span the width", {0, 0, 0}, {0, 5, 9}, 12, RowSpan{0, 12}},
        {"a flat edge outside leaves no span", {0, 3, -3}, {-1, 100, 100}, 12, std::nullopt},
        {"a falling edge ends the span", {-3, 0, 0}, {10, 0, 0}, 12, RowSpan{0, 4}},
        {"a rising edge starts it", {3, 0, 0}, {-10, 0, 0}, 12, RowSpan{4, 12}},
        {"a rising edge landing on a centre", {3, 0, 0}, {-9, 0, 0}, 12, RowSpan{3, 12}},
        {"the latest start and earliest end", {3, -2, 5}, {-9, 14, -11}, 12, RowSpan{3, 8}},
        {"a start past the box", {1, 0, 0}, {-12, 0, 0}, 12, std::nullopt},
        {"an empty box", {0, 0, 0}, {0, 0, 0}, 0, std::nullopt},
        {"the most negative value", {kMax, 0, 0}, {kMin, 0, 0}, 12, RowSpan{2, 12}},
        {"the most negative step", {kMin, 0, 0}, {kMax, 0, 0}, 12, RowSpan{0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the x steps matter for dividing a row, so the other fields are 0. A zero step has
        // to be accepted here, although prepare_division itself throws for 0.
        const auto divisions = prepare_row_divisions(
            {EdgeFunction{c.steps[0], 0, 0}, EdgeFunction{c.steps[1], 0, 0}, EdgeFunction{c.steps[2], 0, 0}});
        EXPECT_EQ(row_span(c.steps, c.tests, c.width, divisions), c.expected);
    }
}

TEST(RowSpan, ScannedRowsOfNarrowBoxesAreTheDividedOnes) {
    const unsigned seed = 77;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Steps of every sign and size a set-up gives, values around the edges.
    std::uniform_int_distribution<std::int64_t> step(-(std::int64_t{1} << 20), std::int64_t{1} << 20);
    std::uniform_int_distribution<std::int64_t> value(-(std::int64_t{1} << 22), std::int64_t{1} << 22);
    std::uniform_int_distribution<int> pick(0, 3);
    int spans = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::array<std::int64_t, 3> steps{};
        std::array<std::int64_t, 3> tests{};
        for (int k = 0; k < 3; ++k) {
            const int kind = pick(rng);
            // The remainder keeps the sign of its dividend, so the small steps run from -7 to 7.
            // About a quarter of the edges are flat and never cross zero within a row.
            steps[k] = kind == 0 ? 0 : (kind == 1 ? step(rng) % 8 : step(rng));
            // Values within 63 of zero make a sign change inside a narrow box likely; with large
            // values alone, most rows would be wholly in or wholly out.
            tests[k] = value(rng) % (kind == 3 ? (std::int64_t{1} << 22) : 64);
        }
        const auto divisions = prepare_row_divisions(
            {EdgeFunction{steps[0], 0, 0}, EdgeFunction{steps[1], 0, 0}, EdgeFunction{steps[2], 0, 0}});
        // Both ends of the range count: width 0 must give no span from either function, and
        // kScannedSpanWidth itself is still a width the scan has to handle.
        for (std::int64_t width = 0; width <= kScannedSpanWidth; ++width) {
            const auto expected = row_span(steps, tests, width, divisions);
            ASSERT_EQ(scanned_row_span(steps, tests, width), expected)
                << "trial " << trial << ", width " << width << ": steps " << steps[0] << " " << steps[1] << " "
                << steps[2] << ", values " << tests[0] << " " << tests[1] << " " << tests[2];
            spans += expected.has_value();
        }
    }
    EXPECT_GT(spans, 10000);
}

TEST(DivisionReciprocal, DividesEveryNumeratorExactly) {
    const unsigned seed = 9;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> divisors = {1, 2, 3, 5, 7, 10, 255, 256, 65535, (1ull << 32) - 1, (1ull << 32) + 1,
                                           1ull << 63, (1ull << 63) + 1, kMax - 1, kMax};
    // The random shift spreads the divisors over all bit lengths, where unshifted draws would have
    // the top bit set half the time. Setting the low bit rules out zero.
    for (int i = 0; i < 200; ++i) divisors.push_back((rng() >> (rng() % 64)) | 1);
    for (const std::uint64_t d : divisors) {
        const DivisionReciprocal r = prepare_division(d);
        // Quotients change at multiples of d, so an error of one shows there. For d = 10 the
        // largest multiple is 18446744073709551610, and the number just before it must give a
        // quotient one lower. With d = kMax, d + 1 wraps to 0, which is still a valid numerator.
        std::vector<std::uint64_t> numerators = {0, 1, d - 1, d, d + 1, kMax, kMax - 1, kMax / d * d, kMax / d * d - 1};
        for (int i = 0; i < 200; ++i) numerators.push_back(rng() >> (rng() % 64));
        for (const std::uint64_t n : numerators) ASSERT_EQ(divide(n, r), n / d) << n << " / " << d;
    }
}

TEST(DivisionReciprocal, ZeroIsAContractViolation) {
    EXPECT_THROW((void)prepare_division(0), ContractViolation);
}

TEST(ColorGradient, InterpolatesTheVertexColoursAtPixelCentres) {
    const auto setup = setup_triangle({{{0, 0}, {10, 0}, {0, 10}}}, {0, 0, 16, 16}, Precision::fine);
    ASSERT_TRUE(setup.has_value());
    const std::array<ColorF, 3> colors{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
    // Edge function k is zero along the side opposite vertex k and equals the doubled area at
    // vertex k, so multiplying by the inverse doubled area gives that vertex's weight. For vertex
    // 0 at the first centre that is 2304 * 2560 / (2560 * 2560) = 0.9.
    const ColorGradient g = setup_color_gradient(setup->edges.functions, colors, setup->inverse_doubled_area);
    // At the centre 0.5, 0.5 the weights are 0.9, 0.05, 0.05; one column
    // moves 0.1 from vertex 0 to vertex 1, one row from vertex 0 to vertex 2.
    const struct Lane {
        const char* name;
        ColorF actual;
        // The running colour equals the base because no column has been stepped yet. Alpha is 1 at
        // each vertex and the weights sum to 1, so it stays 1 and both of its steps are 0.
        ColorF expected;
    } lanes[] = {
        {"base", g.row_color, {0.9f, 0.05f, 0.05f, 1.0f}},
        {"running", g.running_color, {0.9f, 0.05f, 0.05f, 1.0f}},
        {"per column", g.step_per_column, {-0.1f, 0.1f, 0.0f, 0.0f}},
        {"per row", g.step_per_row, {-0.1f, 0.0f, 0.1f, 0.0f}},
    };
    for (const Lane& l : lanes) {
        SCOPED_TRACE(l.name);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(l.actual[k], l.expected[k], 1e-6f) << k;  // single-precision sums
    }
}

}  // namespace
}  // namespace raster
