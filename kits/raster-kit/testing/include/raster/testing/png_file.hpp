#pragma once
// Writes pixels as a PNG file for a person to look at.

#include <cstdint>
#include <filesystem>
#include <span>

namespace raster::testing {

// [any-thread] R, G, B, A pixels (R in the low byte), rows top to bottom;
// false when the file cannot be written.
bool write_rgba_png(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                    std::uint32_t height);

}  // namespace raster::testing
