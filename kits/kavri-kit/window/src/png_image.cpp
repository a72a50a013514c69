/*
 * Decodes a PNG held in memory through libpng's simplified API: the header is read first, its size
 * checked, and only then the pixels.
 */
#include "png_image.hpp"

#include <png.h>

#include <cstring>

namespace kavri::detail {

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
    if (png.empty()) {
        return std::nullopt;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return std::nullopt;
    }
    // Bounds the buffer below at 4096 x 4096 x 4 bytes, 64 MiB, before it is allocated.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which derives the byte count from it.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace kavri::detail
