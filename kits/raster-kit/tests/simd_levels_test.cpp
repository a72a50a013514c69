// Every vector member gives the scalar member's bytes and spans.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/pixel_arithmetic.hpp"
#include "raster/row_span_levels.hpp"
#include "raster/triangle_setup.hpp"
#include "raster/testing/raster_test_support.hpp"

namespace raster {
namespace {

// The parameter is the vector level under test. The level check sits in SetUp so that it runs
// ahead of each test body, before a body can call a member of that level.
class VectorLevel : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override { RASTER_SKIP_WITHOUT_LEVEL(GetParam()); }
};

std::uint32_t random_pixel(std::mt19937& rng) { return static_cast<std::uint32_t>(rng()); }

TEST_P(VectorLevel, BlendRowGivesTheScalarBytes) {
    const unsigned seed = 71;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    // Counts 0 to 33 take in the empty row, rows shorter than one vector, and 33 = 4 x 8 + 1. With
    // four pixels to a 128-bit register and eight to a 256-bit one, every possible number of
    // leftover pixels after the whole vectors occurs.
    for (std::size_t count = 0; count <= 33; ++count) {
        SCOPED_TRACE(testing::Message() << count << " pixels");
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint32_t> source(count);
            std::vector<std::uint32_t> destination(count);
            for (auto& p : source) p = random_pixel(rng);
            for (auto& p : destination) p = random_pixel(rng);
            // Some runs of the alphas the scalar member shortcuts.
            if (trial % 4 == 0)
                for (auto& p : source) p |= 0xFF000000u;
            // Clears the top byte, so these sources have alpha 0. Trials with remainder 2 or 3
            // keep fully random alphas.
            if (trial % 4 == 1)
                for (auto& p : source) p &= 0x00FFFFFFu;
            // The copy is taken before either call because blend_row writes its destination in
            // place; both members must start from the same bytes.
            auto expected = destination;
            blend_row(SimdLevel::scalar, source, expected);
            blend_row(GetParam(), source, destination);
            ASSERT_EQ(destination, expected);
        }
    }
}

ColorF random_color(std::mt19937& rng, float low, float high) {
    std::uniform_real_distribution<float> lane(low, high);
    return {lane(rng), lane(rng), lane(rng), lane(rng)};
}

TEST_P(VectorLevel, BlendGradientSpanGivesTheScalarBytesAndRunningColour) {
    const unsigned seed = 72;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (std::size_t count = 1; count <= 9; ++count) {
        SCOPED_TRACE(testing::Message() << count << " pixels");
        for (int trial = 0; trial < 200; ++trial) {
            // Colours that start and run outside 0..1, so the clamps are taken.
            ColorGradient gradient;
            gradient.running_color = random_color(rng, -0.5f, 1.5f);
            gradient.step_per_column = random_color(rng, -0.4f, 0.4f);
            // Only the starting alpha is fixed here. The step's alpha lane stays random, so with a
            // step of -0.1 the second column already has 0.9.
            if (trial % 5 == 0) gradient.running_color[3] = 1.0f;  // opaque sources
            if (trial % 5 == 1) gradient.running_color[3] = 0.0f;  // additive sources
            // Runs after the two alpha presets and may replace them: trial 11 first gets alpha 0
            // and then a NaN in lane 11 % 4 = 3, the alpha lane. Trials 0, 11, 22 and 33 put the
            // NaN in lanes 0, 3, 2 and 1.
            if (trial % 11 == 0) gradient.running_color[trial % 4] = std::numeric_limits<float>::quiet_NaN();
            const std::uint32_t tint = trial % 7 == 0 ? 0xFFFFFFFFu : random_pixel(rng);
            std::vector<std::uint32_t> pixels(count);
            for (auto& p : pixels) p = random_pixel(rng);
            auto expected_pixels = pixels;
            ColorGradient expected_gradient = gradient;
            blend_gradient_span(SimdLevel::scalar, tint, expected_gradient, expected_pixels);
            blend_gradient_span(GetParam(), tint, gradient, pixels);
            ASSERT_EQ(pixels, expected_pixels) << "trial " << trial;
            // Compares bits, not values: NaN is unequal to itself under ==, and 0.0 equals -0.0,
            // so a float comparison would fail on good results and miss a differing sign of zero.
            ASSERT_EQ(std::memcmp(&gradient, &expected_gradient, sizeof gradient), 0) << "trial " << trial;
        }
    }
}

TEST_P(VectorLevel, RowSpanGivesTheScalarSpans) {
    using detail::row_span_avx2;
    using detail::row_span_sse41;
    // The members are called directly and not through a level argument, so this choice must cover
    // each level in the suite. Any level other than avx2 ends up at row_span_sse41.
    const auto member = GetParam() == SimdLevel::avx2 ? row_span_avx2 : row_span_sse41;
    const unsigned seed = 73;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::int64_t extremes[] = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
    constexpr int kTrials = 20000;
    int spans = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::array<std::int64_t, 3> steps{};
        std::array<std::int64_t, 3> tests{};
        for (int k = 0; k < 3; ++k) {
            // Small values mostly, so that many rows have spans; sometimes extremes.
            const auto small = [&] { return static_cast<std::int64_t>(rng() % 2001) - 1000; };
            // Extreme steps and extreme tests fall in different trials (remainders 0 and 1), and
            // the other eight in ten use small values for both. Tests reach 7000 in size against
            // steps of at most 1000.
            steps[k] = trial % 10 == 0 ? extremes[rng() % 7] : small();
            tests[k] = trial % 10 == 1 ? extremes[rng() % 7] : small() * 7;
        }
        // Widths run from 0 to 299, so the empty row is included.
        const auto width = static_cast<std::int64_t>(rng() % 300);
        // Both members get the same prepared divisions, so a difference in the result comes from
        // the row member itself and not from the preparation.
        const auto divisions = prepare_row_divisions({EdgeFunction{steps[0], 0, 0}, EdgeFunction{steps[1], 0, 0},
                                                      EdgeFunction{steps[2], 0, 0}});
        const auto scalar = row_span(steps, tests, width, divisions);
        const RowSpan vector = member(steps.data(), tests.data(), width, divisions.data());
        // The scalar member returns an optional and the vector member a plain RowSpan, so a row
        // without a span must come back from the vector member as a default-constructed RowSpan.
        ASSERT_EQ(scalar.value_or(RowSpan{}), vector) << "trial " << trial;
        spans += scalar.has_value();
    }
    // The table holds rows with spans and rows without.
    EXPECT_GT(spans, 0);
    // Fails if every trial had a span; together with the check above it keeps the comparison from
    // passing on one kind of row alone.
    EXPECT_LT(spans, kTrials);
}

// The scalar level is left out because it is the reference that the others are compared with.
INSTANTIATE_TEST_SUITE_P(Levels, VectorLevel, testing::Values(SimdLevel::sse41, SimdLevel::avx2),
                         [](const auto& info) { return test::level_name(info.param); });

}  // namespace
}  // namespace raster
