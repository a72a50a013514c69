// The mesh rasteriser: what it drops, how it classifies triangles and pairs,
// judged by the pixels it writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "canvas_support.hpp"
#include "raster/contract.hpp"
#include "raster/mesh_rasterizer.hpp"
#include "raster/triangle_fillers.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::Canvas;
using test::rgba;

constexpr TextureId kTexture{TextureKind::managed, 7};
// Mesh coordinates count from the drawing area, while the surface also holds a border around it.
// This offset puts vertex (0, 0) on drawing-area pixel (0, 0).
constexpr Vec2 kOffset{static_cast<float>(Canvas::kBorder), static_cast<float>(Canvas::kBorder)};

// A store holding kTexture: 2 x 1 nearest texels, white and `second`.
TextureStore store_with(std::uint32_t second = rgba(200, 100, 50, 255)) {
    TextureStore store(false);
    // With two texels across, u = 0.25 is the centre of the white texel and u = 0.75 the centre of
    // `second`, so the tests pick a texel through u alone.
    const TextureSet set{kTexture, ImageDelta{.pixels = {0xFFFFFFFFu, second}, .width = 2, .height = 1,
                                              .position = std::nullopt, .options = {}}};
    store.set_textures({&set, 1});
    return store;
}

// The result is in surface pixels, border included. The rasteriser shifts vertices by kOffset but
// takes the clip as given, so a clip written in drawing-area pixels must have kOffset added first.
RectF inner_clip(const Canvas& canvas) {
    const ClipBox c = canvas.clip();
    return {static_cast<float>(c.x0), static_cast<float>(c.y0), static_cast<float>(c.x1), static_cast<float>(c.y1)};
}

// Appends the triangle (a, b, c) with its own three vertices.
void add_triangle(PreparedMesh& mesh, RasterVertex a, RasterVertex b, RasterVertex c) {
    // Taken before the insertion, while the size is still the index of the first new vertex. A
    // second triangle gets first = 3 and the indices 3, 4, 5.
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), {a, b, c});
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

// The rectangle x0..x1 by y0..y1 as two triangles sharing the 0-3 diagonal.
void add_rect(PreparedMesh& mesh, float x0, float y0, float x1, float y1, std::uint32_t color, float u = 0.25f) {
    // All corners share one u, v and colour, so the sampled texel is the same over the whole
    // rectangle. The default u picks the white texel, which leaves `color` unchanged.
    add_triangle(mesh, {x0, y0, u, 0.5f, color}, {x1, y0, u, 0.5f, color}, {x1, y1, u, 0.5f, color});
    add_triangle(mesh, {x0, y0, u, 0.5f, color}, {x1, y1, u, 0.5f, color}, {x0, y1, u, 0.5f, color});
}

PreparedMesh mesh_of_texture() {
    PreparedMesh mesh;
    mesh.texture = kTexture;
    return mesh;
}

// Each drawing that returns also proves that nothing was written outside the drawing area. The
// defaults are scalar and fine, so a reference image must be filled with the same two values.
void draw(Canvas& canvas, const TextureStore& store, const PreparedMesh& mesh, RectF clip,
          MeshOptions options = {}, SimdLevel level = SimdLevel::scalar, Precision precision = Precision::fine) {
    rasterize_mesh(level, precision, store, canvas.surface(), clip, mesh, kOffset, options);
    EXPECT_TRUE(canvas.border_untouched());
}

// Counts pixels whose value differs from `background`. A pixel drawn in exactly that value is
// missed, so callers need colours whose result cannot equal it.
int written(Canvas& canvas, std::uint32_t background) {
    int n = 0;
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x) n += canvas.at(x, y) != background;
    return n;
}

TEST(MeshRasterizer, UnknownTextureDrawsNothing) {
    const TextureStore store = store_with();
    PreparedMesh mesh = mesh_of_texture();
    mesh.texture.number = 8;
    // The rectangle covers the whole canvas, so a count of zero can only come from the unknown
    // texture number, not from the geometry.
    add_rect(mesh, 0, 0, 8, 8, 0xFFFFFFFFu);
    Canvas canvas(8, 8, 0);
    draw(canvas, store, mesh, inner_clip(canvas));
    EXPECT_EQ(written(canvas, 0), 0);
}

TEST(MeshRasterizer, ClipsToWholePixelsTouchedByTheClip) {
    const TextureStore store = store_with();
    PreparedMesh mesh = mesh_of_texture();
    // Larger than the canvas on every side, so the clip alone decides which pixels are written.
    add_rect(mesh, -4, -4, 20, 20, 0xFFFFFFFFu);
    struct Case {
        std::string name;
        RectF clip;  // drawing-area pixels
        int pixels;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bounds are widened outward to whole pixels: 10.2..10.7 becomes 10..11 on both axes,
    // which is one pixel. Clips off the target or made of NaN must come out empty instead of
    // wrapping or being clamped to an edge.
    for (const Case& c : {Case{"half a pixel at 10.2", {10.2f, 10.2f, 10.7f, 10.7f}, 1},
                          Case{"left of the target", {-30, 0, -20, 16}, 0},
                          Case{"above the target", {0, -30, 16, -20}, 0},
                          Case{"NaN bounds", {nan, nan, nan, nan}, 0}}) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16, 0);
        const RectF clip{c.clip.min_x + kOffset.x, c.clip.min_y + kOffset.y, c.clip.max_x + kOffset.x,
                         c.clip.max_y + kOffset.y};
        draw(canvas, store, mesh, clip);
        EXPECT_EQ(written(canvas, 0), c.pixels);
        // The count alone would also accept a single pixel in the wrong place.
        if (c.pixels == 1) {
            EXPECT_EQ(canvas.at(10, 10), 0xFFFFFFFFu);
        }
    }
}

TEST(MeshRasterizer, SkipsNonFiniteAndFlatTrianglesAndDrawsTheRest) {
    const TextureStore store = store_with();
    const std::uint32_t white = 0xFFFFFFFFu;
    PreparedMesh mesh = mesh_of_texture();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two triangles to be skipped come first, so the good one appears only if the loop goes on
    // after each of them.
    add_triangle(mesh, {0, 0, 0, 0, white}, {nan, 0, 0, 0, white}, {0, 8, 0, 0, white});
    add_triangle(mesh, {0, 2, 0, 0, white}, {8, 2, 0, 0, white}, {4, 2, 0, 0, white});  // one horizontal line
    add_triangle(mesh, {0, 0, 0, 0, white}, {8, 0, 0, 0, white}, {0, 8, 0, 0, white});
    Canvas canvas(8, 8, 0);
    draw(canvas, store, mesh, inner_clip(canvas));
    Canvas reference(8, 8, 0);
    // The reference calls the filler directly, which shows that the skipped triangles left no
    // trace and that the last one kept its exact coverage.
    fill_triangle_solid(SimdLevel::scalar, Precision::fine, reference.surface(),
                        test::triangle_on(reference, {0, 0}, {8, 0}, {0, 8}));
    // Without this, two empty canvases would compare equal and pass.
    EXPECT_GT(written(canvas, 0), 0);
    EXPECT_EQ(canvas.pixels, reference.pixels);
}

TEST(MeshRasterizer, ThrowsOnAnIndexPastTheVertices) {
    const TextureStore store = store_with();
    PreparedMesh mesh = mesh_of_texture();
    add_rect(mesh, 0, 0, 4, 4, 0xFFFFFFFFu);
    // Index 4 belongs to the second triangle and the mesh has only vertices 0 to 5, so a check of
    // the first triangle alone would miss it.
    mesh.indices[4] = 99;
    Canvas canvas(8, 8, 0);
    EXPECT_THROW(draw(canvas, store, mesh, inner_clip(canvas)), ContractViolation);
    // Both indices are in range here, but two of them do not make a triangle. The count must be a
    // multiple of three.
    mesh.indices = {0, 1};
    EXPECT_THROW(draw(canvas, store, mesh, inner_clip(canvas)), ContractViolation);
}

TEST(MeshRasterizer, DrawsARectangleThenALoneTriangle) {
    const TextureStore store = store_with();
    const std::uint32_t red = rgba(255, 0, 0, 255);
    PreparedMesh mesh = mesh_of_texture();
    add_rect(mesh, 1, 1, 5, 5, red);
    // The third triangle has no partner, so a loop that steps in pairs must still draw this
    // remainder.
    add_triangle(mesh, {7, 1, 0.25f, 0.5f, red}, {15, 1, 0.25f, 0.5f, red}, {7, 9, 0.25f, 0.5f, red});
    Canvas canvas(16, 16, 0);
    draw(canvas, store, mesh, inner_clip(canvas));
    Canvas reference(16, 16, 0);
    // A rectangle from 1 to 5 holds the centres 1.5 to 4.5, hence pixels 1 to 4 on each axis.
    for (std::uint32_t y = 1; y < 5; ++y)
        for (std::uint32_t x = 1; x < 5; ++x) reference.at(x, y) = red;
    RasterTriangle lone = test::triangle_on(reference, {7, 1}, {15, 1}, {7, 9});
    lone.combined = red;
    fill_triangle_solid(SimdLevel::scalar, Precision::fine, reference.surface(), lone);
    EXPECT_EQ(canvas.pixels, reference.pixels);
}

TEST(MeshRasterizer, RectangleFastPathOwnsTheSamePixelsAsItsTriangles) {
    const TextureStore store = store_with();
    // Opaque, half transparent and alpha 0. The last one still changes the background, because
    // premultiplied red is added: 100 + 90 = 190.
    for (const std::uint32_t color : {rgba(10, 200, 30, 255), rgba(40, 20, 10, 128), rgba(90, 0, 0, 0)}) {
        for (const Precision precision : {Precision::fine, Precision::coarse}) {
            SCOPED_TRACE(testing::Message() << std::hex << color << (precision == Precision::fine ? " fine" : " coarse"));
            PreparedMesh mesh = mesh_of_texture();
            add_rect(mesh, 1.3f, 2.6f, 7.7f, 9.2f, color);
            add_rect(mesh, 9, 9, 16, 20, color);  // crosses the clip
            Canvas quads(12, 12, rgba(100, 100, 100, 255));
            Canvas triangles = quads;
            // Only detect_quads differs between the two drawings, so any difference in pixels
            // comes from the rectangle path.
            draw(quads, store, mesh, inner_clip(quads), {.uniform_fast_paths = true, .detect_quads = true},
                 SimdLevel::scalar, precision);
            draw(triangles, store, mesh, inner_clip(triangles), {.uniform_fast_paths = true, .detect_quads = false},
                 SimdLevel::scalar, precision);
            // The first rectangle holds the centres 1.5..7.5 by 3.5..8.5, which is 7 columns by 6
            // rows. The second is cut at 12 and keeps pixels 9 to 11 on both axes.
            EXPECT_EQ(written(quads, rgba(100, 100, 100, 255)), 6 * 7 + 3 * 3);
            // With the translucent colours, a pixel blended twice or left out along the shared
            // diagonal would differ from the rectangle's single blend.
            EXPECT_EQ(quads.pixels, triangles.pixels);
        }
    }
}

// A triangle with uniform coordinates: the texel times the colours, filled
// when everything is opaque and blended otherwise (here over opaque black,
// where a blend leaves alpha 255 and a fill would write the source alpha).
TEST(MeshRasterizer, UniformCoordinatesCombineTheTexelWithTheColours) {
    struct Case {
        std::string name;
        std::uint32_t second_texel;
        std::array<std::uint32_t, 3> colors;
        std::uint32_t at_corner;  // pixel 0, 0, near the first vertex
        std::uint32_t compared = 0xFFFFFFFFu;  // the bits of it the case fixes
    };
    const std::uint32_t grey = rgba(128, 128, 128, 128);
    // In the second case 128 x 200 / 255 rounds to 100, and likewise 50 and 25. Alpha is 128 from
    // the source plus 127 kept from the black background, 255. In the third case only alpha is
    // compared: a blend gives 254 + 1 = 255, a fill would leave 254.
    const std::vector<Case> cases = {
        {"uniform colour over a white texel", 0, {grey, grey, grey}, rgba(128, 128, 128, 255)},
        {"uniform colour over 200, 100, 50", rgba(200, 100, 50, 255), {grey, grey, grey}, rgba(100, 50, 25, 255)},
        {"opaque gradient over a texel of alpha 254 blends", rgba(254, 254, 254, 254),
         {rgba(255, 255, 255, 255), rgba(255, 255, 255, 255), rgba(255, 0, 0, 255)}, rgba(0, 0, 0, 255), 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureStore store = store_with(c.second_texel);
        // A second texel of 0 marks the case that samples the white texel instead.
        const float u = c.second_texel == 0 ? 0.25f : 0.75f;
        PreparedMesh mesh = mesh_of_texture();
        // Legs of 40 cover the 4 x 4 canvas completely, so pixel 0, 0 is well inside and its
        // colour lies close to that of the first vertex.
        add_triangle(mesh, {0, 0, u, 0.5f, c.colors[0]}, {40, 0, u, 0.5f, c.colors[1]},
                     {0, 40, u, 0.5f, c.colors[2]});
        Canvas canvas(4, 4, rgba(0, 0, 0, 255));
        draw(canvas, store, mesh, inner_clip(canvas));
        EXPECT_EQ(canvas.at(0, 0) & c.compared, c.at_corner);
    }
}

}  // namespace
}  // namespace raster
