/*
 * Compares a drawn frame with a stored PNG, or stores it as the new one when the environment
 * variable is set. check_golden reads the golden, lets differing_pixels count the pixels that are
 * off, and saves the drawn frame for viewing only when that count is not zero.
 */
#include "raster/testing/golden_image.hpp"

#include <cstdlib>

#include "raster/testing/png_file.hpp"

namespace raster::testing {

std::size_t differing_pixels(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            // Signed values, since 3 - 5 must give -2 and not wrap round before std::abs.
            const int ca = static_cast<int>((a[i] >> shift) & 0xFF);
            const int cb = static_cast<int>((b[i] >> shift) & 0xFF);
            if (std::abs(ca - cb) > kGoldenChannelTolerance) {
                ++n;
                // One channel is enough: a pixel counts once however many of its channels are off.
                break;
            }
        }
    }
    return n;
}

GoldenResult check_golden(const std::filesystem::path& golden, std::span<const std::uint32_t> drawn,
                          std::uint32_t width, std::uint32_t height) {
    namespace fs = std::filesystem;
    if (std::getenv("MELVANE_WRITE_GOLDENS") != nullptr) {
        std::error_code ignored;
        // A failure here shows in the write below, which then has no folder to write to.
        fs::create_directories(golden.parent_path(), ignored);
        if (!write_rgba_png(golden, drawn, width, height)) return {false, "could not write " + golden.string()};
        return {true, {}};
    }
    const auto expected = read_rgba_png(golden, width, height);
    if (!expected) {
        return {false, golden.string() + " is missing or not " + std::to_string(width) + " x " +
                           std::to_string(height) + " (MELVANE_WRITE_GOLDENS=1 writes it)"};
    }
    const std::size_t off = differing_pixels(drawn, *expected);
    if (off == 0) return {true, {}};
    const fs::path actual = fs::current_path() / (golden.stem().string() + "-actual.png");
    write_rgba_png(actual, drawn, width, height);
    return {false, std::to_string(off) + " pixels differ from " + golden.string() + "; drawn: " + actual.string()};
}

}  // namespace raster::testing
