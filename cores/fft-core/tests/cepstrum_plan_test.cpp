/*
 * Tests the cepstrum plan: which frame sizes it accepts, the transform from real spectrum values
 * to a cepstrum, and the envelope obtained by weighting quefrencies and transforming back.
 * Expected values come from direct cosine sums or from identities such as keeping every quefrency.
 * Each workspace is made from a plan and has to be used with a plan of the same size, which the
 * error test checks with a mismatched pair.
 */
#include "fft/cepstrum_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "reference_dft.hpp"

namespace fft {
namespace {

using test_support::noise;

// Uses EXPECT because the ASSERT macros need a function returning void; meant for sizes the plan
// accepts.
CepstrumPlan make_plan(std::uint64_t n) {
    auto plan = new_cepstrum_plan(n);
    EXPECT_TRUE(plan.has_value()) << plan.error().message();
    return std::move(*plan);
}

// Accepted sizes are even and run from 4 to 65536. The cases sit on both edges: 2 is even but too
// small, and 65538 is the first even size past the top.
TEST(CepstrumPlan, Geometry) {
    const struct {
        std::uint64_t n;
        bool accepted;
    } cases[] = {{0, false}, {2, false}, {3, false}, {5, false}, {65538, false}, {4, true}, {6, true}, {65536, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        auto plan = new_cepstrum_plan(c.n);
        ASSERT_EQ(plan.has_value(), c.accepted);
        if (plan) {
            EXPECT_EQ(plan->frame_size(), c.n);
        } else {
            EXPECT_EQ(plan.error().message(), "invalid STFT geometry");
        }
    }
}

// c[t] = v[0] + (-1)^t v[n/2] + 2 * sum over 0 < k < n/2 of v[k] cos(2 pi k t / n).
TEST(CepstrumPlan, CepstrumIsTheUnscaledInverseOfRealBins) {
    constexpr std::uint64_t n = 16;
    const CepstrumPlan plan = make_plan(n);
    CepstrumWorkspace workspace = new_cepstrum_workspace(plan);
    const std::vector<float> values = noise(n / 2 + 1, 17);
    auto cepstrum = spectrum_cepstrum(plan, values, workspace);
    ASSERT_TRUE(cepstrum.has_value());
    ASSERT_EQ(cepstrum->size(), n);
    for (std::size_t t = 0; t < n; ++t) {
        // Bins 0 and n/2 have no mirror image and count once; the bins between them count twice,
        // for themselves and their conjugates.
        double expected = values[0] + (t % 2 == 0 ? 1.0 : -1.0) * values[n / 2];
        for (std::size_t k = 1; k < n / 2; ++k) {
            expected += 2.0 * values[k] * std::cos(2 * std::numbers::pi * static_cast<double>(k * t) / n);
        }
        // Sixteen terms of magnitude <= 2 in single precision.
        EXPECT_NEAR((*cepstrum)[t], expected, 1e-5) << t;
    }
}

// The low weights apply from quefrency 0 upward and the high weights cover the upper end;
// quefrencies in neither part are dropped. With n = 16, eight of each cover all sixteen.
TEST(CepstrumPlan, EnvelopeThroughTheLifter) {
    constexpr std::uint64_t n = 16;
    const CepstrumPlan plan = make_plan(n);
    CepstrumWorkspace workspace = new_cepstrum_workspace(plan);
    const std::vector<float> input = noise(n / 2 + 1, 23);
    const std::vector<float> ones(n / 2, 1.0f);

    // Mean over the full 16-point spectrum rebuilt from 9 values: 1 + 1 + 2 * 7 = 16 terms.
    double dc = input[0] + input[n / 2];
    for (std::size_t k = 1; k < n / 2; ++k) dc += 2.0 * input[k];
    dc /= n;

    const struct {
        const char* name;
        std::vector<float> low, high;
        std::vector<double> expected;
        double tolerance;
    } cases[] = {
        {"empty lifter zeroes", {}, {}, std::vector<double>(n / 2 + 1, 0.0), 0.0},
        // Only quefrency 0 survives: every value becomes the mean over the full spectrum.
        {"quefrency 0 only", {1.0f}, {}, std::vector<double>(n / 2 + 1, dc), 1e-6},
        // Every quefrency kept with weight 1 gives the values back (rounding of two transforms).
        {"all quefrencies", ones, ones, std::vector<double>(input.begin(), input.end()), 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = input;
        ASSERT_TRUE(cepstral_envelope(plan, values, c.low, c.high, workspace).has_value());
        for (std::size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], c.expected[k], c.tolerance) << k;
    }
}

// The envelope overwrites values in place, so a refused call must be detected before the first
// write.
TEST(CepstrumPlan, ErrorsLeaveTheValuesUnchanged) {
    constexpr std::uint64_t n = 16;
    const CepstrumPlan plan = make_plan(n);
    CepstrumWorkspace workspace = new_cepstrum_workspace(plan);
    CepstrumWorkspace other_size = new_cepstrum_workspace(make_plan(32));
    const std::vector<float> input = noise(n / 2 + 1, 29);
    // The last two cases isolate the length rules: 17 high weights exceed n alone, while 9 low and
    // 8 high are each within n but add up to 17.
    const struct {
        const char* name;
        std::size_t values, low, high;
        CepstrumWorkspace* workspace;
    } cases[] = {
        {"one value too few", n / 2, 1, 0, &workspace},
        {"workspace of another size", n / 2 + 1, 1, 0, &other_size},
        {"high part longer than n", n / 2 + 1, 0, n + 1, &workspace},
        {"parts overlap", n / 2 + 1, n / 2 + 1, n / 2, &workspace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case has only 8 values, so the check below compares against the matching
        // prefix of input.
        std::vector<float> values(input.begin(), input.begin() + c.values);
        const std::vector<float> low(c.low, 1.0f), high(c.high, 1.0f);
        auto result = cepstral_envelope(plan, values, low, high, *c.workspace);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "invalid STFT geometry");
        EXPECT_TRUE(std::equal(values.begin(), values.end(), input.begin()));
    }
    // spectrum_cepstrum applies the same checks on value count and workspace size.
    auto cepstrum = spectrum_cepstrum(plan, std::span(input).first(n / 2), workspace);
    ASSERT_FALSE(cepstrum.has_value());
    EXPECT_EQ(cepstrum.error().message(), "invalid STFT geometry");
    EXPECT_FALSE(spectrum_cepstrum(plan, input, other_size).has_value());
}

}  // namespace
}  // namespace fft
