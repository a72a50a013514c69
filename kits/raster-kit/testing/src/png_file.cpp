/*
 * Writes and reads RGBA pixels through libpng's simplified API, with rows packed without padding
 * in both directions.
 */
#include "raster/testing/png_file.hpp"

#include <png.h>

namespace raster::testing {

bool write_rgba_png(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                    std::uint32_t height) {
    // libpng is given only a pointer, so the span must hold exactly width x height pixels before
    // it is handed over.
    if (pixels.size() != std::size_t{width} * height || width == 0 || height == 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;  // bytes R, G, B, A: R in each value's low byte
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

std::optional<std::vector<std::uint32_t>> read_rgba_png(const std::filesystem::path& path, std::uint32_t width,
                                                        std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    // Set after the header is read, which fills in the file's own format; libpng then converts to
    // RGBA.
    image.format = PNG_FORMAT_RGBA;
    if (image.width != width || image.height != height) {
        // Reading has begun but will not be finished, so libpng's state must be freed by hand.
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return std::nullopt;
    return pixels;
}

}  // namespace raster::testing
