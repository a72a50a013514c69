/*
 * Checks shape_quad_lfo, which turns one phase and four offsets into four oscillator values. Each
 * offset is added to the phase and wrapped into one cycle, the symmetry skews the result, and a
 * cosine is taken before the shape amount squares it up.
 */
#include "fx/modulation/quad_lfo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace fx {
namespace {

constexpr std::array<double, 4> kOffsets{0.0, 0.25, 0.5, -0.25};

TEST(QuadLfo, ShapeZeroIsTheCosineOfTheSkewedPhase) {
    struct Case {
        double symmetry;
        double phase;
        std::array<double, 4> skewed;  // y of each offset
    };
    // With x = phase + offset wrapped to 0..1 and symmetry s, y is 0.5 x / s below s and 0.5 + 0.5
    // (x - s) / (1 - s) from there on. For s = 0.75 and phase 1.5, offset 0 wraps to 0.5 and gives
    // 0.333, while offset 0.5 wraps to 0 and gives the peak.
    const Case cases[] = {
        {0.5, 0.1, {0.1, 0.35, 0.6, 0.85}},
        // x below the symmetry point runs through the first half cycle faster.
        {0.25, 0.125, {0.25, 0.5 + 0.5 * 0.125 / 0.75, 0.5 + 0.5 * 0.375 / 0.75, 0.5 + 0.5 * 0.625 / 0.75}},
        {0.75, 1.5, {0.5 * 0.5 / 0.75, 0.5, 0.0, 0.5 * 0.25 / 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "symmetry " << c.symmetry << " phase " << c.phase);
        const auto values = shape_quad_lfo(kOffsets, c.phase, c.symmetry, 0.0);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(values[i], std::cos(2.0 * std::numbers::pi * c.skewed[i]), 1e-12) << i;
        }
    }
}

TEST(QuadLfo, ShapeOneKeepsTheExtremesAndSquaresTheWave) {
    for (const double symmetry : {0.5, 0.3}) {
        SCOPED_TRACE(symmetry);
        // Offsets 0 and the symmetry point land on the peak and the trough.
        const auto extremes = shape_quad_lfo({0.0, symmetry, 0.0, symmetry}, 0.0, symmetry, 1.0);
        EXPECT_DOUBLE_EQ(extremes[0], 1.0);
        EXPECT_DOUBLE_EQ(extremes[1], -1.0);
        for (double phase = 0.0; phase < 1.0; phase += 0.05) {
            const auto plain = shape_quad_lfo(kOffsets, phase, symmetry, 0.0);
            const auto shaped = shape_quad_lfo(kOffsets, phase, symmetry, 1.0);
            for (std::size_t i = 0; i < 4; ++i) {
                // Shaping may push a value outwards but not past 1; the small slack absorbs
                // rounding where both are equal.
                EXPECT_GE(std::fabs(shaped[i]) + 1e-12, std::fabs(plain[i]));
                EXPECT_LE(std::fabs(shaped[i]), 1.0 + 1e-12);
            }
        }
    }
}

}  // namespace
}  // namespace fx
