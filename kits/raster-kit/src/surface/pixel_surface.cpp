/*
 * Builds a view over the caller's pixels after checking its shape; nonzero sides keep the last
 * column and row from wrapping below zero.
 */
#include "raster/pixel_surface.hpp"

#include "raster/contract.hpp"

namespace raster {

PixelSurface surface_view(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height) {
    raster_check(width > 0, "assertion failed: width > 0");
    raster_check(height > 0, "assertion failed: height > 0");
    // Widening before the multiplication keeps 65536 x 65536 from wrapping to 0.
    raster_check(pixels.size() >= std::uint64_t{width} * height, "assertion failed: pixel count >= width * height");
    return {.pixels = pixels, .width = width, .height = height, .last_column = width - 1, .last_row = height - 1};
}

}  // namespace raster
