/*
 * Checks the stereo detune: its pitch shift, the splices that keep a voice near its base delay,
 * and its gains, filters and reset. A voice reads a delay line at base plus offset, and a pitch
 * ratio other than 1 makes the offset drift by 1 - ratio each frame. Before it strays too far, a
 * crossfade moves it to a better matching position, found by find_splice_position. Tests drive
 * this through stereo_detune_process, change settings with stereo_detune_apply_params, and read
 * the voice state directly.
 */
#include "fx/modulation/stereo_detune.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr double kRate = 48000.0;

StereoDetuneValues defaults() { return fx_test::catalogue_defaults<17>(GraphNodeKind::StereoDetune); }

StereoDetune make(const StereoDetuneValues& v) {
    return stereo_detune_new(*delay_line_layout(kStereoDetuneMaximumMs, kRate), v);
}

// Voice A alone and fully wet: no dry signal, voice B silent, no transient
// protection, no drift.
StereoDetuneValues voice_a_alone(double cents) {
    // Starts from the defaults, so the voice keeps its default delay of 816 samples (17 ms) and
    // level of 0.28; several tests count on both numbers.
    StereoDetuneValues v = defaults();
    v[0] = 0;
    v[2] = cents;
    v[8] = 0;
    v[12] = 0;
    v[14] = 0;
    return v;
}

using fx_test::noise;

float sine(int n, double hz) { return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * n / kRate)); }

TEST(StereoDetune, AStaticVoiceIsTheConditionedInputAtItsBaseDelay) {
    StereoDetuneValues v = voice_a_alone(0);
    StereoDetune d = make(v);
    // The same conditioning, run beside it.
    StateVariableFilter hp = state_filter_new(kRate), lp = state_filter_new(kRate);
    // The order matters for the exact comparison: high-pass first, then low-pass on its output,
    // both with the Butterworth Q of 0.7071.
    state_filter_set(hp, v[10], 0.7071067811865476);
    state_filter_set(lp, v[11], 0.7071067811865476);
    std::vector<float> conditioned;
    std::uint32_t seed = 1;
    const float level = 0.28f;
    for (int n = 0; n < 4000; ++n) {
        const float x = noise(seed);
        const auto y = stereo_detune_process(d, x, 0.0f);
        // Before frame 816 nothing has reached the voice yet. The level is multiplied in before
        // the pan gain, as a different order could round differently and fail the exact test.
        const float expected = n >= 816 ? conditioned[n - 816] * level : 0.0f;
        ASSERT_EQ(y[0], expected * d.voices[0].pan_left) << "frame " << n;
        ASSERT_EQ(y[1], expected * d.voices[0].pan_right) << "frame " << n;
        conditioned.push_back(static_cast<float>(state_filter_step(lp, state_filter_step(hp, x).high).low));
    }
    // At 0 cents the ratio is 1, so the voice has no drift and no cause to splice.
    EXPECT_EQ(d.voices[0].fading, 0u);
    EXPECT_EQ(d.voices[0].offset, 0.0);
}

TEST(StereoDetune, PanGainsKeepEqualPower) {
    struct Case {
        double pan;
        float left, right;
    };
    for (const Case& c :
         {Case{-1, 1, 0}, Case{0, 0.70710677f, 0.70710677f}, Case{1, 0, 1}, Case{-0.84, 0.95916630f, 0.28284271f}}) {
        SCOPED_TRACE(c.pan);
        StereoDetuneValues v = defaults();
        v[6] = c.pan;
        const StereoDetune d = make(v);
        EXPECT_NEAR(d.voices[0].pan_left, c.left, 1e-6f);
        EXPECT_NEAR(d.voices[0].pan_right, c.right, 1e-6f);
    }
}

TEST(StereoDetune, TwelveCentsUpMovesASineToItsNewPitch) {
    StereoDetune d = make(voice_a_alone(12));
    const int frames = 2 * 48000;
    std::vector<double> out(frames);
    for (int n = 0; n < frames; ++n) out[n] = stereo_detune_process(d, sine(n, 440), 0.0f)[0];
    // Hann-windowed spectrum on a 0.05 Hz grid, its peak refined by a parabola.
    for (int n = 0; n < frames; ++n) out[n] *= 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (frames - 1));
    const auto power = [&](double hz) {
        // The phasor turns by a fixed angle for each sample, which measures the power at a
        // frequency of free choice. The bins of a transform over two seconds would lie 0.5 Hz
        // apart, too coarse here.
        const std::complex<double> turn = std::polar(1.0, 2.0 * std::numbers::pi * hz / kRate);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (int n = 0; n < frames; ++n) {
            sum += out[n] * phasor;
            phasor *= turn;
        }
        return std::norm(sum);
    };
    constexpr double kStep = 0.05;
    std::vector<double> grid;
    for (double hz = 436.0; hz <= 450.0; hz += kStep) grid.push_back(power(hz));
    // The two end points are left out so that the peak has a neighbour on both sides for the
    // parabola.
    const auto peak = static_cast<std::size_t>(std::max_element(grid.begin() + 1, grid.end() - 1) - grid.begin());
    const double a = grid[peak - 1], b = grid[peak], c = grid[peak + 1];
    // The fraction is the vertex of the parabola through the three points. Powers 1, 4 and 3 would
    // give 0.5 x (1 - 3) / (1 - 8 + 3) = 0.25 of a step towards the larger neighbour.
    const double best_hz = 436.0 + kStep * (static_cast<double>(peak) + 0.5 * (a - c) / (a - 2.0 * b + c));
    // The target is 443.06 Hz, so an unshifted 440 Hz sine would fall well outside the tolerance.
    EXPECT_NEAR(best_hz, 440.0 * std::exp2(12.0 / 1200.0), 0.5);
}

TEST(StereoDetune, ADriftingVoiceSplicesBackNearItsBase) {
    StereoDetune d = make(voice_a_alone(-40));
    // The smaller bound wins: 0.58 x 816 = 473.3 samples against 624. At -40 cents the ratio is
    // 0.9772, so the offset grows by 0.0228 a frame and needs about 20700 frames to get there from
    // zero. Three seconds leave room for several splices.
    const double limit = std::min(0.58 * 816, 0.013 * kRate);
    double largest = 0.0;
    std::size_t splices = 0;
    std::uint64_t was_fading = 0;
    for (int n = 0; n < 3 * 48000; ++n) {
        stereo_detune_process(d, sine(n, 220), sine(n, 330));
        largest = std::max(largest, std::fabs(d.voices[0].offset));
        // Counts the frames where a fade begins, not those where it is running.
        splices += d.voices[0].fading != 0 && was_fading == 0;
        was_fading = d.voices[0].fading;
    }
    EXPECT_GE(splices, 2u);
    // One sample of slack, because the offset may step over the limit before the splice responds.
    EXPECT_LT(largest, limit + 1.0);
}

TEST(StereoDetune, ChangingTheVoiceDelayCrossfadesOverSixMilliseconds) {
    StereoDetuneValues v = defaults();
    StereoDetune d = make(v);
    std::uint32_t seed = 2;
    for (int n = 0; n < 1000; ++n) stereo_detune_process(d, noise(seed), noise(seed));
    // Saved before the change, as the old read position must live on as the fading one.
    const double old_position = d.voices[0].base + d.voices[0].offset;
    v[4] = 40;
    stereo_detune_apply_params(d, v);
    stereo_detune_process(d, noise(seed), noise(seed));
    EXPECT_EQ(d.voices[0].base, 40 * 48.0);
    // The old position keeps moving at the voice's pitch during the fade, by 1 - ratio in the one
    // frame run so far.
    EXPECT_NEAR(d.voices[0].fade_position, old_position + (1.0 - d.voices[0].ratio * 1.0), 0.01);
    // Starts at 1 because the frame that began the fade has already run. The full count is 6 ms x
    // 48 = 288.
    std::size_t fading = 1;
    while (d.voices[0].fading != 0 && fading < 1000) {
        stereo_detune_process(d, noise(seed), noise(seed));
        ++fading;
    }
    EXPECT_EQ(fading, 288u);
}

TEST(StereoDetune, SilenceMakesTheSearchReturnThePreferredPosition) {
    const StereoDetune d = make(defaults());
    const SpliceContext context{d.left, d.right, 0.0f};
    // Silence offers nothing to match, so the result falls back on the preferred 500, which lies
    // inside the range of 400 to 900.
    EXPECT_EQ(find_splice_position(context, 1200.0, 400.0, 900.0, 500.0, kRate), 500.0);
}

TEST(StereoDetune, TheSearchFindsTheMatchingPeriod) {
    // A 200 Hz sine (240 samples a period): the best match for position 1000
    // inside [1100, 1400] is one period further back, 1240.
    StereoDetune d = make(defaults());
    // Pushed straight into the lines, so no filter shifts the sine and the expected position is
    // exact.
    for (int n = 0; n < 6000; ++n) {
        d.left.push(sine(n, 200));
        d.right.push(0.0f);
    }
    const SpliceContext context{d.left, d.right, 0.0f};
    // The preferred position is 1300, so landing on 1240 shows that a good match outweighs the
    // preference. Neighbouring matches at 760 and 1480 lie outside the range.
    EXPECT_NEAR(find_splice_position(context, 1000.0, 1100.0, 1400.0, 1300.0, kRate), 1240.0, 1.0);
}

TEST(StereoDetune, VoiceInputOneFeedsBothVoicesTheAverage) {
    StereoDetuneValues v = voice_a_alone(0);
    v[10] = 0;  // no high-pass, so a steady level passes
    StereoDetune d = make(v);
    std::array<float, 2> y{};
    // Long enough for the steady level to get through the 816-sample delay and settle.
    for (int n = 0; n < 2000; ++n) y = stereo_detune_process(d, 0.5f, 0.0f);
    EXPECT_NEAR(y[0], 0.5f * 0.28f * d.voices[0].pan_left, 1e-5f);
    v[16] = 1;
    stereo_detune_apply_params(d, v);
    // The input mix has to finish its glide to exactly 1, and the result still has to pass the
    // delay. The average of 0.5 and 0 is 0.25, half the earlier level.
    for (int n = 0; n < 5000; ++n) y = stereo_detune_process(d, 0.5f, 0.0f);
    EXPECT_EQ(d.voice_input, 1.0f);
    EXPECT_NEAR(y[0], 0.25f * 0.28f * d.voices[0].pan_left, 1e-5f);
}

TEST(StereoDetune, WetLowCutZeroClearsAndSkipsTheHighPass) {
    StereoDetuneValues v = defaults();
    StereoDetune d = make(v);
    std::uint32_t seed = 3;
    for (int n = 0; n < 1000; ++n) stereo_detune_process(d, noise(seed), noise(seed));
    EXPECT_NE(d.high_pass[0].ic1, 0.0);
    v[10] = 0;
    // The states are cleared by the parameter step itself, before another frame runs, so no old
    // signal is left in the filter for when the cut is turned on again.
    stereo_detune_apply_params(d, v);
    EXPECT_EQ(d.high_pass[0].ic1, 0.0);
    for (int n = 0; n < 1000; ++n) stereo_detune_process(d, noise(seed), noise(seed));
    // Still zero after a thousand frames of noise, which shows that the filter is skipped and not
    // run with a cutoff of 0.
    EXPECT_EQ(d.high_pass[0].ic1, 0.0);
    EXPECT_EQ(d.high_pass[1].ic2, 0.0);
}

TEST(StereoDetune, AnAttackRaisesTheGateAndLowersTheVoices) {
    StereoDetuneValues v = voice_a_alone(0);
    v[14] = 1;
    StereoDetune d = make(v);
    float gate = 0.0f;
    for (int n = 0; n < 4000; ++n) {
        // Frame 1000 is 20.83 periods into the sine, so the tone enters at about -0.43, a sharp
        // onset.
        const float x = n >= 1000 ? sine(n, 1000) : 0.0f;
        stereo_detune_process(d, x, x);
        gate = std::max(gate, d.voices[0].gate);
    }
    EXPECT_GT(gate, 0.5f);
    // Steady tone: the gate falls away again.
    for (int n = 4000; n < 48000; ++n) stereo_detune_process(d, sine(n, 1000), sine(n, 1000));
    EXPECT_LT(d.voices[0].gate, 0.05f);
}

TEST(StereoDetune, ResetMatchesAFreshInstance) {
    StereoDetuneValues v = defaults();
    v[16] = 1;
    StereoDetune used = make(v);
    std::uint32_t seed = 4;
    // Enough frames for the delay line, filters, input mix and voice positions to move well away
    // from their starting state.
    for (int n = 0; n < 40000; ++n) stereo_detune_process(used, noise(seed), noise(seed));
    stereo_detune_reset(used);
    StereoDetune fresh = make(v);
    fx_test::expect_same_output(used, fresh, 40000, seed,
                                [](auto& p, float l, float r) { return stereo_detune_process(p, l, r); });
}

TEST(StereoDetune, AnImpulseDecaysWithoutSubnormals) {
    StereoDetune d = make(defaults());
    const fx_test::ImpulseTail tail = fx_test::impulse_tail(
        5 * 48000, [&](float l, float r) { return stereo_detune_process(d, l, r); },
        [&] {
            bool subnormal = false;
            for (const DetuneVoice& voice : d.voices) {
                for (float s : {voice.fast, voice.slow, voice.gate}) subnormal = subnormal || fx_test::is_subnormal(s);
            }
            for (const auto* f : {&d.high_pass[0], &d.low_pass[0], &d.low_pass[1]}) {
                subnormal = subnormal || fx_test::is_subnormal(f->ic1) || fx_test::is_subnormal(f->ic2);
            }
            return subnormal || fx_test::is_subnormal(d.left.back(1));
        });
    EXPECT_FALSE(tail.subnormal);
    EXPECT_EQ(tail.last[0], 0.0f);
}

TEST(StereoDetune, AllocatesLocksAndCallsNothingWhileRunning) {
    StereoDetune d = make(defaults());
    StereoDetuneValues moving = defaults();
    float sink = 0.0f;
    std::uint32_t seed = 23;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            moving[2] = -50 + n % 100;
            // The delay rises by 10 ms every 10000 frames, from 6 to 96, which sets off a
            // crossfade while the pitch setting is changing.
            moving[4] = 6 + (n / 10000) * 10;
            // Switching between 0 and 200 exercises both clearing the high-pass and starting it
            // again.
            moving[10] = (n / 20000) % 2 == 0 ? 0 : 200;
            moving[16] = (n / 30000) % 2;
            stereo_detune_apply_params(d, moving);
            const auto y = stereo_detune_process(d, noise(seed), noise(seed));
            sink += y[0] + y[1];
        }
        stereo_detune_reset(d);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx
