/*
 * Compares the fast approximations of exp2, log2, dB conversion, sine, cosine and tanh with the
 * standard library. A table of cases pairs each f64 function with its reference, range and
 * permitted error, and random arguments find the worst error. The f32 tanh is judged in rounding
 * steps instead. Special values such as NaN, infinities and signed zero are checked separately
 * because random draws would not produce them.
 */
#include "fx/fast_math.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace fx {
namespace {

// How many f32 steps apart two finite floats are.
int ulps_apart(float a, float b) {
    // Maps floats to integers in the same order as their values. Negative floats have the sign bit
    // set and grow in magnitude as their bits rise, so they are mirrored to below zero; -0.0 and
    // 0.0 both become 0. The smallest floats either side of zero map to -1 and 1, two steps apart.
    const auto order = [](float x) {
        const auto bits = std::bit_cast<std::int32_t>(x);
        return bits < 0 ? std::numeric_limits<std::int32_t>::min() - bits : bits;
    };
    // Widened to 64 bits before subtracting, because the distance between large values of opposite
    // sign does not fit in 32.
    return static_cast<int>(std::abs(static_cast<std::int64_t>(order(a)) - order(b)));
}

TEST(FastMath, MatchTheLibraryAcrossTheirRanges) {
    struct Case {
        const char* name;
        double low;
        double high;
        double (*ours)(double);
        double (*reference)(double);
        bool relative;     // else absolute: logarithms and sines are O(1) and cross zero
        double tolerance;  // the tables and series are good to about 1e-13
    };
    // Gain to dB is log2 times about 6.02, which scales an error of 2e-13 to 1.2e-12, hence its
    // wider limit. Sines of large arguments get 1e-10 because doubles near 1e5 are already 1.5e-11
    // apart.
    const Case cases[] = {
        {"exp2 of gains", -60.0, 60.0, fast_exp2, [](double x) { return std::exp2(x); }, true, 2e-13},
        {"exp2 near its range ends", -1020.0, 1020.0, fast_exp2, [](double x) { return std::exp2(x); }, true, 2e-13},
        {"log2 of levels", 1e-6, 16.0, fast_log2, [](double x) { return std::log2(x); }, false, 2e-13},
        {"log2 of the whole normal range", 1e-300, 1e300, fast_log2, [](double x) { return std::log2(x); }, false,
         2e-13},
        {"dB to gain", -140.0, 60.0, fast_db_to_gain, [](double x) { return std::pow(10.0, x / 20.0); }, true, 2e-13},
        {"gain to dB", 1e-7, 10.0, fast_gain_to_db, [](double x) { return 20.0 * std::log10(x); }, false, 2e-12},
        {"sin of phases", -7.0, 7.0, fast_sin, [](double x) { return std::sin(x); }, false, 1e-13},
        {"sin of large arguments", -1e5, 1e5, fast_sin, [](double x) { return std::sin(x); }, false, 1e-10},
        {"cos of phases", -7.0, 7.0, [](double x) { return fast_sincos(x).cosine; },
         [](double x) { return std::cos(x); }, false, 1e-13},
    };
    // A fixed seed draws the same arguments on every run, so a failure can be repeated.
    std::mt19937_64 rng(165);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Positive ranges are drawn evenly in the logarithm. An even draw from 1e-300 to 1e300
        // would almost never land below 1e290, whereas this gives each of the 600 decades about
        // 333 of the 200000 samples.
        const bool logarithmic = c.low > 0.0;
        std::uniform_real_distribution<double> pick(logarithmic ? std::log(c.low) : c.low,
                                                    logarithmic ? std::log(c.high) : c.high);
        double worst = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = logarithmic ? std::exp(pick(rng)) : pick(rng);
            const double reference = c.reference(x);
            const double error = std::fabs(c.ours(x) - reference) / (c.relative ? std::fabs(reference) : 1.0);
            worst = std::max(worst, error);
        }
        EXPECT_LT(worst, c.tolerance);
    }
}

TEST(FastMath, GainsInDecibelsRoundTrip) {
    for (const double db : {-120.0, -60.0, -6.0, 0.0, 0.5, 6.0, 24.0}) {
        SCOPED_TRACE(db);
        EXPECT_NEAR(fast_gain_to_db(fast_db_to_gain(db)), db, 1e-12);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(fast_exp2(nan)));
    EXPECT_TRUE(std::isnan(fast_log2(nan)));
    // Results outside the range of a double go to the limits: 2000 is past the largest exponent,
    // 1023, and gives infinity, while minus infinity gives 0.
    EXPECT_EQ(fast_exp2(inf), inf);
    EXPECT_EQ(fast_exp2(2000.0), inf);
    EXPECT_EQ(fast_exp2(-inf), 0.0);
    EXPECT_EQ(fast_log2(inf), inf);
    // Whole exponents must be exact powers of two; the logarithms after them only have to be
    // close.
    EXPECT_EQ(fast_exp2(0.0), 1.0);
    EXPECT_EQ(fast_exp2(-3.0), 0.125);
    EXPECT_NEAR(fast_log2(1.0), 0.0, 1e-13);
    EXPECT_NEAR(fast_log2(0.25), -2.0, 1e-13);
}

TEST(FastMath, TanhRoundsAsTheF64ResultDoes) {
    std::mt19937 rng(165);
    std::uniform_real_distribution<float> wide(-12.0f, 12.0f);
    std::uniform_real_distribution<float> small(-0.01f, 0.01f);
    int worst = 0;
    int worst_library = 0;
    for (int i = 0; i < 400000; ++i) {
        // Half the draws are tiny because only about 1 in 1200 wide ones would fall within 0.01 of
        // zero, where a small absolute error is a large relative one.
        const float x = i % 2 == 0 ? wide(rng) : small(rng);
        worst = std::max(worst, ulps_apart(fast_tanh(x), static_cast<float>(std::tanh(static_cast<double>(x)))));
        worst_library = std::max(worst_library, ulps_apart(fast_tanh(x), std::tanh(x)));
    }
    // Rounded from an f64 value good to about 1e-13, so at most a tie differs;
    // the f32 library function is itself up to two steps off.
    EXPECT_LE(worst, 1);
    EXPECT_LE(worst_library, 2);
    struct Case {
        float x;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // For tiny x, tanh(x) differs from x by about x^3 / 3, far below a rounding step, so x itself
    // is expected. At 20 the distance from 1 is about 8.5e-18, which f32 rounds away.
    for (const Case c : {Case{0.0f, 0.0f},
                         {1e-30f, 1e-30f},
                         {-1e-30f, -1e-30f},
                         {20.0f, 1.0f},
                         {-20.0f, -1.0f},
                         {inf, 1.0f},
                         {-inf, -1.0f}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(fast_tanh(c.x), c.expected);
    }
    // NaN and -0.0 stay out of the table because EXPECT_EQ cannot judge them: NaN equals nothing,
    // and -0.0 equals 0.0.
    EXPECT_TRUE(std::isnan(fast_tanh(nan)));
    EXPECT_TRUE(std::signbit(fast_tanh(-0.0f)));
}

}  // namespace
}  // namespace fx
