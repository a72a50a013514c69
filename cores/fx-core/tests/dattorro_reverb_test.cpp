/*
 * Drives the stereo reverb through its frame and block functions and checks storage, silence,
 * impulse tails, modulation, setters, reset and decay time. The DattorroReverb object carries the
 * state between calls: rings that count their nonzero samples, LFO phases, and some parameters
 * that glide once the first frame has been processed. Before that frame, setters for gliding
 * parameters take effect at once, so the order of setter and process calls matters in several
 * tests. For the decay time, an impulse response is band filtered, integrated backwards and fitted
 * with a line.
 */
#include "fx/dattorro_reverb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

// Collects the lengths in the order the expected rows use: pre-delay, input diffusers, lane
// all-passes, lane delays, left outputs, right outputs. Another order here would break the
// comparison with those rows.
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

// Adds up the counters that the rings keep, without scanning samples, so the total is only as good
// as the counting done on writes and on reset.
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

TEST(DattorroReverb, RingLengthsAndStorageFollowTheRate) {
    struct Case {
        float rate;
        std::vector<std::size_t> lengths;  // pre-delay, diffusers, lane all-passes, lane delays, outputs
    };
    // Lengths scale with the rate: the 200 ms of longest pre-delay are 9600 frames at 48000 Hz and
    // 1600 at 8000 Hz. The NaN row repeats the 48000 Hz row, the fallback rate, while finite rates
    // outside the range move to its ends, 8000 and 384000 Hz.
    const std::vector<Case> cases = {
        {48000.0f,
         {3072 + 9600, 147, 112, 384, 282, 142 + 5, 107 + 5, 379 + 5, 277 + 5, 672, 4453, 1800, 3720, 677, 913, 677, 913}},
        {96000.0f, {6144 + 19200, 294, 224, 768, 564, 284 + 9, 214 + 9, 758 + 9, 554 + 9, 1344, 8906, 3600, 7440, 1354,
                    1826, 1354, 1826}},
        {44100.0f, {2822 + 8820, 135, 103, 353, 259, 130 + 5, 98 + 5, 348 + 5, 254 + 5, 617, 4091, 1654, 3418, 622, 839,
                    622, 839}},
        {8000.0f, {512 + 1600, 25, 19, 64, 47, 24 + 2, 18 + 2, 63 + 2, 46 + 2, 112, 742, 300, 620, 113, 152, 113, 152}},
        {std::numeric_limits<float>::quiet_NaN(),
         {3072 + 9600, 147, 112, 384, 282, 142 + 5, 107 + 5, 379 + 5, 277 + 5, 672, 4453, 1800, 3720, 677, 913, 677, 913}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const DattorroReverb rv = new_dattorro_reverb(c.rate);
        EXPECT_EQ(ring_lengths(rv), c.lengths);
        std::uint64_t samples = 0;
        for (std::size_t length : c.lengths) samples += length;
        const auto storage = dattorro_reverb_storage(c.rate);
        ASSERT_TRUE(storage.has_value());
        // Four bytes for each float sample, and 17 rings: one pre-delay, three groups of four and
        // two groups of two.
        EXPECT_EQ(*storage, (StorageSize{4 * samples, 17}));
    }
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
    // After 3000 frames the impulse has passed the 960-frame pre-delay but is still stored in that
    // ring, which holds 12672 samples. Lane delays 1 and 3 are fed only through the decay gain, so
    // with a decay of 0 they must stay empty.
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
    // The impulse frame was processed before this loop, so left[n] is the output n + 1 frames
    // after it.
    for (float& sample : left) sample = process_reverb_sample(rv, 0.0f, 0.0f).first;
    // 20 ms of pre-delay is 960 samples; the tank adds its own delay on top.
    for (std::size_t n = 0; n < 960; ++n) ASSERT_EQ(left[n], 0.0f) << n;
    double late_energy = 0.0;
    for (std::size_t n = 24000; n < left.size(); ++n) late_energy += left[n] * left[n];
    EXPECT_GT(late_energy, 1e-6);
    for (float sample : left) ASSERT_TRUE(std::isfinite(sample));
}

TEST(DattorroReverb, BlocksGiveTheFramesOfTheFrameByFramePath) {
    struct Case {
        const char* name;
        float rate;
        std::size_t block;
        float pre_delay_ms;  // after the change
    };
    const Case cases[] = {
        {"48 kHz in blocks of 64", 48000.0f, 64, 150.0f},
        {"44.1 kHz in odd blocks", 44100.0f, 37, 0.0f},
        {"8 kHz, short rings, one frame at a time", 8000.0f, 1, 200.0f},
        {"96 kHz in blocks longer than a sub-block", 96000.0f, 1000, 5.0f},
        {"384 kHz in pairs of frames", 384000.0f, 2, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DattorroReverb frames = new_dattorro_reverb(c.rate);
        DattorroReverb blocks = new_dattorro_reverb(c.rate);
        fx_test::expect_blocks_match_frames(
            frames, blocks, 12000, c.block, 5000,
            [](DattorroReverb& rv, float l, float r) { return process_reverb_sample(rv, l, r); },
            [](DattorroReverb& rv, std::span<float> l, std::span<float> r) { process_reverb_block(rv, l, r); },
            [&](DattorroReverb& rv) {
                set_reverb_diffusion(rv, 0.4f, 0.7f);  // glides
                set_reverb_predelay(rv, c.pre_delay_ms);
                set_reverb_decay(rv, 0.95f);
                set_reverb_damping(rv, 0.1f);
                set_reverb_mix(rv, 0.6f);
                set_reverb_filters_and_width(rv, 120.0, 9000.0, 1.6);
            });
        // The counters must agree as well, because an error in the block path's counting need not
        // show in its output.
        EXPECT_EQ(nonzero_samples(frames), nonzero_samples(blocks));
    }
}

TEST(DattorroReverb, LaneOffsetsFollowTheLibrarySineOnEveryFrame) {
    for (const float rate : {8000.0f, 44100.0f, 384000.0f}) {
        SCOPED_TRACE(rate);
        DattorroReverb rv = new_dattorro_reverb(rate);
        const float depth = static_cast<float>(rv.modulation_depth);
        for (int n = 0; n < 200000; ++n) {
            // Copied before the call, because processing a frame advances the phases while the
            // frame's offset follows from the phase it began with.
            const std::array<float, 4> phases = rv.lfo_phase;
            process_reverb_sample(rv, 0.0f, 0.0f);
            for (std::size_t k = 0; k < 4; ++k) {
                // Maps the sine from -1..1 to 0..depth and rounds to whole frames: with a depth of
                // 8, a sine of 0.5 gives 1.5 * 0.5 * 8 = 6. The limits on the next line keep a
                // negative value out of the unsigned cast and the offset within the depth.
                const long wobble = std::lround((std::sin(phases[k]) + 1.0f) * 0.5f * depth);
                const auto expected = std::min(static_cast<std::size_t>(std::max(wobble, 0L)), rv.modulation_depth);
                ASSERT_EQ(rv.lane_offset[k], expected) << "lane " << k << ", frame " << n;
            }
        }
    }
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
        // The comparison is exact: at mix 0 the wet path may not add even a rounding error to the
        // dry signal.
        ASSERT_EQ(out_l, l);
        ASSERT_EQ(out_r, r);
    }
}

TEST(DattorroReverb, PlugInSettersLimitTheirValuesAndIgnoreNaN) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        void (*set)(DattorroReverb&, float);
        float DattorroReverb::*field;
        float value;
        float expected;
    };
    // Each row runs on a new reverb, so the NaN rows show that the defaults 0.8, 0.3 and 20 ms are
    // left alone. Finite values move to the nearest limit.
    const Case cases[] = {
        {"decay 1.5", set_reverb_decay, &DattorroReverb::decay, 1.5f, 0.999f},
        {"decay NaN", set_reverb_decay, &DattorroReverb::decay, kNaN, 0.8f},
        {"mix -1", set_reverb_mix, &DattorroReverb::mix, -1.0f, 0.0f},
        {"mix NaN", set_reverb_mix, &DattorroReverb::mix, kNaN, 0.3f},
        {"pre-delay 500 ms", set_reverb_predelay, &DattorroReverb::pre_delay_ms, 500.0f, 200.0f},
        {"pre-delay -3 ms", set_reverb_predelay, &DattorroReverb::pre_delay_ms, -3.0f, 0.0f},
        {"pre-delay NaN", set_reverb_predelay, &DattorroReverb::pre_delay_ms, kNaN, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DattorroReverb rv = new_dattorro_reverb(48000.0f);
        c.set(rv, c.value);
        EXPECT_EQ(rv.*c.field, c.expected);
    }

    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_diffusion(rv, 1.5f, -2.0f);  // not started: current values follow
    EXPECT_EQ(rv.input_diffusion.value, 1.0f);
    EXPECT_EQ(rv.tank_diffusion.value, 0.0f);
    // Processing one frame marks the reverb as started. From here on the diffusion setter changes
    // only targets, and a NaN leaves the earlier target of 1 in place.
    process_reverb_sample(rv, 0.0f, 0.0f);
    set_reverb_diffusion(rv, kNaN, 0.5f);  // started: targets only
    EXPECT_EQ(rv.input_diffusion.target, 1.0f);
    EXPECT_EQ(rv.tank_diffusion.target, 0.5f);
    EXPECT_EQ(rv.tank_diffusion.value, 0.0f);
}

TEST(DattorroReverb, SettersIgnoreNonFiniteValuesAndLimitTheRest) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_decay(rv, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(rv.decay, 0.8f);
    set_reverb_decay(rv, 2.0f);
    EXPECT_EQ(rv.decay, 0.999f);

    // Inverts coefficient = 1 - exp(-2 * pi * f / 48000) to recover the cutoff: about 0.6103 gives
    // 7200 Hz. The capture by reference makes each call read the coefficient left by the latest
    // setter.
    auto damping_hz = [&] { return -std::log(1.0 - rv.damping_coefficient) * 48000.0 / (2.0 * std::numbers::pi); };
    // The coefficient is a float: 0.1 Hz covers its rounding.
    EXPECT_NEAR(damping_hz(), 7200.0, 0.1);
    set_reverb_damping(rv, 0.0f);
    EXPECT_NEAR(damping_hz(), 11000.0, 0.1);
    // The checked cutoffs fit 11000 - 9500 * damping: 11000 - 9490.5 = 1509.5 Hz.
    set_reverb_damping(rv, 0.999f);
    EXPECT_NEAR(damping_hz(), 1509.5, 0.1);
    set_reverb_damping(rv, std::numeric_limits<float>::infinity());
    EXPECT_EQ(rv.damping, 0.999f);
    EXPECT_NEAR(damping_hz(), 1509.5, 0.1);
}

TEST(DattorroReverb, ResetEqualsFresh) {
    DattorroReverb used = new_dattorro_reverb(48000.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // This frame starts the reverb, so the settings that follow glide instead of taking effect at
    // once.
    process_reverb_sample(used, dist(rng), dist(rng));
    // Glides in progress are snapped by the reset.
    set_reverb_filters_and_width(used, 150.0, 6000.0, 0.5);
    set_reverb_diffusion(used, 0.4f, 0.3f);
    for (int n = 0; n < 5000; ++n) process_reverb_sample(used, dist(rng), dist(rng));
    reset_reverb(used);
    EXPECT_FALSE(used.started);
    EXPECT_EQ(nonzero_samples(used), 0u);

    // Not started yet, so these setters apply at once and give the values to which the reset must
    // have snapped the used reverb. Exact equality over 5000 frames also needs the LFO phases and
    // filter memories back at their start.
    DattorroReverb fresh = new_dattorro_reverb(48000.0f);
    set_reverb_filters_and_width(fresh, 150.0, 6000.0, 0.5);
    set_reverb_diffusion(fresh, 0.4f, 0.3f);
    for (int n = 0; n < 5000; ++n) {
        const float l = dist(rng);
        const float r = dist(rng);
        ASSERT_EQ(process_reverb_sample(used, l, r), process_reverb_sample(fresh, l, r)) << n;
    }
}

TEST(DattorroReverb, ZeroWidthMakesTheWetSignalMono) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    rv.mix = 1.0f;
    set_reverb_filters_and_width(rv, 0.0, 0.0, 0.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    // Guards against passing on silence, where left and right are equal too.
    bool any_wet = false;
    for (int n = 0; n < 4000; ++n) {
        const auto [l, r] = process_reverb_sample(rv, dist(rng), dist(rng));
        ASSERT_EQ(l, r);
        any_wet = any_wet || l != 0.0f;
    }
    EXPECT_TRUE(any_wet);
}

// The left impulse response, wet only, without damping or pre-delay.
std::vector<float> impulse_response(float decay, std::size_t frames) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_mix(rv, 1.0f);
    set_reverb_damping(rv, 0.0f);
    set_reverb_predelay(rv, 0.0f);
    set_reverb_decay(rv, decay);
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n) out[n] = process_reverb_sample(rv, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f).first;
    return out;
}

// Two passes of a one-octave band-pass (constant 0 dB peak) around `centre_hz`.
std::vector<double> octave_band(const std::vector<float>& x, double centre_hz) {
    const double w = 2.0 * std::numbers::pi * centre_hz / 48000.0;
    // This is sin(w) / (2 * Q) with Q = sqrt(2), the quality of a band one octave wide.
    const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            // There is no x1 term because b1 is 0 for this band-pass. Filtering is in place, so v
            // must be saved in x1 before it is overwritten with the output.
            const double out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// Schroeder's backward integration, then a least-squares line through the
// decay curve between -5 and -35 dB (T30), extrapolated to 60 dB.
double t30_seconds(const std::vector<double>& y) {
    std::vector<double> curve(y.size());
    double tail = 0.0;
    // The test n-- > 0 visits the last index down to 0 without wrapping the unsigned counter. Each
    // entry becomes the energy from n to the end: samples 2, 1, 1 give 6, 2, 1. The input must
    // hold some energy, or the levels below become 0 / 0.
    for (std::size_t n = y.size(); n-- > 0;) curve[n] = tail += y[n] * y[n];
    double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
    for (std::size_t n = 0; n < y.size(); ++n) {
        const double level = 10.0 * std::log10(curve[n] / curve[0]);
        if (level > -5.0 || level < -35.0) continue;
        const double t = n / 48000.0;
        sx += t;
        sy += level;
        sxx += t * t;
        sxy += t * level;
        ++count;
    }
    // The slope is in dB per second and negative for a decaying signal: -30 dB per second gives 2
    // s. The fit needs at least two points inside the window, or the denominator is 0.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

TEST(DattorroReverb, DecayTimeFollowsTheTankLoop) {
    constexpr double kLoopSeconds = 0.06016;  // mean of 814, 4560, 2179 and 3997 frames at 48000 Hz
    for (const float decay : {0.8f, 0.9f, 0.95f}) {
        // The level falls by -20 * log10(decay) dB per mean tank section, so 60 dB takes 3 /
        // -log10(decay) sections. For a decay of 0.8 that is about 30.96 * 0.06016 = 1.86 s.
        const double expected = 3.0 * kLoopSeconds / -std::log10(decay);
        // Long enough that the truncated tail does not bend the curve above -35 dB.
        const std::vector<float> ir = impulse_response(decay, static_cast<std::size_t>(1.1 * expected * 48000));
        for (const double band : {500.0, 1000.0}) {
            SCOPED_TRACE("decay " + std::to_string(decay) + ", band " + std::to_string(band));
            // Measured 2 to 8 % off: the lanes' modulation and the 25 Hz low cut.
            EXPECT_NEAR(t30_seconds(octave_band(ir, band)), expected, 0.1 * expected);
        }
    }
}

// Returns 0 also when nothing comes out within one second, so a caller has to check for a result
// above 0 before relying on it.
std::size_t first_wet_frame(float predelay_ms) {
    DattorroReverb rv = new_dattorro_reverb(48000.0f);
    set_reverb_mix(rv, 1.0f);
    set_reverb_predelay(rv, predelay_ms);
    for (std::size_t n = 0; n < 48000; ++n) {
        const auto [l, r] = process_reverb_sample(rv, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        if (l != 0.0f || r != 0.0f) return n;
    }
    return 0;
}

TEST(DattorroReverb, PreDelayMovesTheWetSignalByItsFrames) {
    const std::size_t undelayed = first_wet_frame(0.0f);
    EXPECT_GT(undelayed, 0u);
    // The tank's own delay is in both results, so the difference is the pre-delay alone: 150 * 48
    // = 7200 frames. The 200 ms below are the setter's upper limit.
    EXPECT_EQ(first_wet_frame(150.0f), undelayed + 7200);
    EXPECT_EQ(first_wet_frame(200.0f), undelayed + 9600);
}

}  // namespace
}  // namespace fx
