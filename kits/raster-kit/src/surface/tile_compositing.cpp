/*
 * Indexes mesh layers by tile, blends them into a retained image and copies that image onto a
 * surface. TileLayers::build has to run before `of`, which composite_tile_row asks for the layers
 * of each tile it redraws. Compositing and presenting both write to a band, a view of full-width
 * rows that starts at a multiple of kTileSize, so an image row becomes a band row by subtracting
 * the band's top.
 */
#include "surface/tile_compositing.hpp"

#include <algorithm>

#include "raster/contract.hpp"
#include "raster/pixel_arithmetic.hpp"

namespace raster {

PixelSurface band_of(const PixelSurface& image, std::uint32_t index) {
    const std::uint32_t top = index * kTileSize;
    // The last band may be shorter: with 64-row tiles and a height of 100, band 1 starts at row 64
    // and has 36 rows. An index whose top lies past the image height would wrap this subtraction.
    const std::uint32_t rows = std::min(kTileSize, image.height - top);
    const std::size_t first = std::size_t{top} * image.width;
    return surface_view(image.pixels.subspan(first, std::size_t{rows} * image.width), image.width, rows);
}

void TileLayers::build(std::span<const MeshLayer* const> sorted_layers, TileGrid grid) {
    grid_ = grid;
    const std::size_t tiles = std::size_t{grid.across} * grid.down;
    // A counting sort. Counts are stored one place to the right, so the running sum turns
    // start_[i] into the first entry of tile i: counts 2, 0, 3 are held as 0, 2, 0, 3 and become
    // 0, 2, 2, 5.
    start_.assign(tiles + 1, 0);
    const auto index_of = [&](const TilePosition& tile) {
        const std::size_t at = std::size_t{tile.row} * grid.across + tile.column;
        // The column needs its own test, because one past the right edge could still give a valid
        // index, that of a tile in the next row.
        raster_check(tile.column < grid.across && at < tiles, "assertion failed: tile index < tile flag count");
        return at;
    };
    for (const MeshLayer* layer : sorted_layers) {
        for (const TilePosition& tile : layer->tiles) ++start_[index_of(tile) + 1];
    }
    for (std::size_t i = 0; i < tiles; ++i) start_[i + 1] += start_[i];
    layers_.resize(start_[tiles]);
    // Separate write cursors leave start_ intact for `of`. Filling in input order keeps each
    // tile's layers in the order given, which back-to-front blending depends on.
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    for (const MeshLayer* layer : sorted_layers) {
        for (const TilePosition& tile : layer->tiles) layers_[next[index_of(tile)]++] = layer;
    }
}

std::span<const MeshLayer* const> TileLayers::of(std::uint32_t column, std::uint32_t row) const {
    const std::size_t at = std::size_t{row} * grid_.across + column;
    // Before the first build start_ is empty, so this check fails instead of reading past it.
    raster_check(column < grid_.across && at + 1 < start_.size(), "assertion failed: tile index < tile flag count");
    return std::span<const MeshLayer* const>(layers_).subspan(start_[at], start_[at + 1] - start_[at]);
}

void composite_tile(SimdLevel level, std::span<const MeshLayer* const> tile_layers, const PixelSurface& band,
                    std::uint32_t column, std::uint32_t row, std::uint32_t image_height, std::uint32_t band_top) {
    const std::uint64_t left = std::uint64_t{column} * kTileSize;
    const std::uint64_t right = std::min<std::uint64_t>(left + kTileSize, band.width);
    const std::uint64_t top = std::uint64_t{row} * kTileSize;
    const std::uint64_t bottom = std::min<std::uint64_t>({top + kTileSize, image_height, band_top + band.height});
    // A tile being redrawn may still hold its former pixels, and the layers would blend over those
    // if it were not cleared first.
    for (std::uint64_t y = top; y < bottom; ++y) {
        std::uint32_t* line = band.pixels.data() + (y - band_top) * band.width;
        std::fill(line + left, line + right, 0u);
    }
    for (const MeshLayer* layer : tile_layers) {
        const std::uint64_t x0 = std::max(left, layer->x);
        const std::uint64_t x1 = std::min(right, layer->x + layer->width);
        const std::uint64_t y0 = std::max(top, layer->y);
        const std::uint64_t y1 = std::min(bottom, layer->y + layer->height);
        // A layer may list a tile that its rectangle does not reach; without this exit the
        // unsigned lengths below would wrap.
        if (x0 >= x1 || y0 >= y1) continue;
        for (std::uint64_t y = y0; y < y1; ++y) {
            // Source offsets count from the layer's own corner: a layer at x = 50 drawn into the
            // tile starting at 64 is read from its column 14.
            const std::span<const std::uint32_t> source(
                layer->pixels.data() + (y - layer->y) * layer->width + (x0 - layer->x), x1 - x0);
            blend_row(level, source, band.pixels.subspan((y - band_top) * band.width + x0, x1 - x0));
        }
    }
}

void composite_tile_row(SimdLevel level, const TileLayers& layers, std::span<const TileFlags> flags, TileGrid grid,
                        std::uint32_t image_height, std::uint32_t band_index, const PixelSurface& band,
                        bool every_tile) {
    for (std::uint32_t c = 0; c < grid.across; ++c) {
        const std::size_t at = std::size_t{band_index} * grid.across + c;
        raster_check(at < flags.size(), "assertion failed: tile index < tile flag count");
        if (every_tile || has_flags(flags[at], TileFlags::dirty)) {
            composite_tile(level, layers.of(c, band_index), band, c, band_index, image_height, band_index * kTileSize);
        }
    }
}

void present_tile_row(const PixelSurface& image, std::span<const TileFlags> flags, TileGrid grid,
                      std::uint32_t band_index, const PixelSurface& band, bool dirty_only) {
    const PixelSurface source = band_of(image, band_index);
    // One left offset and one row length serve both source and target below, so the two bands must
    // have the same shape.
    raster_check(source.height == band.height && source.width == band.width,
                 "assertion failed: surface band == image band");
    // Runs of tiles alike (covered or not, skipped or not) are copied or
    // cleared a row at a time.
    for (std::uint32_t c = 0; c < grid.across;) {
        const auto flags_at = [&](std::uint32_t column) {
            const std::size_t at = std::size_t{band_index} * grid.across + column;
            raster_check(at < flags.size(), "assertion failed: tile index < tile flag count");
            return flags[at];
        };
        const auto covered_at = [&](std::uint32_t column) { return has_flags(flags_at(column), TileFlags::covered); };
        const auto skipped_at = [&](std::uint32_t column) {
            return dirty_only && !has_flags(flags_at(column), TileFlags::dirty);
        };
        const bool covered = covered_at(c);
        const bool skipped = skipped_at(c);
        // The run grows while both answers match those of column c, so two covered tiles followed
        // by a bare one give one copy per row for the pair, then one fill per row.
        std::uint32_t end = c + 1;
        while (end < grid.across && covered_at(end) == covered && skipped_at(end) == skipped) ++end;
        if (skipped) {
            c = end;
            continue;
        }
        const std::uint32_t left = c * kTileSize;
        // The last tile may stick out past the surface: for columns 1 and 2 of a band 150 wide,
        // with 64-pixel tiles, left is 64 and the end 192 is cut to 150, leaving 86 pixels.
        const std::uint32_t count = std::min(end * kTileSize, band.width) - left;
        for (std::uint32_t i = 0; i < band.height; ++i) {
            std::uint32_t* to = band.pixels.data() + std::size_t{i} * band.width + left;
            if (covered) {
                std::copy_n(source.pixels.data() + std::size_t{i} * source.width + left, count, to);
            } else {
                std::fill_n(to, count, 0u);
            }
        }
        c = end;
    }
}

}  // namespace raster
