#pragma once
// The project's image check: a drawn frame against a PNG golden, channel by
// channel. A channel more than 2 levels off makes a pixel differ, and no
// differing pixel passes. MELVANE_WRITE_GOLDENS=1 in the environment
// rewrites the golden instead (on purpose only); a failing check saves the
// drawn frame as "<golden name>-actual.png" in the working folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace raster::testing {

inline constexpr int kGoldenChannelTolerance = 2;  // levels; font rasterisation rounding stays within

// Pixels of `a` and `b` (equal sizes) with a channel more than the tolerance off.
std::size_t differing_pixels(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b);

struct GoldenResult {
    bool passed = false;
    std::string message;  // why not, for the test's failure text
};

// [any-thread] Checks (or, with MELVANE_WRITE_GOLDENS=1, rewrites) `golden`
// against `drawn`, R, G, B, A pixels with R in the low byte.
GoldenResult check_golden(const std::filesystem::path& golden, std::span<const std::uint32_t> drawn,
                          std::uint32_t width, std::uint32_t height);

}  // namespace raster::testing
