// Seeded random meshes give the same bytes at every SIMD level, at both
// precisions and with the fast paths on and off, and the same bytes drawn
// in one go or row window by row window.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "canvas_support.hpp"
#include "raster/mesh_rasterizer.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::Canvas;

// The random meshes and the random texture share this id; if they differed, the meshes would not
// find their texels.
constexpr TextureId kTexture{TextureKind::user, 3};

// The parameter is the level compared with scalar. Skipping in SetUp keeps the test body from
// running on a processor without that level.
class MeshLevel : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override { RASTER_SKIP_WITHOUT_LEVEL(GetParam()); }
};

// A coordinate on the pixel grid, on a half pixel or anywhere, partly outside the target.
float coordinate(std::mt19937& rng) {
    // This number is drawn even when the last case does not use it. Adding, removing or moving a
    // draw changes every later value from the same seed, and so the meshes that the tests see.
    const int whole = std::uniform_int_distribution<int>(-6, 30)(rng);
    switch (rng() % 3) {
    case 0: return static_cast<float>(whole);
    case 1: return static_cast<float>(whole) + 0.5f;
    default: return std::uniform_real_distribution<float>(-6.0f, 30.0f)(rng);
    }
}

std::uint32_t color(std::mt19937& rng) {
    // A quarter of the colours each get alpha 255, 0, 128 or a random byte, so the opaque and the
    // fully transparent cases turn up often.
    const std::uint32_t alpha = std::array<std::uint32_t, 4>{255, 0, 128, static_cast<std::uint32_t>(rng() & 0xFFu)}[rng() % 4];
    std::uint32_t out = alpha << 24;
    // The channels are not limited by alpha, so a colour may have alpha 0 and red 200. The levels
    // must agree on such values too.
    for (int k = 0; k < 3; ++k) out |= std::uniform_int_distribution<std::uint32_t>(0, 255)(rng) << (8 * k);
    return out;
}

// Triangles of every kind and rectangles, textured and flat, some unrotated
// image rectangles and some wound the wrong way.
PreparedMesh random_mesh(std::mt19937& rng) {
    PreparedMesh mesh;
    mesh.texture = kTexture;
    const auto add = [&](std::array<RasterVertex, 3> v) {
        // Read before the insertion, so that it is the number of the first new vertex. Triangles
        // never share vertices: the corners common to a rectangle's two halves are stored twice.
        const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.insert(mesh.vertices.end(), v.begin(), v.end());
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    };
    const int pieces = std::uniform_int_distribution<int>(4, 16)(rng);
    for (int p = 0; p < pieces; ++p) {
        const bool same_color = rng() % 2 == 0;
        const bool same_uv = rng() % 2 == 0;
        const std::uint32_t c = color(rng);
        const float u0 = std::uniform_real_distribution<float>(-1.5f, 2.5f)(rng);
        const float v0 = std::uniform_real_distribution<float>(-1.5f, 2.5f)(rng);
        if (rng() % 3 == 0) {
            float x0 = coordinate(rng), x1 = coordinate(rng), y0 = coordinate(rng), y1 = coordinate(rng);
            // Sorted corners give both halves a positive winding. Equal corners are left as they
            // are, so a rectangle may have no width or no height.
            if (x0 > x1) std::swap(x0, x1);
            if (y0 > y1) std::swap(y0, y1);
            // Without a shared uv the rectangle spans one whole texture in each direction, from a
            // start that may lie outside 0 to 1, which brings the wrap mode into play.
            const float u1 = same_uv ? u0 : u0 + 1.0f;
            const float v1 = same_uv ? v0 : v0 + 1.0f;
            const std::uint32_t c2 = same_color ? c : color(rng);
            // The halves share the diagonal from (x0, y0) to (x1, y1). The second colour sits on
            // the far corner alone and is the same in both halves, so the rectangle is either flat
            // or shaded towards that corner.
            add({RasterVertex{x0, y0, u0, v0, c}, {x1, y0, u1, v0, c}, {x1, y1, u1, v1, c2}});
            add({RasterVertex{x0, y0, u0, v0, c}, {x1, y1, u1, v1, c2}, {x0, y1, u0, v1, c}});
            continue;
        }
        std::array<RasterVertex, 3> v{};
        for (auto& vertex : v) {
            vertex = {coordinate(rng), coordinate(rng),
                      same_uv ? u0 : std::uniform_real_distribution<float>(-1.5f, 2.5f)(rng),
                      same_uv ? v0 : std::uniform_real_distribution<float>(-1.5f, 2.5f)(rng), same_color ? c : color(rng)};
        }
        const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        // Three in four of the negatively wound triangles are turned round by swapping two
        // corners; the rest stay wrong on purpose. The random draw happens only when the area is
        // negative.
        if (area < 0 && rng() % 4 != 0) std::swap(v[1], v[2]);
        add(v);
    }
    return mesh;
}

TextureStore random_texture(std::mt19937& rng, std::uint8_t filter, std::uint8_t wrap) {
    TextureStore store(false);
    ImageDelta image{.pixels = {}, .width = 3, .height = 2, .position = std::nullopt, .options = {}};
    image.options[kFilterOption] = filter;
    image.options[kWrapOption] = wrap;
    // Six texels for the 3 by 2 image; the count must follow the size given above.
    for (int i = 0; i < 6; ++i) image.pixels.push_back(color(rng));
    const TextureSet set{kTexture, image};
    store.set_textures({&set, 1});
    return store;
}

// One trial's texture, mesh and background.
struct Trial {
    TextureStore store;
    PreparedMesh mesh;
    std::uint32_t background;
};

// The filter alternates and the wrap changes every second trial, so six trials go through all
// combinations: trial 5 has filter 1 and wrap 2, and trial 6 is back at 0 and 0. Separate
// statements fix the order of the draws as texture, mesh, background.
Trial random_trial(std::mt19937& rng, int trial) {
    TextureStore store =
        random_texture(rng, static_cast<std::uint8_t>(trial % 2), static_cast<std::uint8_t>((trial / 2) % 3));
    PreparedMesh mesh = random_mesh(rng);
    return {std::move(store), std::move(mesh), color(rng)};
}

TEST_P(MeshLevel, RandomMeshesGiveTheScalarBytes) {
    const unsigned seed = 115;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The generator gives the same numbers everywhere, but the standard distributions may differ
    // between libraries, so a failing trial need not fail again with another standard library.
    std::mt19937 rng(seed);
    int drawn = 0;  // draws that changed the target, so that the comparison means something
    const int trials = 60;
    for (int trial = 0; trial < trials; ++trial) {
        // One trial serves all four settings of precision and fast paths, so a failure in just one
        // of them points at that setting.
        const auto [store, mesh, background] = random_trial(rng, trial);
        for (const Precision precision : {Precision::fine, Precision::coarse}) {
            for (const bool fast : {true, false}) {
                SCOPED_TRACE(testing::Message() << "trial " << trial << (fast ? " fast paths" : " general path")
                                                << (precision == Precision::fine ? " fine" : " coarse"));
                const MeshOptions options{.uniform_fast_paths = fast, .detect_quads = fast};
                Canvas reference(24, 24, background);
                // Copied before anything is drawn, so both canvases start with the same background
                // and border.
                Canvas level = reference;
                // Touches every pixel of the drawing area, some only in part.
                const RectF clip{4.5f, 4.0f, 27.2f, 27.9f};
                // The offset moves the mesh past the border, so mesh coordinate 0 falls on the
                // first pixel of the drawing area. The clip is already in surface coordinates and
                // is not moved.
                const Vec2 offset{static_cast<float>(Canvas::kBorder), static_cast<float>(Canvas::kBorder)};
                rasterize_mesh(SimdLevel::scalar, precision, store, reference.surface(), clip, mesh, offset, options);
                rasterize_mesh(GetParam(), precision, store, level.surface(), clip, mesh, offset, options);
                ASSERT_TRUE(reference.border_untouched());
                ASSERT_TRUE(level.border_untouched());
                ASSERT_EQ(level.pixels, reference.pixels);
                drawn += reference.pixels != Canvas(24, 24, background).pixels;
            }
        }
    }
    // There are 60 * 2 * 2 = 240 draws, and more than 180 must change the target. Otherwise equal
    // bytes could merely mean that nothing was drawn.
    EXPECT_GT(drawn, trials * 3);
}

// The index positions of the triangles of `mesh` moved by `offset` whose rows
// may touch `rows`, and of about a third of the others.
std::vector<std::uint32_t> window_triangles(const PreparedMesh& mesh, Vec2 offset, RowWindow rows,
                                            std::mt19937& rng) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < mesh.indices.size(); i += 3) {
        std::array<float, 3> y{};
        for (int k = 0; k < 3; ++k) y[k] = mesh.vertices[mesh.indices[i + k]].y + offset.y;
        // Any triangle that may touch the window must be listed, or its pixels would be missing.
        // The extra ones check that a needless entry changes nothing. The entries are positions in
        // the index list (0, 3, 6), not triangle numbers.
        if (may_touch_rows(std::min({y[0], y[1], y[2]}), std::max({y[0], y[1], y[2]}), rows) || rng() % 3 == 0) {
            out.push_back(i);
        }
    }
    return out;
}

TEST(MeshRowWindows, AMeshDrawnWindowByWindowGivesTheBytesOfOneDrawing) {
    const unsigned seed = 116;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    int drawn = 0;
    const int trials = 40;
    for (int trial = 0; trial < trials; ++trial) {
        const auto [store, mesh, background] = random_trial(rng, trial);
        for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2}) {
            // Unlike the parameterised test, this one passes over levels the processor lacks and
            // still checks the others; scalar is tested in any case.
            if (static_cast<int>(detect_simd_level()) < static_cast<int>(level)) continue;
            for (const Precision precision : {Precision::fine, Precision::coarse}) {
                for (const bool fast : {true, false}) {
                    // Windows of 1, 3 and 7 rows, and one that starts inside the clip.
                    for (const std::uint32_t rows : {1u, 3u, 7u, 13u}) {
                        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << test::level_name(level)
                                                        << (fast ? " fast paths" : " general path")
                                                        << (precision == Precision::fine ? " fine" : " coarse")
                                                        << ", windows of " << rows << " rows");
                        const MeshOptions options{.uniform_fast_paths = fast, .detect_quads = fast};
                        Canvas whole(24, 24, background);
                        Canvas windows = whole;
                        const RectF clip{4.5f, 4.0f, 27.2f, 27.9f};
                        const Vec2 offset{static_cast<float>(Canvas::kBorder), static_cast<float>(Canvas::kBorder)};
                        rasterize_mesh(level, precision, store, whole.surface(), clip, mesh, offset, options);
                        // Copied while the canvas is still blank; after the loop it would already
                        // hold the drawing, and blending would apply twice.
                        Canvas listed = windows;
                        const std::uint32_t height = windows.surface().height;
                        // The windows meet without overlap, since a row drawn twice would blend
                        // twice. The last one may end past the surface when the height is not a
                        // multiple of the window.
                        for (std::uint32_t first = 0; first < height; first += rows) {
                            // The flag is false here, so the empty list means "walk all triangles"
                            // and not "draw none". The call below sets it to true together with
                            // its list.
                            rasterize_mesh(level, precision, store, windows.surface(), clip, mesh, offset, options,
                                           {first, first + rows, false, {}});
                            // The same window walking only a list of the triangles that may touch it,
                            // with some that do not.
                            const std::vector<std::uint32_t> triangles =
                                window_triangles(mesh, offset, {first, first + rows, false, {}}, rng);
                            rasterize_mesh(level, precision, store, listed.surface(), clip, mesh, offset, options,
                                           {first, first + rows, true, triangles});
                        }
                        ASSERT_TRUE(windows.border_untouched());
                        ASSERT_EQ(windows.pixels, whole.pixels);
                        ASSERT_EQ(listed.pixels, whole.pixels);
                        drawn += whole.pixels != Canvas(24, 24, background).pixels;
                    }
                }
            }
        }
    }
    // Each level makes 40 * 2 * 2 * 4 = 640 draws, so the bound of 320 is half of them when only
    // scalar can run.
    EXPECT_GT(drawn, trials * 8);
}

// Scalar is left out because it is the reference. The names end up in the test names, so
// GoogleTest needs them to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(VectorLevels, MeshLevel, testing::Values(SimdLevel::sse41, SimdLevel::avx2),
                         [](const testing::TestParamInfo<SimdLevel>& info) { return test::level_name(info.param); });

}  // namespace
}  // namespace raster
