/*
 * Checks that a surface view refers to the caller's buffer and rejects sizes the buffer cannot
 * hold, and that the SIMD level follows from the CPU's feature flags.
 */
#include "raster/pixel_surface.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "raster/contract.hpp"
#include "raster/simd_level.hpp"

namespace raster {
namespace {

TEST(PixelSurface, ViewsTheCallersPixelsWithTheirLastRowAndColumn) {
    std::vector<std::uint32_t> pixels(12 + 5);  // more pixels than the view needs is fine
    const PixelSurface s = surface_view(pixels, 4, 3);
    EXPECT_EQ(s.pixels.data(), pixels.data());
    // These are the last valid indices, not counts: 4 x 3 gives 3 and 2.
    EXPECT_EQ(s.last_column, 3u);
    EXPECT_EQ(s.last_row, 2u);
}

// Zero sizes have no last row or column, and an unsigned size - 1 would wrap. In 32 bits, 2^32 - 1
// squared wraps to 1, which 12 pixels would satisfy.
TEST(PixelSurface, BrokenSizesAreContractViolations) {
    std::vector<std::uint32_t> pixels(12);
    const struct Case {
        const char* name;
        std::size_t count;
        std::uint32_t width;
        std::uint32_t height;
        const char* message;
    } cases[] = {
        {"no columns", 12, 0, 3, "assertion failed: width > 0"},
        {"no rows", 12, 4, 0, "assertion failed: height > 0"},
        {"one pixel short", 11, 4, 3, "assertion failed: pixel count >= width * height"},
        // 2^32 - 1 squared needs the 64-bit product to be seen as too large.
        {"product past 32 bits", 12, 0xFFFFFFFFu, 0xFFFFFFFFu, "assertion failed: pixel count >= width * height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)surface_view(std::span(pixels).first(c.count), c.width, c.height);
            ADD_FAILURE() << "no contract violation";
        } catch (const ContractViolation& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// AVX2 reported without SSE4.1 falls back to scalar, not to the next lower vector level.
TEST(SimdLevel, AvxTwoOnlyTogetherWithSseFourOne) {
    const struct Case {
        bool sse41;
        bool avx2;
        SimdLevel expected;
    } cases[] = {
        {false, false, SimdLevel::scalar},
        {true, false, SimdLevel::sse41},
        {true, true, SimdLevel::avx2},
        {false, true, SimdLevel::scalar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sse4.1 " << c.sse41 << ", avx2 " << c.avx2);
        EXPECT_EQ(simd_level_for({.sse41 = c.sse41, .avx2 = c.avx2}), c.expected);
    }
}

}  // namespace
}  // namespace raster
