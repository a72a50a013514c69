// Mesh layers: what the key holds, what gets a layer, which precision and
// which tiles.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "raster/testing/frame_driver.hpp"
#include "raster/float_extremes.hpp"
#include "raster/mesh_layer.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

// Results are compared as bits because float equality would take -0.0 for 0.0 and would never
// accept a NaN. Signed zeros and NaNs come in both orders, since the answer may depend on which
// operand is first.
TEST(FloatExtremes, EqualTheLibrarysMinimumAndMaximumBitForBit) {
    constexpr float kQuiet = std::numeric_limits<float>::quiet_NaN();
    constexpr float kSignaling = std::numeric_limits<float>::signaling_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct Case {
        float x;
        float y;
    } cases[] = {{1.0f, 2.0f},       {2.0f, 1.0f},     {-0.0f, 0.0f},    {0.0f, -0.0f},  {-3.5f, -3.5f},
                 {kInf, -kInf},      {-kInf, 7.0f},    {kQuiet, 1.0f},   {1.0f, kQuiet}, {kQuiet, kQuiet},
                 {kSignaling, 1.0f}, {1.0f, kSignaling}, {kQuiet, -0.0f}, {1e-45f, -1e-45f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " and " << c.y);
        // Read at run time, so that the library answers, not the compiler.
        const volatile float vx = c.x;
        const volatile float vy = c.y;
        const float x = vx;
        const float y = vy;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(least_of(x, y)), std::bit_cast<std::uint32_t>(std::fmin(x, y)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(greatest_of(x, y)), std::bit_cast<std::uint32_t>(std::fmax(x, y)));
    }
}

using test::rgba;

// The context points at the fixture's own store and cache, so the fixture must outlive any context
// taken from it. The cache is passed on as const: building a layer does not add it, and a test
// that wants a hit must insert the layer itself.
struct LayerFixture {
    TextureStore textures{false};
    LayerCache cache;

    LayerFixture() {
        const TextureSet white = test::white_texture();
        textures.set_textures({&white, 1});
    }

    // One pixel per point keeps mesh coordinates equal to surface pixels, so the numbers in the
    // tests can be read directly.
    LayerFrameContext context(float width = 1000.0f, float height = 1000.0f) const {
        return {.grid = tile_grid_for(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                .width = width, .height = height, .textures = &textures, .cache = &cache,
                .level = SimdLevel::scalar, .swap_red_blue = false, .options = {}, .pixels_per_point = 1.0f};
    }

    LayerOutcome build(const Mesh& mesh, RectF clip = {0, 0, 1.0e6f, 1.0e6f}, std::uint64_t index = 0,
                       LayerFrameContext frame = {}) const {
        // A default context has no textures, and that null marks "none given". The default clip is
        // far larger than the surfaces used here, so it cuts nothing off.
        if (frame.textures == nullptr) frame = context();
        return build_layer(frame, index, ClippedPrimitive{clip, mesh});
    }
};

// Only the index order varies; the vertices stay put. For (0, 1, 2) the doubled area is 50 * 40 -
// 2 * 10 = 1980, and for (0, 2, 1) it is -1980.
Mesh triangle(std::vector<std::uint32_t> order) {
    Mesh mesh;
    mesh.vertices = {{10, 10, 0.5f, 0.5f, 0xFFFFFFFFu}, {60, 12, 0.5f, 0.5f, 0xFFFFFFFFu},
                     {20, 50, 0.5f, 0.5f, 0xFFFFFFFFu}};
    mesh.indices = std::move(order);
    return mesh;
}

TEST(MeshLayer, ReWindingKeepsTheKeyARotatedListingDoesNot) {
    const LayerFixture f;
    const auto abc = std::get<NewLayer>(f.build(triangle({0, 1, 2})));
    const auto acb = std::get<NewLayer>(f.build(triangle({0, 2, 1})));
    const auto bca = std::get<NewLayer>(f.build(triangle({1, 2, 0})));
    // (a, c, b) has a negative doubled area and is re-wound to (a, b, c).
    EXPECT_TRUE(layer_key_eq(abc.key, acb.key));
    EXPECT_EQ(abc.key.hash, acb.key.hash);
    EXPECT_EQ(acb.key.mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // The rotated listing draws the same pixels but has another key, so it costs a second layer
    // and never a wrong picture.
    EXPECT_FALSE(layer_key_eq(abc.key, bca.key));
    EXPECT_EQ(abc.layer.pixels, bca.layer.pixels);
    EXPECT_EQ(abc.layer.pixels, acb.layer.pixels);
}

TEST(MeshLayer, KeysDifferInEveryPartTheyHold) {
    const LayerFixture f;
    const Mesh base = test::rect_mesh(10, 10, 50, 50, rgba(10, 20, 30, 40));
    Mesh alpha = base;
    alpha.vertices[2].rgba = rgba(10, 20, 30, 41);
    Mesh negative_zero = test::rect_mesh(0, 10, 50, 50, rgba(10, 20, 30, 40));
    Mesh positive_zero = negative_zero;
    // The two zeros compare equal as floats, so the keys can differ only if they tell the bits
    // apart. These two meshes are compared with each other, because their left edge already
    // differs from the base.
    negative_zero.vertices[0].u = -0.0f;
    positive_zero.vertices[0].u = 0.0f;
    const LayerKey key = std::get<NewLayer>(f.build(base)).key;
    EXPECT_FALSE(layer_key_eq(key, std::get<NewLayer>(f.build(alpha)).key));
    EXPECT_FALSE(layer_key_eq(key, std::get<NewLayer>(f.build(base, {0, 0, 1.0e6f, 1.0e6f}, 1)).key));
    // This clip cuts into the mesh, which reaches to 50, while the default clip leaves it whole.
    EXPECT_FALSE(layer_key_eq(key, std::get<NewLayer>(f.build(base, {0, 0, 40, 40})).key));
    EXPECT_FALSE(layer_key_eq(std::get<NewLayer>(f.build(negative_zero)).key,
                              std::get<NewLayer>(f.build(positive_zero)).key));
    // A second build of the same input gives an equal key, so the differences above come from the
    // changed parts and not from building twice.
    EXPECT_TRUE(layer_key_eq(key, std::get<NewLayer>(f.build(base)).key));
}

TEST(MeshLayer, ACachedKeyIsAHitAtTheLayersPosition) {
    LayerFixture f;
    // The cache is still empty, so the first build must give a new layer; std::get throws if it
    // gives anything else.
    auto made = std::get<NewLayer>(f.build(test::rect_mesh(70.5f, 20, 90, 40, rgba(1, 2, 3, 4)), {0, 0, 1e6f, 1e6f}, 5));
    f.cache.emplace(made.key, made.layer);
    const auto hit = std::get<LayerHit>(f.build(test::rect_mesh(70.5f, 20, 90, 40, rgba(1, 2, 3, 4)), {0, 0, 1e6f, 1e6f}, 5));
    EXPECT_EQ(hit.order, 5u);
    // The left edge at 70.5 lies inside pixel 70, so the layer starts there. The order is the
    // primitive's index in this frame, 5.
    EXPECT_EQ(hit.x, 70u);
    EXPECT_EQ(hit.y, 20u);
}

TEST(MeshLayer, SkippedPrimitives) {
    const LayerFixture f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh all_nan = test::rect_mesh(nan, nan, nan, nan, 0xFFFFFFFFu);
    Mesh no_indices = test::rect_mesh(0, 0, 10, 10, 0xFFFFFFFFu);
    no_indices.indices.clear();
    struct Case {
        const char* name;
        ClippedPrimitive primitive;
    };
    // The clip cases use a mesh that could otherwise be drawn, so the clip alone is the reason to
    // skip. The last case has a generous clip, but its mesh starts at x 1200 on a surface 1000
    // wide.
    const std::vector<Case> cases{
        {"paint callback", {{0, 0, 100, 100}, PaintCallback{}}},
        {"no vertices", {{0, 0, 100, 100}, Mesh{}}},
        {"no indices", {{0, 0, 100, 100}, no_indices}},
        {"zero-width clip", {{5, 0, 5, 100}, test::rect_mesh(0, 0, 10, 10, 0xFFFFFFFFu)}},
        {"NaN clip", {{nan, 0, 100, 100}, test::rect_mesh(0, 0, 10, 10, 0xFFFFFFFFu)}},
        {"every position NaN", {{0, 0, 100, 100}, all_nan}},
        {"outside the surface", {{0, 0, 1e6f, 1e6f}, test::rect_mesh(1200, 0, 1300, 10, 0xFFFFFFFFu)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::holds_alternative<LayerSkipped>(build_layer(f.context(), 0, c.primitive)));
    }
}

TEST(MeshLayer, TheLargestLayerIs8192PixelsASide) {
    const LayerFixture f;
    // The surface must be larger than 100 + 8193 = 8293, or it would cut the mesh down to an
    // allowed size and the limit would not be reached.
    const LayerFrameContext big = f.context(9000.0f, 9000.0f);
    // Transparent meshes: only the layer's extent matters here.
    for (const float side : {8192.0f, 8193.0f}) {
        SCOPED_TRACE(side);
        const Mesh square = test::rect_mesh(100, 100, 100 + side, 100 + side, 0);
        // Only 200 pixels high, so one side over the limit is enough for a skip.
        const Mesh wide = test::rect_mesh(100, 100, 100 + side, 300, 0);
        const LayerOutcome s = f.build(square, {0, 0, 1e6f, 1e6f}, 0, big);
        const LayerOutcome w = f.build(wide, {0, 0, 1e6f, 1e6f}, 0, big);
        if (side == 8192.0f) {
            // A full layer of 8192 by 8192 pixels at four bytes each takes 256 MiB, which makes
            // this test heavy on memory.
            EXPECT_EQ(std::get<NewLayer>(s).layer.width, 8192u);
            EXPECT_EQ(std::get<NewLayer>(s).layer.height, 8192u);
            EXPECT_TRUE(std::get<NewLayer>(s).layer.tiles.empty());
        } else {
            EXPECT_TRUE(std::holds_alternative<LayerSkipped>(s));
            EXPECT_TRUE(std::holds_alternative<LayerSkipped>(w));
        }
    }
}

TEST(MeshLayer, AWideMeshClippedToAWindowIsRasterisedCoarsely) {
    const LayerFixture f;
    Mesh wide;
    wide.vertices = {{-5000.3f, 10.37f, 0.5f, 0.5f, 0xFFFFFFFFu}, {5000.0f, 17.11f, 0.5f, 0.5f, 0xFFFFFFFFu},
                     {-5000.3f, 90.63f, 0.5f, 0.5f, 0xFFFFFFFFu}};
    // This order has a negative doubled area, about -80.26 * 10000.3, so building re-winds it. The
    // comparison below therefore draws the mesh held in the key and not this one.
    wide.indices = {0, 2, 1};
    const auto made = std::get<NewLayer>(f.build(wide, {0, 0, 1000, 1000}));
    EXPECT_EQ(made.layer.width, 1000u);
    const auto draw = [&](Precision precision) {
        std::vector<std::uint32_t> pixels(made.layer.pixels.size(), 0);
        const PixelSurface target = surface_view(pixels, 1000, static_cast<std::uint32_t>(made.layer.height));
        const RectF clip{0, 0, 1000, static_cast<float>(made.layer.height)};
        // The offset moves the mesh from surface to layer coordinates. Only y needs it: the mesh
        // begins left of the clip, so the layer starts at x 0.
        rasterize_mesh(SimdLevel::scalar, precision, f.textures, target, clip, made.key.mesh,
                       Vec2{0.0f, -static_cast<float>(made.layer.y)}, {});
        return pixels;
    };
    EXPECT_EQ(made.layer.pixels, draw(Precision::coarse));
    EXPECT_NE(made.layer.pixels, draw(Precision::fine));  // the two precisions round these edges apart
}

TEST(MeshLayer, TilesListOnlyWhereTheLayerHasPixels) {
    // The layer covers surface x 70 to 169 and y 10 to 79, so a surface x is turned into a column
    // by subtracting 70.
    MeshLayer layer = new_layer(70, 10, 100, 70, 0);
    for (std::uint64_t y = 0; y < 5; ++y) {
        for (std::uint64_t x = 130; x <= 133; ++x) layer.pixels[y * 100 + (x - 70)] = rgba(0, 0, 0, 1);
    }
    // Red without alpha counts as a pixel, just as alpha without colour does above; testing alpha
    // alone would lose this tile.
    layer.pixels[69 * 100 + 99] = rgba(1, 0, 0, 0);  // surface (169, 79): tile (2, 1)
    list_layer_tiles(layer, tile_grid_for(1000, 1000));
    // The expected tiles fit a side of 64: x 130 to 133 and 169 fall in column 2, y 10 to 14 in
    // row 0 and y 79 in row 1. Column 1 is covered by the layer but empty, so it is not listed.
    EXPECT_EQ(layer.tiles, (std::vector<TilePosition>{{2, 0}, {2, 1}}));
    // A grid narrower than the layer lists only its own tiles.
    MeshLayer clipped = new_layer(70, 10, 100, 70, 0);
    std::ranges::fill(clipped.pixels, 1u);
    list_layer_tiles(clipped, tile_grid_for(100, 50));
    // The layer reaches x 169 and y 79, but the grid is made for 100 by 50. Listing by the layer's
    // extent alone would name tiles the grid does not have.
    EXPECT_EQ(clipped.tiles, (std::vector<TilePosition>{{1, 0}}));
}

TEST(MeshLayer, RedBlueSwapAppliesToVertexColours) {
    // The arguments ask for the red and blue swap and for two pixels per point, so the 4 by 2
    // rectangle has bounds of 8 by 4.
    const PreparedMeshBounds p = prepare_mesh(test::rect_mesh(0, 0, 4, 2, rgba(255, 0, 0, 255)), true, 2.0f);
    EXPECT_EQ(p.mesh.vertices[0].rgba, rgba(0, 0, 255, 255));
    EXPECT_EQ(p.bounds.max_x, 8.0f);
    EXPECT_EQ(p.bounds.max_y, 4.0f);
}

}  // namespace
}  // namespace raster
