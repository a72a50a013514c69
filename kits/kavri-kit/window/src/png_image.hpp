#pragma once
// PNG images decoded with libpng into straight-alpha RGBA rows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavri::detail {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom
    int width = 0;
    int height = 0;
};

// Images up to this many pixels a side are decoded; larger ones are refused.
inline constexpr int kMaxPngSide = 4096;

// The image in `png`; none when it is not a PNG libpng can read or too large.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

}  // namespace kavri::detail
