#pragma once
// PNG files of RGBA pixels: written for a person to look at, read back for
// image checks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace raster::testing {

// [any-thread] R, G, B, A pixels (R in the low byte), rows top to bottom;
// false when the file cannot be written.
bool write_rgba_png(const std::filesystem::path& path, std::span<const std::uint32_t> pixels, std::uint32_t width,
                    std::uint32_t height);

// [any-thread] The file's pixels in the same layout; none when it cannot be
// read or is not `width` × `height`.
std::optional<std::vector<std::uint32_t>> read_rgba_png(const std::filesystem::path& path, std::uint32_t width,
                                                        std::uint32_t height);

}  // namespace raster::testing
