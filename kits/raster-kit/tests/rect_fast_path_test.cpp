// Rectangles: which triangle pairs are one, which pixels they own, the
// one-to-one texel copy and its per-pixel fallback.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas_support.hpp"
#include "raster/contract.hpp"
#include "raster/rect_fillers.hpp"
#include "raster/texel_sampling.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::Canvas;
using test::rgba;

// Vertices share one colour unless a case passes another, so colour cannot decide a case by
// accident.
RasterVertex vertex(float x, float y, float u, float v, std::uint32_t color = 0xFF336699u) {
    return {x, y, u, v, color};
}

RectF bounds_of(const std::array<RasterVertex, 3>& t) {
    // Starts from the first vertex; starting from zeros would pull the origin into each box.
    RectF b{t[0].x, t[0].y, t[0].x, t[0].y};
    for (const auto& p : t) {
        b = {std::min(b.min_x, p.x), std::min(b.min_y, p.y), std::max(b.max_x, p.x), std::max(b.max_y, p.y)};
    }
    return b;
}

TEST(AxisAlignedQuad, RecognisesRectanglesSplitAlongEitherDiagonalOnly) {
    struct Case {
        std::string name;
        std::array<RasterVertex, 3> first;
        std::array<RasterVertex, 3> second;
        bool quad;
    };
    // Each rejected pair breaks one condition. The repeated triangle never reaches the fourth
    // corner, the flipped one has u falling as x grows, another changes one vertex colour, and the
    // last puts a corner at y = 11, below the box.
    const std::vector<Case> cases = {
        {"diagonal 0-3, uniform coordinates",
         {vertex(0, 0, .5f, .5f), vertex(10, 0, .5f, .5f), vertex(10, 10, .5f, .5f)},
         {vertex(0, 0, .5f, .5f), vertex(10, 10, .5f, .5f), vertex(0, 10, .5f, .5f)},
         true},
        {"diagonal 1-2", {vertex(0, 0, 0, 0), vertex(10, 0, 1, 0), vertex(0, 10, 0, 1)},
         {vertex(10, 0, 1, 0), vertex(10, 10, 1, 1), vertex(0, 10, 0, 1)}, true},
        {"the same three corners twice", {vertex(0, 0, 0, 0), vertex(10, 0, 1, 0), vertex(10, 10, 1, 1)},
         {vertex(10, 10, 1, 1), vertex(0, 0, 0, 0), vertex(10, 0, 1, 0)}, false},
        {"u flipped", {vertex(0, 0, 1, 0), vertex(10, 0, 0, 0), vertex(10, 10, 0, 1)},
         {vertex(0, 0, 1, 0), vertex(10, 10, 0, 1), vertex(0, 10, 1, 1)}, false},
        {"second colour differs", {vertex(0, 0, 0, 0), vertex(10, 0, 1, 0), vertex(10, 10, 1, 1)},
         {vertex(0, 0, 0, 0), vertex(10, 10, 1, 1), vertex(0, 10, 0, 1, 0xFF000000u)}, false},
        {"second triangle off the box", {vertex(0, 0, 0, 0), vertex(10, 0, 1, 0), vertex(10, 10, 1, 1)},
         {vertex(0, 0, 0, 0), vertex(10, 10, 1, 1), vertex(0, 11, 0, 1)}, false},
    };
    for (const auto& c : cases) {
        // The box comes from the first triangle alone, which already spans a whole rectangle. The
        // second has to fit into it.
        EXPECT_EQ(is_axis_aligned_quad(bounds_of(c.first), c.first, c.second), c.quad) << c.name;
    }
}

// Takes a rectangle in drawing-area pixels and builds the triangle of its top left, top right and
// bottom right corners, the order in which texture coordinates must be given as well.
RasterTriangle rect_on(const Canvas& canvas, RectF r, std::uint32_t combined) {
    RasterTriangle t = test::triangle_on(canvas, {r.min_x, r.min_y}, {r.max_x, r.min_y}, {r.max_x, r.max_y});
    // The bounds are in surface pixels, so the border is added here. The rectangle fillers are
    // tested through this box.
    t.bounds = {r.min_x + Canvas::kBorder, r.min_y + Canvas::kBorder, r.max_x + Canvas::kBorder,
                r.max_y + Canvas::kBorder};
    t.combined = combined;
    return t;
}

TEST(RectPixelRange, OwnsThePixelsWhoseCentresLieAfterMinUpToMax) {
    struct Case {
        float min;
        float max;
        std::uint32_t first;
        std::uint32_t end;
    };
    // A centre equal to min is left out and one equal to max is kept: 0.5..2.5 owns pixels 1 and
    // 2. Two rectangles meeting at a centre therefore never both draw it. The last two cases run
    // past the canvas and are cut at 0 and 24.
    for (const Case c : {Case{0.5f, 2.5f, 1, 3}, Case{10, 20, 10, 20}, Case{-5, 3.5f, 0, 4}, Case{18.5f, 40, 19, 24}}) {
        Canvas canvas(24, 2, 0);
        fill_rect_solid(SimdLevel::scalar, canvas.surface(), rect_on(canvas, {c.min, 0, c.max, 2}, 0xFFFFFFFFu));
        EXPECT_TRUE(canvas.border_untouched());
        for (std::uint32_t x = 0; x < 24; ++x) {
            EXPECT_EQ(canvas.at(x, 0), x >= c.first && x < c.end ? 0xFFFFFFFFu : 0u) << c.min << ".." << c.max << " x " << x;
        }
    }
}

TEST(RectPixelRange, NonFiniteBoxDrawsNothing) {
    Canvas canvas(4, 4, 0);
    RasterTriangle t = rect_on(canvas, {0, 0, 4, 4}, 0xFFFFFFFFu);
    // Cutting an infinite edge at the canvas would fill the rows, so the box has to be rejected
    // before that.
    t.bounds.max_x = std::numeric_limits<float>::infinity();
    fill_rect_solid(SimdLevel::scalar, canvas.surface(), t);
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(canvas.at(x, 0), 0u);
}

TEST(BlendRectSolid, HalfBlackOverWhiteGivesMidGrey) {
    Canvas canvas(3, 3, 0xFFFFFFFFu);
    blend_rect_solid(SimdLevel::scalar, canvas.surface(), rect_on(canvas, {0, 0, 3, 3}, rgba(0, 0, 0, 128)));
    EXPECT_TRUE(canvas.border_untouched());
    // The source adds no colour and keeps 127 / 255 of the white, giving 127. Alpha is 128 + 127 =
    // 255.
    EXPECT_EQ(canvas.at(1, 1), rgba(127, 127, 127, 255));
}

TEST(BlendTintedRow, WhiteTintWritesOpaqueTexelsUnchanged) {
    const std::vector<std::uint32_t> texels{rgba(1, 2, 3, 255), rgba(200, 100, 50, 255), rgba(9, 8, 7, 255),
                                            rgba(0, 0, 0, 255), rgba(255, 0, 255, 255)};
    // The grey background would show through if an opaque texel were blended with anything but
    // full weight.
    std::vector<std::uint32_t> pixels(texels.size(), rgba(77, 77, 77, 255));
    blend_tinted_row(SimdLevel::scalar, texels, 0xFFFFFFFFu, pixels);
    EXPECT_EQ(pixels, texels);
    // Two pixels for five texels: unequal lengths must throw instead of drawing the shorter run.
    std::vector<std::uint32_t> short_row(2);
    EXPECT_THROW(blend_tinted_row(SimdLevel::scalar, texels, 0xFFFFFFFFu, short_row), ContractViolation);
}

// A 16 x 16 texture whose every texel differs from its neighbours, linear filter.
RasterTexture ramp_texture() {
    RasterTexture t;
    t.width = t.height = 16;
    t.width_f = t.height_f = 16.0f;
    t.last_column = t.last_row = 15;
    // The factor 16 keeps red and green at 240 or less, inside a byte, and makes each coordinate
    // readable from the texel.
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) t.texels.push_back(rgba(x * 16, y * 16, (x * 7 + y * 3) % 256, 255));
    t.first_texel = t.texels[0];
    t.options[kFilterOption] = 1;
    return t;
}

// The rectangle x0..x0 + 16 by 0..16 with coordinates 0..1, drawn at `level`.
Canvas textured_rect(float x0) {
    // Built once and shared by the calls, as the drawing only reads it.
    static const RasterTexture texture = ramp_texture();
    Canvas canvas(32, 16, 0);
    RasterTriangle t = rect_on(canvas, {x0, 0, x0 + 16, 16}, 0);
    // Coordinates 0..1 over 16 pixels and 16 texels move exactly one texel per pixel.
    t.uvs = {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}};
    t.uniform = 0xFFFFFFFFu;
    blend_rect_textured(SimdLevel::scalar, canvas.surface(), texture, t);
    EXPECT_TRUE(canvas.border_untouched());
    return canvas;
}

TEST(BlendRectTextured, CopiesTexelsOneToOneWhenCentresMeet) {
    const RasterTexture texture = ramp_texture();
    // From 10.3 the first owned centre is 10.5 and the last 25.5, so the columns are 10 to 25,
    // just as from 10.0. Exact texels are expected in both cases, although the filter is linear.
    for (const float x0 : {10.0f, 10.3f}) {
        Canvas canvas = textured_rect(x0);
        for (std::uint32_t y = 0; y < 16; ++y) {
            for (std::uint32_t x = 0; x < 32; ++x) {
                const bool inside = x >= 10 && x < 26;
                // The texel index is formed only inside the rectangle; left of column 10 in the
                // first row, the unsigned subtraction would wrap.
                EXPECT_EQ(canvas.at(x, y), inside ? texture.texels[y * 16 + x - 10] : 0u) << x0 << ": " << x << ", " << y;
            }
        }
    }
}

TEST(BlendRectTextured, SamplesPerPixelWhenCentresDrift) {
    const RasterTexture texture = ramp_texture();
    Canvas canvas = textured_rect(10.7f);
    // Columns 11..26; the pixel at column 11 samples 0.8 texel in, between texels 0 and 1.
    EXPECT_EQ(canvas.at(10, 0), 0u);
    // Being unequal to both neighbours shows that the value was mixed and not copied.
    EXPECT_NE(canvas.at(11, 0), texture.texels[0]);
    EXPECT_NE(canvas.at(11, 0), texture.texels[1]);
    const float step = 1.0f / 16.0f;
    // The border is added on both sides, although it cancels on paper, because float rounding
    // depends on the size of the operands and the comparison below is exact.
    const float d = static_cast<float>(11 + Canvas::kBorder) - (10.7f + static_cast<float>(Canvas::kBorder));
    // Half a texel reaches the centre of the first one, and d = 0.3 moves on from there: 0.8 / 16
    // = 0.05.
    const float u = 0.5f * step + (d * step + 0.0f);
    // Half a step in v is the centre of row 0, so only horizontal neighbours are mixed.
    EXPECT_EQ(canvas.at(11, 0), sample_texel(texture, u, 0.5f * step));
    // The right edge lies at 26.7, so the centre 26.5 still belongs to the rectangle.
    EXPECT_NE(canvas.at(26, 0), 0u);
}

}  // namespace
}  // namespace raster
