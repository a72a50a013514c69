/*
 * Tests the plan for one short-time frame: its Hann window, and the magnitudes obtained by
 * windowing the samples, padding with zeros and transforming. The expected spectrum is rebuilt
 * from the plan's own window and the slow reference DFT, so a window error shows in the window
 * test and a transform error in the magnitude test. The rest covers a constant frame, a limit of
 * zero and the error texts.
 */
#include "fft/stft_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "reference_dft.hpp"

namespace fft {
namespace {

using test_support::noise;
using test_support::reference_dft;

StftPlan make_plan(std::uint64_t n) {
    auto plan = new_stft_plan(n);
    EXPECT_TRUE(plan.has_value()) << plan.error().message();
    return std::move(*plan);
}

TEST(StftPlan, SymmetricHannWindow) {
    const struct {
        std::uint64_t n;
        std::vector<float> window;
    } cases[] = {
        {1, {1.0f}},
        {2, {0.0f, 0.0f}},
        {5, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
    };
    // The symmetric form divides by n - 1, so both ends are zero: for n = 5, sample 1 is 0.5 * (1
    // - cos(2 pi / 4)) = 0.5. Size 2 is therefore all zeros, and size 1, which would divide by
    // zero, is defined as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const StftPlan plan = make_plan(c.n);
        ASSERT_EQ(plan.window().size(), c.window.size());
        // The angle and cosine are taken in single precision.
        for (std::size_t i = 0; i < c.window.size(); ++i) EXPECT_NEAR(plan.window()[i], c.window[i], 1e-7) << i;
    }
    const StftPlan plan = make_plan(64);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_NEAR(plan.window()[i], plan.window()[63 - i], 1e-6) << i;
        EXPECT_NEAR(plan.window()[i], 0.5 * (1 - std::cos(2 * std::numbers::pi * i / 63.0)), 1e-6) << i;
    }
}

// Magnitudes of the windowed, zero-padded input equal an O(n^2) DFT.
TEST(StftPlan, MagnitudesMatchReferenceDft) {
    // The last rows separate the three lengths: {64, 100, 64} drops surplus samples, {64, 64, 20}
    // stops at the limit, {64, 10, 40} runs out of samples first, and {5, 2, 5} does so in an odd
    // frame.
    const struct {
        std::uint64_t n;
        std::size_t samples;
        std::uint64_t limit;
    } cases[] = {
        {1, 1, 1},   {2, 2, 2},   {3, 3, 3},   {4, 4, 4},    {5, 5, 5},   {8, 8, 8}, {16, 16, 16},
        {33, 33, 33}, {64, 64, 64}, {64, 100, 64}, {64, 64, 20}, {64, 10, 40}, {5, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " samples " << c.samples << " limit " << c.limit);
        const StftPlan plan = make_plan(c.n);
        const std::vector<float> samples = noise(c.samples, 13);
        auto magnitudes = stft_magnitude_spectrum(plan, samples, c.limit);
        ASSERT_TRUE(magnitudes.has_value()) << magnitudes.error().message();
        std::vector<float> frame(c.n, 0.0f);
        const std::size_t used = std::min<std::size_t>(c.samples, c.limit);
        // Weights come from the start of the full-length window, not from one shrunk to the used
        // samples: with 10 samples in a frame of 64, only its rising edge applies.
        for (std::size_t i = 0; i < used; ++i) frame[i] = samples[i] * plan.window()[i];
        const auto expected = reference_dft(frame);
        ASSERT_EQ(magnitudes->size(), c.n / 2 + 1);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // At most 64 terms of magnitude <= 1, rounded in single precision.
            EXPECT_NEAR((*magnitudes)[k], std::abs(expected[k]), 1e-5) << "bin " << k;
        }
    }
}

TEST(StftPlan, ConstantFramePeaksAtDcAndZeroLimitIsSilent) {
    const StftPlan plan = make_plan(64);
    const std::vector<float> ones(64, 1.0f);
    auto magnitudes = stft_magnitude_spectrum(plan, ones, 64);
    ASSERT_TRUE(magnitudes.has_value());
    // All terms add in phase at bin 0, giving the window's sum. Of its 64 cosines, 63 cancel over
    // a full turn and the last repeats cos 0 = 1, so the sum is (64 - 1) / 2.
    EXPECT_EQ(std::max_element(magnitudes->begin(), magnitudes->end()) - magnitudes->begin(), 0);
    // The Hann window of 64 points sums to 31.5.
    EXPECT_NEAR((*magnitudes)[0], 31.5, 1e-4);

    // A limit of 0 is valid input, not an error: the frame is all padding and still yields its 33
    // bins.
    auto silent = stft_magnitude_spectrum(plan, ones, 0);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(*silent, std::vector<float>(33, 0.0f));
}

TEST(SpectrumError, Texts) {
    auto zero = new_stft_plan(0);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(), "STFT frame size must be nonzero");

    const StftPlan plan = make_plan(2048);
    // The limit is what must fit the frame, not the sample count: the same 4096 samples are
    // accepted below with a limit of 2048.
    auto over = stft_magnitude_spectrum(plan, std::vector<float>(4096, 0.0f), 2049);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message(), "STFT input limit 2049 exceeds planned frame size 2048");
    EXPECT_TRUE(stft_magnitude_spectrum(plan, std::vector<float>(4096, 0.0f), 2048).has_value());

    EXPECT_EQ((SpectrumError{SpectrumError::Fft{"no memory"}}).message(), "FFT failed: no memory");
}

}  // namespace
}  // namespace fft
