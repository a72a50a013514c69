#pragma once
// The two per-tile operations that finish a frame: compositing a dirty tile of
// the retained image from its layers, and presenting the retained image's
// tiles on the caller's surface. Both work on one 64-row band at a time, which
// only their task writes.

#include <cstdint>
#include <span>
#include <vector>

#include "raster/mesh_layer.hpp"
#include "raster/pixel_surface.hpp"
#include "raster/simd_level.hpp"
#include "raster/tile_grid.hpp"

namespace raster {

// For every tile of a grid, the layers whose tile lists name it, in the order
// they were given.
class TileLayers {
public:
    // [any-thread] indexes `sorted_layers` (ascending order) over `grid`.
    void build(std::span<const MeshLayer* const> sorted_layers, TileGrid grid);
    // [any-thread] the layers that list tile (column, row).
    [[nodiscard]] std::span<const MeshLayer* const> of(std::uint32_t column, std::uint32_t row) const;

private:
    TileGrid grid_;
    std::vector<std::uint32_t> start_;  // per tile, into layers_; one more at the end
    std::vector<const MeshLayer*> layers_;
};

// [any-thread] rebuilds tile (column, row) of `band` (whose first row is image
// row `band_top`) from `tile_layers`, the layers that list it in ascending
// order, back to front, over transparent black.
void composite_tile(SimdLevel level, std::span<const MeshLayer* const> tile_layers, const PixelSurface& band,
                    std::uint32_t column, std::uint32_t row, std::uint32_t image_height, std::uint32_t band_top);

// [any-thread] composites every dirty tile of tile row `band_index`, in
// ascending column order; with `every_tile` (an image not yet written) the
// clean ones too, which sets those without layers to transparent black.
void composite_tile_row(SimdLevel level, const TileLayers& layers, std::span<const TileFlags> flags, TileGrid grid,
                        std::uint32_t image_height, std::uint32_t band_index, const PixelSurface& band,
                        bool every_tile = false);

// [any-thread] makes band `band_index` of the caller's surface equal to the
// same rows of the retained image: covered tiles are copied, the others set to
// transparent black, so nothing of an earlier frame stays on the surface.
// With `dirty_only` the other tiles are left as they are, for a surface that
// holds the image as it was before the last pass.
void present_tile_row(const PixelSurface& image, std::span<const TileFlags> flags, TileGrid grid,
                      std::uint32_t band_index, const PixelSurface& band, bool dirty_only = false);

// [any-thread] band `index` of `image`: 64 rows (fewer at the bottom) viewed
// as a surface of the image's width.
[[nodiscard]] PixelSurface band_of(const PixelSurface& image, std::uint32_t index);

}  // namespace raster
