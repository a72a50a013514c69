/*
 * Feeds the true-peak limiter one stereo frame at a time with synthetic signals, then inspects the
 * returned frames or the limiter's own state. Output lags input by kTruePeakLatency, so frame 1000
 * reappears at 1384, and gains are decided once per block of kTruePeakBlock frames; expected
 * positions and timings follow from these two. The polyphase table serves both an independent peak
 * measurement of the output and the comparison of the vector phase sums with the scalar ones.
 */
#include "fx/outputdynamics/true_peak_limiter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/filters/polyphase_sinc_table.hpp"
#include "outputdynamics/phase_sums.hpp"
#include "platform/cpu_features.hpp"

namespace fx {
namespace {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// The limiter is passed by reference so that its gains can be read afterwards. The output is as
// long as the input, so the last kTruePeakLatency input frames remain inside the limiter.
Stereo run(TruePeakLimiter& l, const Stereo& in) {
    Stereo out;
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        const OutputFrame f = true_peak_limiter_sample(l, in.left[n], in.right[n]);
        out.left.push_back(f.left);
        out.right.push_back(f.right);
    }
    return out;
}

Stereo silence(std::size_t frames) { return {std::vector<float>(frames), std::vector<float>(frames)}; }

// The largest magnitude of the eight-phase reconstruction of `x`.
double eight_phase_peak(const std::vector<float>& x) {
    const PolyphaseSincTable& h = polyphase_sinc_table();
    double peak = 0.0;
    // `end` is one past the window's last sample. Only full windows are measured, so a signal
    // shorter than kTruePeakWindow yields 0.
    for (std::size_t end = kTruePeakWindow; end <= x.size(); ++end) {
        for (int i = 0; i < kPolyphasePhases; ++i) {
            double sum = 0.0;
            // The table keeps the eight phases of one tap side by side, hence 8 * j + i. Summing
            // in double keeps rounding well below the 1e-6 margin used by the caller.
            for (std::size_t j = 0; j < kTruePeakWindow; ++j)
                sum += h[8 * j + i] * double(x[end - kTruePeakWindow + j]);
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

TEST(TruePeakLimiter, SilenceAndSmallSignalsPassDelayedAndExact) {
    TruePeakLimiter l = new_true_peak_limiter(48000.0f, {});
    const Stereo quiet = run(l, silence(2000));
    EXPECT_TRUE(std::ranges::all_of(quiet.left, [](float x) { return x == 0.0f; }));
    // A peak of zero must give a gain of exactly 1, not a division by zero.
    EXPECT_EQ(l.gains[0], 1.0f);

    // Starts again from a new limiter, so the frame positions below count from its first frame.
    l = new_true_peak_limiter(48000.0f, {});
    Stereo in = silence(2000);
    in.left[1000] = 0.1f;
    in.right[1000] = -0.1f;
    const Stereo out = run(l, in);
    for (std::size_t n = 0; n < 2000; ++n) {
        SCOPED_TRACE(n);
        // 1000 + 384 = 1384. Exact equality on both sides shows that audio below the ceiling is
        // only delayed, neither scaled nor filtered.
        EXPECT_EQ(out.left[n], n == 1384 ? 0.1f : 0.0f);
        EXPECT_EQ(out.right[n], n == 1384 ? -0.1f : 0.0f);
    }
}

TEST(TruePeakLimiter, FullScaleImpulseReconstructsWithinTheCeiling) {
    TruePeakLimiterSettings s;
    s.ceiling_db = 0.0f;
    TruePeakLimiter l = new_true_peak_limiter(48000.0f, s);
    Stereo in = silence(4096);
    in.left[1000] = 1.0f;
    in.right[1000] = 1.0f;
    const Stereo out = run(l, in);
    // Eight phases can miss a crest lying between them, so the limiter aims below the 0 dB ceiling
    // by kEightPhaseShortfall, and the measured peak has to respect that lower limit.
    EXPECT_LE(eight_phase_peak(out.left), kEightPhaseShortfall * (1.0 + 1e-6));
    // The impulse must be turned down, but only slightly: the two bounds rule out both no limiting
    // and far too much.
    EXPECT_LT(out.left[1384], 0.99f);
    EXPECT_GT(out.left[1384], 0.9f);
}

TEST(TruePeakLimiter, TransientLinkDecidesWhetherTheQuietChannelFollows) {
    // Full link gives both channels the same gain; no link leaves the quiet one alone.
    const struct Case {
        float link;
        bool right_untouched;
    } cases[] = {{1.0f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TruePeakLimiterSettings s;
        s.transient_link = c.link;
        TruePeakLimiter l = new_true_peak_limiter(48000.0f, s);
        Stereo in = silence(4800);
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            // With the default ceiling of -1 dB, about 0.891, a 1.8 peak needs a gain near 0.5.
            // The right channel peaks at 0.2 and needs no reduction of its own.
            in.left[n] = std::sin(0.05 * n) * 1.8f;
            in.right[n] = std::sin(0.031 * n) * 0.2f;
        }
        const Stereo out = run(l, in);
        bool untouched = true;
        for (std::size_t n = kTruePeakLatency; n < in.left.size(); ++n) {
            // Exact comparison, as even a tiny gain change in the right channel counts as
            // following.
            untouched = untouched && out.right[n] == in.right[n - kTruePeakLatency];
        }
        EXPECT_EQ(untouched, c.right_untouched);
        EXPECT_LT(l.gains[0], 0.6f);
        EXPECT_EQ(l.gains[0] == l.gains[1], c.link == 1.0f);
        EXPECT_EQ(l.gains[1] == 1.0f, c.link == 0.0f);
    }
}

// The block gains decided after a single loud frame, one per block.
std::vector<float> decided_gains(TruePeakLimiterSettings s, int blocks) {
    TruePeakLimiter l = new_true_peak_limiter(48000.0f, s);
    std::vector<float> gains;
    // Frame 300 falls in the third block, frames 256 to 383.
    for (int n = 0; n < blocks * int(kTruePeakBlock); ++n) {
        (void)true_peak_limiter_sample(l, n == 300 ? 4.0f : 0.0f, 0.0f);
        // Sampled on the last frame of a block, once that block's gain has been decided.
        if (n % kTruePeakBlock == kTruePeakBlock - 1) gains.push_back(l.gains[0]);
    }
    return gains;
}

TEST(TruePeakLimiter, HoldKeepsTheGainForWholeBlocks) {
    TruePeakLimiterSettings s;
    s.hold_ms = 50.0f;
    const std::vector<float> gains = decided_gains(s, 40);
    const auto first = std::ranges::find_if(gains, [](float g) { return g < 1.0f; });
    // Stops the test here if nothing was reduced, as `first` is dereferenced next.
    ASSERT_NE(first, gains.end());
    // The first gain above the reduced one marks the start of the release.
    const auto rise = std::find_if(first, gains.end(), [&](float g) { return g > *first; });
    // The reducing block and 19 held blocks: ceil(50 / 2.6667) = 19.
    EXPECT_EQ(rise - first, 20);
}

TEST(TruePeakLimiter, ProgramReleaseSlowsTheReleaseFiveTimes) {
    // Works backwards from the gain after one release step to the time constant that produced it.
    const auto release_time = [](float program) {
        TruePeakLimiterSettings s;
        s.program_release = program;
        s.release_ms = 20.0f;
        TruePeakLimiter l = new_true_peak_limiter(48000.0f, s);
        // A long, deep reduction, as left behind by heavy program material.
        l.program_envelope = {1.0f, 1.0f};
        // Setting the state directly replaces a long loud passage and fixes the starting gain at
        // exactly 0.25.
        l.gains = {0.25f, 0.25f};
        for (int n = 0; n < 2 * int(kTruePeakBlock); ++n) (void)true_peak_limiter_sample(l, 0.0f, 0.0f);
        // One release step from 0.25 toward 1: 1 - exp(-block / release time).
        const double step = (l.gains[0] - 0.25) / 0.75;
        // For 20 ms and a block of 2.6667 ms the step is 1 - exp(-0.1333) = 0.1248, so the gain
        // goes from 0.25 to about 0.3436, and the logarithm recovers 20.
        return -l.block_ms / std::log(1.0 - step);
    };
    EXPECT_NEAR(release_time(0.0f), 20.0, 0.01);
    // The same state and setting, now with full program release, must act like about 100 ms
    // instead of 20.
    EXPECT_NEAR(release_time(1.0f) / release_time(0.0f), 5.0, 0.1);
}

TEST(TruePeakLimiter, TrimChangeGlidesOverSixMilliseconds) {
    TruePeakLimiter l = new_true_peak_limiter(48000.0f, {});
    std::vector<float> out;
    for (int n = 0; n < 4000; ++n) {
        // The change arrives before frame 1000 is fed, so it becomes audible when that frame
        // leaves the delay, at 1384.
        if (n == 1000) {
            TruePeakLimiterSettings s;
            s.trim_db = -6.0f;
            configure_true_peak_limiter(l, s);
        }
        out.push_back(true_peak_limiter_sample(l, 0.1f, 0.1f).left);
    }
    const float low = 0.1f * std::pow(10.0f, -6.0f / 20.0f);
    // The last frame that entered before the change is untouched, so reconfiguring keeps the audio
    // already in the delay.
    EXPECT_EQ(out[1383], 0.1f);
    EXPECT_LT(out[1384], 0.1f);
    // A first step of about 1/288 of the 0.0499 drop is 0.00017, giving 0.09983; a jump to the new
    // trim would fall far below this bound.
    EXPECT_GT(out[1384], 0.0998f);
    // One time constant (288 frames) covers 1 - 1/e of the step.
    EXPECT_NEAR((0.1f - out[1384 + 287]) / (0.1f - low), 1.0 - std::exp(-1.0), 0.01);
    // 2616 frames after the start, about nine time constants, some 6e-6 of the step is left,
    // inside the tolerance.
    EXPECT_NEAR(out[3999], low, 1e-5f);
}

TEST(TruePeakLimiter, SettingsAreSanitised) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    TruePeakLimiterSettings s{kNaN, 6.0f, 1.0f, 500.0f, kNaN, -1.0f, 2.0f, kNaN};
    sanitize_true_peak_limiter_settings(s);
    // NaN is replaced by a fixed value of the field, here 0, 0.35 and 0.65; numbers out of range
    // move to the nearest limit, such as 6 to 0 and 500 to 200.
    EXPECT_EQ(s, (TruePeakLimiterSettings{0.0f, 0.0f, 5.0f, 200.0f, 0.35f, 0.0f, 1.0f, 0.65f}));
    const TruePeakLimiter l = new_true_peak_limiter(kNaN, {});
    EXPECT_EQ(l.sample_rate, 48000.0f);
    EXPECT_FLOAT_EQ(l.ceiling, std::pow(10.0f, -1.0f / 20.0f) * kEightPhaseShortfall);
}

TEST(TruePeakLimiter, VectorPhaseSumsGiveTheScalarBits) {
    // Running AVX2 instructions on a processor without them would crash the test, so it is skipped
    // there.
    if (!platform::cpu_features().avx2) GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<LimiterEntry> window(kTruePeakWindow);
    std::uint32_t seed = 9;
    for (LimiterEntry& e : window) {
        // A fixed seed and unsigned wrap-around give the same window on each run.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly; divided by 2^22 and shifted they cover -2 up to,
        // but not including, 2.
        e.left = static_cast<float>(seed >> 8) / 4194304.0f - 2.0f;
        // Each field gets its own scale, so mixing up channels or weighted values would change the
        // sums.
        e.right = -0.3f * e.left + 1e-3f;
        e.left_w = e.left * 0.37f;
        e.right_w = e.right * 0.61f;
    }
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{128}}) {
        SCOPED_TRACE(k);
        PhaseSums scalar_left, scalar_right, vector_left, vector_right;
        phase_sums_scalar(window.data(), polyphase_sinc_table().data(), k, scalar_left, scalar_right);
        phase_sums_avx2(window.data(), polyphase_sinc_table().data(), k, vector_left, vector_right);
        for (const auto& [a, b] : {std::pair{&scalar_left, &vector_left}, std::pair{&scalar_right, &vector_right}}) {
            EXPECT_EQ(a->p, b->p);
            EXPECT_EQ(a->q, b->q);
            EXPECT_EQ(a->r, b->r);
            EXPECT_EQ(a->s, b->s);
        }
        // Two kernels that both left zeros would also compare equal; this makes sure that real
        // sums were compared.
        EXPECT_NE(scalar_left.q[3] + scalar_left.s[3], 0.0f);
    }
}

}  // namespace
}  // namespace fx
