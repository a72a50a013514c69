#pragma once
// A view of caller-owned 32-bit pixels that the renderer draws into: the
// caller's frame, a band of the retained image or one layer's raster.
//
// A pixel is four bytes in memory, R, G, B, A (or B, G, R, A with the
// renderer's red/blue swap on); byte k is bits 8k..8k+7 of the value, alpha is
// byte 3 and every colour byte is premultiplied by it.

#include <cstdint>
#include <span>

namespace raster {

struct PixelSurface {
    std::span<std::uint32_t> pixels;  // at least width x height, row after row
    std::uint32_t width = 0;          // also the row stride, in pixels
    std::uint32_t height = 0;
    std::uint32_t last_column = 0;  // width - 1
    std::uint32_t last_row = 0;     // height - 1
};

// [any-thread] views `pixels` as `width` x `height` pixels. Throws
// ContractViolation when width or height is 0 ("assertion failed: width > 0",
// "assertion failed: height > 0") or when there are fewer than
// width x height pixels, since every later write trusts the size.
[[nodiscard]] PixelSurface surface_view(std::span<std::uint32_t> pixels, std::uint32_t width, std::uint32_t height);

}  // namespace raster
