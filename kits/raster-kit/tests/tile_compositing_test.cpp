// Compositing and presenting tiles: the blend of stacked layers, the tile
// rectangles at the image's edge and the bands.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/testing/raster_test_support.hpp"
#include "surface/tile_compositing.hpp"

namespace raster {
namespace {

using test::rgba;

MeshLayer solid_layer(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h, std::uint32_t color,
                      std::uint64_t order, TileGrid grid) {
    MeshLayer layer = new_layer(x, y, w, h, order);
    std::ranges::fill(layer.pixels, color);
    // TileLayers indexes a layer under the tiles it lists, so without this call the layer would
    // not reach any tile through that index.
    list_layer_tiles(layer, grid);
    return layer;
}

TEST(TileCompositing, LayersBlendSourceOverBackToFront) {
    struct Case {
        const char* name;
        std::uint32_t below;
        std::uint32_t above;
        // Colours are premultiplied: result = above + below x (255 - alpha) / 255 in each channel,
        // alpha included. First case: 10 + 255 x 215 / 255 = 225. Third case: 200 x 155 / 255
        // rounds to 122, so red is 200 + 122, held at 255, while green is 10 + 122 = 132 and alpha
        // 100 + 122 = 222.
        std::uint32_t expected;
    };
    const std::vector<Case> cases{
        {"over opaque white", rgba(255, 255, 255, 255), rgba(10, 20, 30, 40), rgba(225, 235, 245, 255)},
        {"half alpha", rgba(200, 100, 50, 255), rgba(100, 50, 0, 128), rgba(200, 100, 25, 255)},
        {"colour above alpha saturates", rgba(200, 200, 200, 200), rgba(200, 10, 10, 100), rgba(255, 132, 132, 222)},
    };
    const TileGrid grid = tile_grid_for(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshLayer below = solid_layer(0, 0, 64, 64, c.below, 0, grid);
        // Covers pixels 10 to 29 on both axes, so 15, 15 shows the blend and 5, 5 shows the lower
        // layer alone.
        const MeshLayer above = solid_layer(10, 10, 20, 20, c.above, 1, grid);
        // The old contents must not show through. The third case has a lower layer of alpha 200,
        // and 5, 5 must still equal that layer exactly, so the tile starts from transparent and
        // not from these bytes.
        std::vector<std::uint32_t> image(64 * 64, 0xDEADBEEFu);
        // The order is back to front; swapping the two entries would change the blend.
        const std::vector<const MeshLayer*> sorted{&below, &above};
        composite_tile(SimdLevel::scalar, sorted, surface_view(image, 64, 64), 0, 0, 64, 0);
        EXPECT_EQ(image[15 * 64 + 15], c.expected);
        EXPECT_EQ(image[5 * 64 + 5], c.below);
    }
}

TEST(TileCompositing, TheLastTileAndBandOfA100PixelImage) {
    const TileGrid grid = tile_grid_for(100, 100);
    // Tiles are 64 pixels wide and high, and a partial tile counts: 100 pixels need two.
    ASSERT_EQ(grid, (TileGrid{2, 2}));
    std::vector<std::uint32_t> image(100 * 100, 0x11111111u);
    const PixelSurface whole = surface_view(image, 100, 100);
    const PixelSurface last = band_of(whole, 1);
    // The second band starts at row 64 and holds what remains, 100 - 64 = 36 rows.
    EXPECT_EQ(last.height, 36u);
    // The band is a view into the same pixels and not a copy, which is why writes through it can
    // be checked in image below.
    EXPECT_EQ(last.pixels.data(), image.data() + 64 * 100);

    const MeshLayer layer = solid_layer(0, 0, 100, 100, rgba(1, 2, 3, 255), 0, grid);
    const std::vector<const MeshLayer*> sorted{&layer};
    TileLayers layers;
    layers.build(sorted, grid);
    std::vector<TileFlags> flags(4, TileFlags::covered);
    // Flags are stored row by row, so tile (1, 1) is 1 x 2 + 1 = 3.
    flags[3] |= TileFlags::dirty;  // tile (1, 1) alone
    composite_tile_row(SimdLevel::scalar, layers, flags, grid, 100, 1, last);
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            // Tile (0, 1) lies in the same band and is covered by the layer, but it is not dirty,
            // so it must keep its old pixels.
            const bool inside = x >= 64 && y >= 64;
            ASSERT_EQ(image[y * 100 + x], inside ? rgba(1, 2, 3, 255) : 0x11111111u) << x << ", " << y;
        }
    }
}

TEST(TileCompositing, EachTileIndexesOnlyTheLayersThatListItInOrder) {
    const TileGrid grid = tile_grid_for(128, 128);
    const MeshLayer wide = solid_layer(0, 0, 128, 10, rgba(1, 1, 1, 255), 0, grid);   // (0, 0), (1, 0)
    // Starts at column 70, past the tile boundary at 64, so it touches the second tile column
    // alone.
    const MeshLayer right = solid_layer(70, 0, 10, 10, rgba(2, 2, 2, 255), 1, grid);  // (1, 0)
    const MeshLayer left = solid_layer(0, 0, 10, 10, rgba(3, 3, 3, 255), 2, grid);    // (0, 0)
    const std::vector<const MeshLayer*> sorted{&wide, &right, &left};
    TileLayers layers;
    layers.build(sorted, grid);
    const auto of = [&](std::uint32_t c, std::uint32_t r) {
        const auto span = layers.of(c, r);
        return std::vector<const MeshLayer*>(span.begin(), span.end());
    };
    // The layers keep their order from sorted, which the blending relies on; the one in between,
    // right, is left out.
    EXPECT_EQ(of(0, 0), (std::vector<const MeshLayer*>{&wide, &left}));
    EXPECT_EQ(of(1, 0), (std::vector<const MeshLayer*>{&wide, &right}));
    EXPECT_TRUE(of(0, 1).empty());
    EXPECT_TRUE(of(1, 1).empty());
}

TEST(TileCompositing, ADirtyTileNoLayerListsBecomesTransparent) {
    std::vector<std::uint32_t> image(64 * 64, 0x55555555u);
    // With no layers the tile is still written: its old contents are replaced by 0.
    composite_tile(SimdLevel::scalar, {}, surface_view(image, 64, 64), 0, 0, 64, 0);
    EXPECT_EQ(std::ranges::count(image, 0u), 64 * 64);
}

TEST(TileCompositing, PresentationCopiesCoveredTilesAndClearsTheRest) {
    const TileGrid grid = tile_grid_for(100, 70);
    std::vector<std::uint32_t> image(100 * 70, rgba(9, 9, 9, 9));
    std::vector<std::uint32_t> surface(100 * 70, rgba(200, 200, 200, 255));
    // In order: tiles (0, 0), (1, 0), (0, 1) and (1, 1). The bottom row of tiles is only 70 - 64 =
    // 6 pixels high.
    const std::vector<TileFlags> flags{TileFlags::covered, TileFlags::none, TileFlags::none,
                                       TileFlags::covered | TileFlags::dirty};
    const PixelSurface from = surface_view(image, 100, 70);
    const PixelSurface to = surface_view(surface, 100, 70);
    // The source is passed whole and the target as the band of the same row, so the two are
    // addressed differently inside the call.
    for (std::uint32_t k = 0; k < grid.down; ++k) present_tile_row(from, flags, grid, k, band_of(to, k));
    // The image pixel is translucent and arrives unchanged, so presenting copies and does not
    // blend with the opaque grey that was there.
    EXPECT_EQ(surface[10 * 100 + 10], rgba(9, 9, 9, 9));   // tile (0, 0)
    EXPECT_EQ(surface[10 * 100 + 80], 0u);                 // tile (1, 0)
    EXPECT_EQ(surface[66 * 100 + 10], 0u);                 // tile (0, 1)
    // A dirty flag beside covered makes no difference to presenting.
    EXPECT_EQ(surface[69 * 100 + 99], rgba(9, 9, 9, 9));   // tile (1, 1)
}

}  // namespace
}  // namespace raster
