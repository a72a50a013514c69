/*
 * Pins the exact results of the pixel arithmetic, from single bytes up to runs of pixels. The byte
 * product and the float conversion are compared with formulas evaluated in the tests, the
 * one-pixel blend with worked pixels. That blend then serves as the reference for the gradient
 * span at each SIMD level the machine has. Pixels are premultiplied, so a colour above its alpha
 * is valid input and has to saturate.
 */
#include "raster/pixel_arithmetic.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "raster/contract.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

using test::rgba;

TEST(MulDiv255, EqualsTheRoundedQuotientForEveryBytePair) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            // a x b / 255 rounded to nearest, halves up, in exact integers.
            const unsigned expected = (2 * a * b + 255) / 510;
            ASSERT_EQ(mul_div255(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)), expected)
                << a << " x " << b;
        }
    }
}

TEST(MulDiv255, KnownAnswers) {
    EXPECT_EQ(mul_div255(128, 128), 64);
    EXPECT_EQ(mul_div255(255, 77), 77);
    // 128 / 255 lies just above one half and 127 / 255 just below, so these two lines fix the
    // rounding threshold.
    EXPECT_EQ(mul_div255(1, 128), 1);
    EXPECT_EQ(mul_div255(1, 127), 0);
    EXPECT_EQ(mul_div255(0, 200), 0);
}

TEST(UnitToByte, KnownAnswers) {
    // The rule is c x 255 + 0.5, truncated: 0.998 gives 254.99 and so 254, 0.002 gives 1.01 and so
    // 1. NaN must become 0.
    const struct Case {
        float c;
        int expected;
    } cases[] = {
        {0.5f, 128}, {1.0f, 255}, {1.7f, 255}, {-0.2f, 0}, {0.998f, 254}, {0.002f, 1}, {0.001f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0}, {-0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(unit_to_byte(c.c), c.expected);
    }
}

// Every float of -0.5..1.5 at a fixed stride of bit patterns, against the
// rule's branch-free form min(255, max(0, min(1, max(0, c)) x 255 + 0.5)),
// the form the vector members evaluate.
TEST(UnitToByte, MatchesTheBranchFreeFormOverAStrideOfBitPatterns) {
    // Bit patterns of floats of one sign grow with their magnitude. The negative range therefore
    // starts at -0.0 and counts up to -0.5, and each sign needs its own loop.
    for (const auto& [from, to] : {std::pair{0.0f, 1.5f}, std::pair{-0.0f, -0.5f}}) {
        const std::uint32_t last = std::bit_cast<std::uint32_t>(to);
        for (std::uint32_t bits = std::bit_cast<std::uint32_t>(from); bits <= last; bits += 97) {
            const float c = std::bit_cast<float>(bits);
            const float p = std::fmin(1.0f, std::fmax(0.0f, c)) * 255.0f + 0.5f;
            const auto expected = static_cast<int>(std::fmin(255.0f, std::fmax(0.0f, p)));
            ASSERT_EQ(unit_to_byte(c), expected) << "c = " << c;
        }
    }
}

// Each channel is source + destination x (255 - source alpha) / 255, capped at 255. For half
// alpha, 200 x 127 / 255 rounds to 100, and 100 + 64 = 164. Alpha follows the same rule.
TEST(BlendOver, KnownPixels) {
    const struct Case {
        const char* name;
        std::uint32_t src;
        std::uint32_t dst;
        std::uint32_t expected;
    } cases[] = {
        {"transparent red adds and saturates", rgba(100, 0, 0, 0), rgba(200, 100, 50, 255), rgba(255, 100, 50, 255)},
        {"half alpha", rgba(64, 32, 16, 128), rgba(200, 100, 50, 255), rgba(164, 82, 41, 255)},
        {"over opaque white", rgba(10, 20, 30, 40), rgba(255, 255, 255, 255), rgba(225, 235, 245, 255)},
        {"over opaque colour", rgba(100, 50, 0, 128), rgba(200, 100, 50, 255), rgba(200, 100, 25, 255)},
        {"colour above alpha saturates", rgba(200, 10, 10, 100), rgba(200, 200, 200, 200), rgba(255, 132, 132, 222)},
        {"opaque source replaces", rgba(1, 2, 3, 255), rgba(90, 91, 92, 93), rgba(1, 2, 3, 255)},
        {"nothing leaves the destination", 0, rgba(90, 91, 92, 93), rgba(90, 91, 92, 93)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blend_over(c.dst, c.src), c.expected);
    }
}

TEST(BlendRow, RunsOfDifferentLengthsAreAContractViolation) {
    std::uint32_t source[3] = {1, 2, 3};
    std::uint32_t destination[2] = {4, 5};
    // Caught by hand because the message is compared as well as the type.
    try {
        blend_row(SimdLevel::scalar, source, destination);
        ADD_FAILURE() << "no contract violation";
    } catch (const ContractViolation& e) {
        EXPECT_STREQ(e.what(), "assertion failed: source.len() == destination.len()");
    }
    EXPECT_EQ(destination[0], 4u);  // nothing written
}

TEST(ExchangeRedBlue, SwapsBytesZeroAndTwoOnly) {
    EXPECT_EQ(exchange_red_blue(rgba(255, 0, 0, 255)), rgba(0, 0, 255, 255));
    // Four different bytes, so a move of green or alpha would show.
    EXPECT_EQ(exchange_red_blue(rgba(1, 2, 3, 4)), rgba(3, 2, 1, 4));
}

TEST(BlendGradientSpan, AFlatGradientBlendsItsTintLikeBlendOver) {
    const std::uint32_t tint = rgba(10, 20, 200, 40);
    for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2}) {
        SCOPED_TRACE(test::level_name(level));
        // Relies on the enumerators being ordered from scalar up to avx2.
        if (static_cast<int>(detect_simd_level()) < static_cast<int>(level)) continue;
        ColorGradient g;
        // A white gradient that does not step leaves the tint unchanged, so plain blend_over gives
        // the expected pixels.
        g.running_color = {1.0f, 1.0f, 1.0f, 1.0f};
        // Five pixels are one more than an SSE register holds and fewer than an AVX2 register
        // holds, so the leftover pixels are exercised too.
        std::uint32_t pixels[5] = {rgba(255, 255, 255, 255), 0, rgba(9, 9, 9, 9), rgba(0, 0, 0, 255), 7};
        const std::uint32_t before[5] = {pixels[0], pixels[1], pixels[2], pixels[3], pixels[4]};
        blend_gradient_span(level, tint, g, pixels);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(pixels[i], blend_over(before[i], tint)) << i;
    }
}

TEST(BlendGradientSpan, AnEmptyRunLeavesTheGradient) {
    ColorGradient g;
    // The step is nonzero, so a gradient advanced by mistake would no longer be zero.
    g.step_per_column = {0.5f, 0.5f, 0.5f, 0.5f};
    blend_gradient_span(SimdLevel::scalar, rgba(1, 2, 3, 4), g, {});
    EXPECT_EQ(g.running_color, (ColorF{0.0f, 0.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace raster
