#include "fx/dattorro_reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace fx {
namespace {

std::vector<std::size_t> ring_lengths(const DattorroReverb& rv) {
    std::vector<std::size_t> lengths{rv.pre_delay.length()};
    for (const auto* rings : {&rv.input_diffusers, &rv.lane_allpasses, &rv.lane_delays}) {
        for (const SampleHistory& ring : *rings) lengths.push_back(ring.length());
    }
    for (const auto* rings : {&rv.left_outputs, &rv.right_outputs}) {
        for (const SampleHistory& ring : *rings) lengths.push_back(ring.length());
    }
    return lengths;
}

std::size_t nonzero_samples(const DattorroReverb& rv) {
    std::size_t total = rv.pre_delay.nonzero;
    for (const auto* rings : {&rv.input_diffusers, &rv.lane_allpasses, &rv.lane_delays}) {
        for (const SampleHistory& ring : *rings) total += ring.nonzero;
    }
    for (const auto* rings : {&rv.left_outputs, &rv.right_outputs}) {
        for (const SampleHistory& ring : *rings) total += ring.nonzero;
    }
    return total;
}

TEST(DattorroReverb, RingLengthsFollowTheRate) {
    const std::vector<std::size_t> at_48k = {3072, 147, 112, 384, 282,        // pre-delay, input diffusers
                                             142 + 5, 107 + 5, 379 + 5, 277 + 5,  // lane all-passes: base + depth 4 + 1
                                             672, 4453, 1800, 3720, 677, 913, 677, 913};
    EXPECT_EQ(ring_lengths(new_dattorro_reverb(48000.0f)), at_48k);
    EXPECT_EQ(ring_lengths(new_dattorro_reverb(std::numeric_limits<float>::quiet_NaN())), at_48k);

    const DattorroReverb low = new_dattorro_reverb(8000.0f);
    EXPECT_EQ(low.modulation_depth, 1u);
    EXPECT_EQ(low.pre_delay.length(), 512u);
    EXPECT_EQ(low.lane_allpasses[0].length(), low.lane_allpass_base[0] + 2);
    EXPECT_EQ(new_dattorro_reverb(1000.0f).rate_hz, 8000.0f);
    EXPECT_EQ(new_dattorro_reverb(1e6f).rate_hz, 384000.0f);
}

TEST(DattorroReverb, SilenceLeavesEveryRingEmpty) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    for (int n = 0; n < 10000; ++n) {
        const auto [left, right] = process_reverb_sample(rv, 0.0f, 0.0f);
        ASSERT_EQ(left, 0.0f);
        ASSERT_EQ(right, 0.0f);
    }
    EXPECT_EQ(nonzero_samples(rv), 0u);
}

TEST(DattorroReverb, WithoutDecayOnlyTheTankInputReachesTheDelayLines) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_decay(rv, 0.0f);
    process_reverb_sample(rv, 1.0f, 1.0f);
    for (int n = 0; n < 3000; ++n) process_reverb_sample(rv, 0.0f, 0.0f);
    EXPECT_GT(rv.pre_delay.nonzero, 0u);
    EXPECT_GT(rv.lane_delays[0].nonzero, 0u);
    EXPECT_GT(rv.lane_delays[2].nonzero, 0u);
    EXPECT_EQ(rv.lane_delays[1].nonzero, 0u);
    EXPECT_EQ(rv.lane_delays[3].nonzero, 0u);
}

TEST(DattorroReverb, ImpulseRingsOnAndPreDelayHoldsBackTheTail) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    rv.mix = 1.0f;
    std::vector<float> left(48000);
    process_reverb_sample(rv, 1.0f, 1.0f);
    for (float& sample : left) sample = process_reverb_sample(rv, 0.0f, 0.0f).first;
    // 20 ms of pre-delay is 960 samples; the tank adds its own delay on top.
    for (std::size_t n = 0; n < 960; ++n) ASSERT_EQ(left[n], 0.0f) << n;
    double late_energy = 0.0;
    for (std::size_t n = 24000; n < left.size(); ++n) late_energy += left[n] * left[n];
    EXPECT_GT(late_energy, 1e-6);
    for (float sample : left) ASSERT_TRUE(std::isfinite(sample));
}

TEST(DattorroReverb, MixZeroReturnsTheInputExactly) {
    DattorroReverb rv = new_dattorro_reverb(44100.0f);
    rv.mix = 0.0f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const float l = dist(rng);
        const float r = dist(rng);
        const auto [out_l, out_r] = process_reverb_sample(rv, l, r);
        ASSERT_EQ(out_l, l);
        ASSERT_EQ(out_r, r);
    }
}

TEST(DattorroReverb, SettersIgnoreNonFiniteValuesAndLimitTheRest) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_decay(rv, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(rv.decay, 0.8f);
    set_reverb_decay(rv, 2.0f);
    EXPECT_EQ(rv.decay, 0.999f);

    auto damping_hz = [&] { return -std::log(1.0 - rv.damping_coefficient) * 48000.0 / (2.0 * std::numbers::pi); };
    // The coefficient is a float: 0.1 Hz covers its rounding.
    EXPECT_NEAR(damping_hz(), 7200.0, 0.1);
    set_reverb_damping(rv, 0.0f);
    EXPECT_NEAR(damping_hz(), 11000.0, 0.1);
    set_reverb_damping(rv, 0.999f);
    EXPECT_NEAR(damping_hz(), 1509.5, 0.1);
    set_reverb_damping(rv, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rv.damping, 0.999f);
    EXPECT_NEAR(damping_hz(), 1509.5, 0.1);
}

TEST(DattorroReverb, ResetEqualsFresh) {
    DattorroReverb used = new_dattorro_reverb(48000.0f);
    used.width.target = 0.5f;  // a glide in progress is snapped by the reset
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int n = 0; n < 5000; ++n) process_reverb_sample(used, dist(rng), dist(rng));
    reset_reverb(used);
    EXPECT_FALSE(used.started);
    EXPECT_EQ(nonzero_samples(used), 0u);

    DattorroReverb fresh = new_dattorro_reverb(48000.0f);
    fresh.width = {0.5f, 0.5f};
    for (int n = 0; n < 5000; ++n) {
        const float l = dist(rng);
        const float r = dist(rng);
        ASSERT_EQ(process_reverb_sample(used, l, r), process_reverb_sample(fresh, l, r)) << n;
    }
}

TEST(DattorroReverb, ZeroWidthMakesTheWetSignalMono) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    rv.mix = 1.0f;
    rv.width = {0.0f, 0.0f};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    bool any_wet = false;
    for (int n = 0; n < 4000; ++n) {
        const auto [l, r] = process_reverb_sample(rv, dist(rng), dist(rng));
        ASSERT_EQ(l, r);
        any_wet = any_wet || l != 0.0f;
    }
    EXPECT_TRUE(any_wet);
}

}  // namespace
}  // namespace fx
