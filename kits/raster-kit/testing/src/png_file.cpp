#include "raster/testing/png_file.hpp"

#include <stb/stb_image_write.h>

#include <fstream>
#include <vector>

namespace raster::testing {

bool write_rgba_png(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                    std::uint32_t height) {
    if (pixels.size() != std::size_t{width} * height) return false;
    std::vector<char> png;
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<char>*>(context);
        bytes->insert(bytes->end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
    };
    if (stbi_write_png_to_func(append, &png, static_cast<int>(width), static_cast<int>(height), 4, pixels.data(),
                               static_cast<int>(width * 4)) == 0) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace raster::testing
