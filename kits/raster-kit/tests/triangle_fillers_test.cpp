// The six triangle fillers: which pixels they own and which bytes they write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "canvas_support.hpp"
#include "raster/contract.hpp"
#include "raster/triangle_fillers.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::Canvas;
using test::rgba;

constexpr std::uint32_t kBackground = 0x04030201u;  // alpha 4: every opaque draw changes it

// A 2 x 2 opaque texture of four colours, nearest filter.
RasterTexture opaque_texture() {
    // Filled in by hand and not by a store, so the derived fields below must agree with the size
    // and the texels.
    RasterTexture t;
    t.texels = {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(0, 0, 255, 255), rgba(255, 255, 255, 255)};
    t.width = t.height = 2;
    t.width_f = t.height_f = 2.0f;
    t.first_texel = t.texels[0];
    // Size minus one: 2 - 1 = 1.
    t.last_column = t.last_row = 1;
    return t;
}

struct Filler {
    std::string name;
    // The triangle is passed by value, so each filler can set its own colours and uvs without
    // changing the caller's.
    std::function<void(Precision, const PixelSurface&, RasterTriangle)> draw;  // opaque colours
};

const RasterTexture& texture() {
    // Built on first use and kept for the whole run, so the reference that is returned stays
    // valid.
    static const RasterTexture t = opaque_texture();
    return t;
}

std::vector<Filler> fillers() {
    const auto gradient = [](RasterTriangle& t) {
        t.vertex_colors = {ColorF{1, 0, 0, 1}, ColorF{0, 1, 0, 1}, ColorF{0, 0, 1, 1}};
    };
    const auto uvs = [](RasterTriangle& t) { t.uvs = {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}}; };
    const SimdLevel s = SimdLevel::scalar;
    // The entries capture by copy because they outlive this function; references to gradient, uvs
    // and s would dangle once it returns.
    return {
        {"textured_gradient",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             gradient(t);
             uvs(t);
             blend_triangle_textured_gradient(s, p, target, t, texture());
         }},
        {"textured",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             uvs(t);
             blend_triangle_textured(s, p, target, t, texture());
         }},
        {"fill_gradient",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             gradient(t);
             fill_triangle_gradient(s, p, target, t);
         }},
        {"blend_gradient",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             gradient(t);
             blend_triangle_gradient(s, p, target, t);
         }},
        {"fill_solid",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             t.combined = rgba(10, 20, 30, 255);
             fill_triangle_solid(s, p, target, t);
         }},
        {"blend_solid",
         [=](Precision p, const PixelSurface& target, RasterTriangle t) {
             t.combined = rgba(10, 20, 30, 255);
             blend_triangle_solid(s, p, target, t);
         }},
    };
}

struct Case {
    // Index into the list that fillers returns, so the order there decides which filler a case
    // runs.
    std::size_t filler;
    Precision precision;
};

class FillerCoverage : public testing::TestWithParam<Case> {
protected:
    // The test framework sets the parameter before it constructs the fixture, so GetParam can
    // already be used in these initialisers.
    const Filler filler = fillers()[GetParam().filler];
    const Precision precision = GetParam().precision;

    // How many of `triangles`, each drawn on a fresh canvas, wrote each pixel.
    std::vector<int> coverage(const std::vector<std::array<Vec2, 3>>& triangles, std::uint32_t size) {
        std::vector<int> count(size * size, 0);
        for (const auto& v : triangles) {
            // A fresh canvas for each triangle, so a pixel on a shared edge that two triangles
            // both draw counts 2. On one shared canvas the second draw would hide the overlap.
            Canvas canvas(size, size, kBackground);
            filler.draw(precision, canvas.surface(), test::triangle_on(canvas, v[0], v[1], v[2]));
            // Catches writes outside the target, which the count below cannot see.
            EXPECT_TRUE(canvas.border_untouched());
            // A pixel counts as written when it differs from the background, so this works only
            // for draws that cannot produce the background colour. The opaque colours have alpha
            // 255 against its 4.
            for (std::uint32_t y = 0; y < size; ++y)
                for (std::uint32_t x = 0; x < size; ++x) count[y * size + x] += canvas.at(x, y) != kBackground;
        }
        return count;
    }
};

TEST_P(FillerCoverage, TwoTrianglesOfASquareFillEachPixelOnce) {
    // The shared diagonal from a to c runs through the pixel centres 1.5, 1.5 to 9.5, 9.5. Those
    // centres lie on an edge of both triangles, so exactly one of the two must own each of them.
    const Vec2 a{1.3f, 1.3f}, b{9.7f, 1.3f}, c{9.7f, 9.7f}, d{1.3f, 9.7f};
    const auto count = coverage({{a, b, c}, {a, c, d}}, 12);
    for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 1 && x <= 9 && y >= 1 && y <= 9;  // centres 1.5 .. 9.5
            EXPECT_EQ(count[y * 12 + x], inside ? 1 : 0) << "pixel " << x << ", " << y;
        }
    }
}

TEST_P(FillerCoverage, FanOfEightAroundACentreFillsEachPixelOnce) {
    std::vector<std::array<Vec2, 3>> fan;
    const Vec2 centre{8.0f, 8.0f};
    for (int k = 0; k < 8; ++k) {
        const double a0 = k * std::numbers::pi / 4;
        const double a1 = (k + 1) * std::numbers::pi / 4;
        const Vec2 p{static_cast<float>(8 + 6.5 * std::cos(a0)), static_cast<float>(8 + 6.5 * std::sin(a0))};
        // Computed by the same formula as the next triangle's p, so neighbours share their corner
        // exactly. At k = 7 the sine of 2 pi is a tiny nonzero double, but the cast to float
        // brings the corner back to 8, and the fan closes.
        const Vec2 q{static_cast<float>(8 + 6.5 * std::cos(a1)), static_cast<float>(8 + 6.5 * std::sin(a1))};
        fan.push_back({centre, p, q});  // clockwise on the y-down screen
    }
    const auto count = coverage(fan, 16);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const double r = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
            EXPECT_LE(count[y * 16 + x], 1) << "pixel " << x << ", " << y;
            // The flat sides of the octagon come as close as 6.5 x cos(22.5 degrees), about 6.0,
            // to its centre. Pixels within 5.5 are therefore surely inside; farther out the only
            // demand is that none is drawn twice.
            if (r < 5.5) {
                EXPECT_EQ(count[y * 16 + x], 1) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_P(FillerCoverage, CounterClockwiseDrawsNothingAndTheSwappedOrderDraws) {
    const Vec2 a{1, 1}, b{9, 2}, c{3, 8};
    const auto clockwise = coverage({{a, b, c}}, 10);
    const auto counter = coverage({{a, c, b}}, 10);
    // The triangle has an area of 27 pixels, so more than 10 written is a loose bound that shows
    // it was drawn.
    EXPECT_GT(std::count(clockwise.begin(), clockwise.end(), 1), 10);
    EXPECT_EQ(std::count(counter.begin(), counter.end(), 0), 100);
}

TEST_P(FillerCoverage, TriangleLargerThanTheClipFillsExactlyTheClip) {
    // The long edge is the line x + y = 20, and the far corner of the 8 x 8 clip has x + y = 16,
    // so the whole clip lies inside.
    const auto count = coverage({{Vec2{-40, -40}, Vec2{60, -40}, Vec2{-40, 60}}}, 8);
    for (int c : count) EXPECT_EQ(c, 1);
}

std::vector<Case> all_cases() {
    std::vector<Case> out;
    // The list's own size sets the limit, so a filler added there is tested without a change here.
    // Six fillers at two precisions give 12 cases.
    for (std::size_t f = 0; f < fillers().size(); ++f)
        for (Precision p : {Precision::fine, Precision::coarse}) out.push_back({f, p});
    return out;
}

// Test names may hold only letters, digits and underscores and must be unique, so a new filler's
// name has to keep to that.
INSTANTIATE_TEST_SUITE_P(EveryFiller, FillerCoverage, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return fillers()[info.param.filler].name +
                                    (info.param.precision == Precision::fine ? "_fine" : "_coarse");
                         });

// ---- bytes ---------------------------------------------------------------------

struct ByteCase {
    std::string name;
    std::uint32_t background;
    // Takes the triangle by reference and changes only what the case is about; the rest stays as
    // triangle_on made it.
    std::function<void(Precision, const PixelSurface&, RasterTriangle&)> draw;
    std::uint32_t expected;
};

class FillerBytes : public testing::TestWithParam<Precision> {};

TEST_P(FillerBytes, WriteTheArithmeticsBytes) {
    const SimdLevel s = SimdLevel::scalar;
    const auto out_of_range = [](RasterTriangle& t) {
        // All three corners have the same colour, so interpolation has no effect and one value
        // holds for every pixel: 1.7 is held at 255, -0.2 at 0, and 0.6 x 255 = 153.
        t.vertex_colors = {ColorF{1.7f, -0.2f, 0.6f, 1.0f}, ColorF{1.7f, -0.2f, 0.6f, 1.0f},
                           ColorF{1.7f, -0.2f, 0.6f, 1.0f}};
    };
    const std::vector<ByteCase> cases = {
        {"fill gradient saturates channels outside 0..1", kBackground,
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             out_of_range(t);
             fill_triangle_gradient(s, p, target, t);
         },
         rgba(255, 0, 153, 255)},
        {"blend gradient saturates channels outside 0..1", 0,
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             out_of_range(t);
             blend_triangle_gradient(s, p, target, t);
         },
         rgba(255, 0, 153, 255)},
        {"blend gradient tints by the texel", 0,
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             // The result equals the texel, so the vertex colours the triangle came with act as
             // opaque white here.
             t.texel = rgba(128, 255, 0, 255);
             blend_triangle_gradient(s, p, target, t);
         },
         rgba(128, 255, 0, 255)},
        {"solid colours above alpha saturate per channel", rgba(200, 100, 50, 255),
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             // The background keeps (255 - 100) / 255 of itself. Red: 200 x 155 / 255 = 122 and
             // 122 + 200 is held at 255. Green: 61 + 10 = 71. Blue: 30 + 10 = 40. One channel
             // saturating leaves the others alone.
             t.combined = rgba(200, 10, 10, 100);
             blend_triangle_solid(s, p, target, t);
         },
         rgba(255, 71, 40, 255)},
        {"solid colour with alpha 0 adds", rgba(200, 100, 50, 255),
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             // With alpha 0 the background is kept whole and the colour is added: 200 + 100 is
             // held at 255, and the other channels do not change.
             t.combined = rgba(100, 0, 0, 0);
             blend_triangle_solid(s, p, target, t);
         },
         rgba(255, 100, 50, 255)},
        {"textured multiplies the texel by the uniform colour", 0,
         [&](Precision p, const PixelSurface& target, RasterTriangle& t) {
             t.uvs = {Vec2{0.1f, 0.1f}, Vec2{0.2f, 0.1f}, Vec2{0.1f, 0.2f}};  // inside texel 0, 0 (red)
             // Channels multiply as fractions of 255: red 255 x 128 / 255 = 128, alpha likewise,
             // while green and blue stay 0 as in the texel.
             t.uniform = rgba(128, 128, 128, 128);
             blend_triangle_textured(s, p, target, t, texture());
         },
         rgba(128, 0, 0, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 6, c.background);
        // The long edge is x + y = 20 and the canvas ends at 6, 6, so the triangle covers every
        // pixel and a single expected colour is enough.
        RasterTriangle t = test::triangle_on(canvas, {-10, -10}, {30, -10}, {-10, 30});
        c.draw(GetParam(), canvas.surface(), t);
        EXPECT_TRUE(canvas.border_untouched());
        for (std::uint32_t y = 0; y < 6; ++y)
            for (std::uint32_t x = 0; x < 6; ++x) ASSERT_EQ(canvas.at(x, y), c.expected) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrecisions, FillerBytes, testing::Values(Precision::fine, Precision::coarse),
                         [](const testing::TestParamInfo<Precision>& info) {
                             return info.param == Precision::fine ? "fine" : "coarse";
                         });

TEST(FillerContract, RowSliceOutsideThePixelsThrows) {
    std::vector<std::uint32_t> pixels(16, 0);
    PixelSurface surface = surface_view(pixels, 4, 4);
    surface.height = 8;  // claims rows it does not have
    RasterTriangle t;
    // The clip must reach row 8 as well; a clip of four rows would keep the fill within the pixels
    // that exist.
    t.clip = {0, 0, 4, 8};
    t.positions = {Vec2{0, 0}, Vec2{4, 0}, Vec2{0, 8}};
    // At row 4 the triangle still covers column 0, but that row would start at index 16, just past
    // the 16 pixels. The slice must be refused before anything is written there.
    EXPECT_THROW(fill_triangle_solid(SimdLevel::scalar, Precision::fine, surface, t), ContractViolation);
}

}  // namespace
}  // namespace raster
