/*
 * Tests the steps that turn a magnitude spectrum into formant-moving gains. A shifter holds the
 * constants derived from a sample rate and frame size, and a workspace holds the log spectrum,
 * envelope and cached lifter that successive frames share. The estimate writes the envelope into
 * the workspace, and the warp then reads it to produce gains stored as gain minus one, so that 0
 * means no change. The later tests cover the frame gate, the resynthesis of gains into a change
 * signal, and the joint treatment of two channels.
 */
#include "fx/formant_envelope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "formant_envelope_detail.hpp"
#include "formant_test_signals.hpp"

namespace fx {
namespace {

using test_signals::vowel;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

EnvelopeOptions default_options(std::uint32_t rate) {
    // The fields are the lower and upper band edge in Hz, the lifter length in milliseconds and
    // the gain limit in dB. At 8000 Hz the upper edge is 0.48 x 8000 = 3840, below Nyquist; from
    // 22050 Hz upwards the 6400 applies.
    return {100.0f, std::min(static_cast<float>(rate) * 0.48f, 6400.0f), 3.5f, 15.0f};
}

EnvelopeShifter make_shifter(std::uint32_t rate, std::uint64_t n) {
    auto shifter = build_envelope_shifter(rate, n, default_options(rate));
    EXPECT_TRUE(shifter.has_value()) << shifter.error().message();
    return std::move(*shifter);
}

fft::InvertibleStft make_stft(std::uint64_t n) {
    // A hop of a quarter frame makes four frames overlap at each sample.
    auto stft = fft::new_invertible_stft(n, n / 4);
    EXPECT_TRUE(stft.has_value());
    return std::move(*stft);
}

// Returns the n/2 + 1 bin magnitudes of the frame centred on the given sample, the input that the
// envelope estimate expects.
std::vector<float> frame_magnitudes(const fft::InvertibleStft& stft, const std::vector<float>& signal,
                                    std::uint64_t centre) {
    fft::StftWorkspace workspace = fft::new_stft_workspace(stft);
    auto spectrum = fft::stft_analyze_frame(workspace, signal, centre);
    EXPECT_TRUE(spectrum.has_value());
    std::vector<float> m;
    for (auto bin : *spectrum) m.push_back(std::abs(bin));
    return m;
}

TEST(FormantEnvelope, DerivedConstantsOfTheSupportedRates) {
    // For 44100 Hz the lifter is 3.5 ms, 154.35 cut to 154 samples, and hi is 2 x 154 + 1 = 309.
    // Bins are 21.53 Hz apart, so the first one at or above 100 Hz is 5 and the last one up to
    // 6400 Hz is 297, which makes 293 band bins.
    const struct Case {
        std::uint32_t rate;
        std::uint64_t n, lifter, lo, hi, k0, band;
    } cases[] = {
        {8000, 512, 28, 7, 57, 7, 239},      {22050, 1024, 77, 18, 155, 5, 293},
        {44100, 2048, 154, 37, 309, 5, 293}, {48000, 2048, 168, 40, 337, 5, 269},
        {96000, 4096, 336, 80, 673, 5, 269}, {192000, 8192, 672, 160, 1345, 5, 269},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const EnvelopeShifter s = make_shifter(c.rate, c.n);
        EXPECT_EQ(s.frame_size, c.n);
        EXPECT_EQ(s.default_lifter.cutoff(), c.lifter);
        EXPECT_EQ(s.default_lifter.low.size(), c.lifter + 1);
        EXPECT_EQ(s.search_start, c.lo);
        EXPECT_EQ(s.search_end, c.hi);
        EXPECT_EQ(s.first_band_bin, c.k0);
        EXPECT_EQ(s.band_weights.size(), c.band);
        EXPECT_EQ(s.lag_weights.size(), c.hi + 1);
        // This is 15 dB as a natural logarithm, 15 x ln(10) / 20, because the envelope is a
        // natural log as well.
        EXPECT_EQ(s.gain_limit, 1.7269388f);
        // The period of a 1200 Hz pitch, kept unrounded; the lo column is the same value rounded,
        // such as 36.75 to 37.
        EXPECT_EQ(s.shortest_period, static_cast<float>(c.rate) / 1200.0f);
    }
}

TEST(FormantEnvelope, LifterTaperAndMirror) {
    Lifter lifter = detail::new_lifter(40);
    detail::rebuild_lifter(lifter, 40);
    ASSERT_EQ(lifter.low.size(), 41u);
    ASSERT_EQ(lifter.high.size(), 40u);
    for (std::size_t k = 0; k <= 22; ++k) EXPECT_EQ(lifter.low[k], 1.0f) << k;  // up to 55 % of L
    EXPECT_NEAR(lifter.low[31], 0.5f, 1e-6);                                    // halfway down the taper: cos^2(pi/4)
    EXPECT_NEAR(lifter.low[40], 0.0f, 1e-12);
    for (std::size_t k = 23; k <= 40; ++k) EXPECT_LT(lifter.low[k], lifter.low[k - 1]) << k;
    // The high half mirrors the low one without its first entry: high[0] equals low[40] and
    // high[39] equals low[1]. Entry low[0] has no partner, hence the sizes 41 and 40.
    for (std::size_t j = 0; j < 40; ++j) EXPECT_EQ(lifter.high[j], lifter.low[40 - j]) << j;

    // A smaller cut-off fits the room reserved for the larger one.
    const float* storage = lifter.low.data();
    detail::rebuild_lifter(lifter, 20);
    EXPECT_EQ(lifter.cutoff(), 20u);
    // An unchanged data pointer shows that the shorter lifter was built without a new allocation.
    EXPECT_EQ(lifter.low.data(), storage);
}

TEST(FormantEnvelope, LagWeightsUndoTheWindowsAutocorrelation) {
    const std::vector<float> w = detail::window_lag_weights(2048, 309);
    EXPECT_EQ(w[0], 1.0f);
    // x = 1/4: 1 / (0.5 cos(pi/4) + (2/pi) sin(pi/4)).
    const std::vector<float> quarter = detail::window_lag_weights(8, 2);
    // The sine and cosine of pi/4 are both sqrt(0.5), which is factored out here. The weight comes
    // to about 1.244.
    EXPECT_FLOAT_EQ(quarter[2], static_cast<float>(1.0 / (std::sqrt(0.5) * (0.5 + 2.0 / std::numbers::pi))));
    // The autocorrelation of the window falls as the lag grows, so the weights that undo it must
    // rise strictly.
    for (std::size_t k = 1; k < w.size(); ++k) EXPECT_GT(w[k], w[k - 1]) << k;
}

TEST(FormantEnvelope, ZeroFrameGivesAFlatEnvelopeAndNoChange) {
    const EnvelopeShifter s = make_shifter(44100, 2048);
    EnvelopeWorkspace ws = new_envelope_workspace(s);
    const std::vector<float> zeros(1025, 0.0f);
    ASSERT_TRUE(estimate_spectral_envelope(s, zeros, ws).has_value());
    // Silence has no logarithm, so magnitudes are held at 1e-4 or more, a log value of about
    // -9.21.
    const float floor = std::log(1e-4f);
    for (std::size_t k = 0; k < zeros.size(); ++k) {
        ASSERT_EQ(ws.log_spectrum[k], floor) << k;
        // One forward and inverse transform of a constant, in single precision.
        ASSERT_NEAR(ws.envelope[k], floor, 1e-4) << k;
    }
    EXPECT_TRUE(ws.adaptive_lifter.empty());
    // Starting from 1 makes a bin that the warp fails to write stand out from the expected 0.
    std::vector<float> gains(1025, 1.0f);
    warp_envelope_semitones(s, ws, 7.0f, gains);
    // A flat envelope reads the same at any shifted position, so the log difference is 0 and expm1
    // of it is 0 too.
    for (std::size_t k = 0; k < gains.size(); ++k) ASSERT_NEAR(gains[k], 0.0f, 1e-4) << k;
}

TEST(FormantEnvelope, BadMagnitudes) {
    const EnvelopeShifter s = make_shifter(8000, 512);
    EnvelopeWorkspace ws = new_envelope_workspace(s);
    // The frame size is 512, so 257 bins are right and the last two rows miss by one on either
    // side with a harmless value. Negative zero passes because it does not compare below zero. The
    // workspace is shared, so that row also shows that an estimate still works after refused ones.
    const struct Case {
        const char* name;
        std::size_t size;
        float bad;
        const char* expected;  // nullptr: accepted
    } cases[] = {
        {"negative", 257, -1.0f, "NonFinite"},
        {"NaN", 257, kNaN, "NonFinite"},
        {"infinite", 257, std::numeric_limits<float>::infinity(), "NonFinite"},
        {"negative zero", 257, -0.0f, nullptr},
        {"n/2 values", 256, 0.5f, "Geometry"},
        {"n/2 + 2 values", 258, 0.5f, "Geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> m(c.size, 0.25f);
        m[100] = c.bad;
        auto done = estimate_spectral_envelope(s, m, ws);
        if (c.expected == nullptr) {
            EXPECT_TRUE(done.has_value());
        } else {
            ASSERT_FALSE(done.has_value());
            EXPECT_STREQ(done.error().name(), c.expected);
        }
    }
}

// The move reads the envelope at k / 2^(s/12); a gentle ramp keeps every
// difference inside the gain limit, so interior band bins show it exactly.
TEST(FormantEnvelope, OctaveMovesReadHalfAndDoubleTheBin) {
    const EnvelopeShifter s = make_shifter(44100, 2048);
    EnvelopeWorkspace ws = new_envelope_workspace(s);
    const std::size_t bins = 1025;
    for (std::size_t k = 0; k < bins; ++k) ws.envelope[k] = 0.001f * static_cast<float>(k);
    const std::uint64_t k0 = s.first_band_bin;
    const std::uint64_t k_end = k0 + s.band_weights.size();

    for (float shift : {12.0f, -12.0f}) {
        SCOPED_TRACE(shift);
        // NaN fails the comparisons below, so bins outside the band must be written as 0 and not
        // merely skipped.
        std::vector<float> gains(bins, kNaN);
        warp_envelope_semitones(s, ws, shift, gains);
        for (std::size_t k = 0; k < bins; ++k) {
            if (k < k0 || k >= k_end) {
                ASSERT_EQ(gains[k], 0.0f) << k;
                continue;
            }
            const double from = shift > 0 ? k / 2.0 : std::min(2.0 * k, bins - 1.0);
            // For example, bin 100 moved up an octave reads bin 50: the difference is -0.05, and
            // with a band weight of 1 the gain is expm1(-0.05) = -0.0488. The largest difference
            // in the band is 0.297, well below the limit of 1.727.
            const double delta = 0.001 * (from - static_cast<double>(k)) * s.band_weights[k - k0];
            // Single-precision interpolation of values below 1.1.
            ASSERT_NEAR(gains[k], std::expm1(delta), 2e-6) << k;
        }
    }
}

TEST(FormantEnvelope, GainsStayWithinTheLimit) {
    const EnvelopeShifter s = make_shifter(48000, 2048);
    EnvelopeWorkspace ws = new_envelope_workspace(s);
    // The fixed seed repeats the same envelope on every run, which the reached check below depends
    // on.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wild(-40.0f, 0.0f);
    for (float& e : ws.envelope) e = wild(rng);
    // The limits are asymmetric once stored as gain minus one: about -0.822 for the cut and 4.623
    // for the boost.
    const float low = std::pow(10.0f, -15.0f / 20.0f) - 1.0f;
    const float high = std::pow(10.0f, 15.0f / 20.0f) - 1.0f;
    for (float shift : {-12.0f, -3.5f, 0.5f, 12.0f}) {
        SCOPED_TRACE(shift);
        std::vector<float> gains(1025);
        warp_envelope_semitones(s, ws, shift, gains);
        bool reached = false;
        for (float g : gains) {
            // expm1 of the limit in single precision.
            ASSERT_GE(g, low - 1e-6f);
            ASSERT_LE(g, high + 1e-5f);
            // Without this the bounds would also hold for a warp that returned nothing but small
            // gains.
            reached = reached || g > high - 1e-3f;
        }
        EXPECT_TRUE(reached) << "random envelope never reaches the boost limit";
    }
}

// Period 100 samples at 44100 Hz is below the default cut-off 154, period
// 200 is not and leaves the cached lifter alone.
TEST(FormantEnvelope, ShortPitchPeriodAdaptsTheLifter) {
    const EnvelopeShifter s = make_shifter(44100, 2048);
    const fft::InvertibleStft stft = make_stft(2048);
    EnvelopeWorkspace ws = new_envelope_workspace(s);

    const std::vector<float> high_voice = vowel(44100, 441.0, 4096);
    const std::vector<float> low_voice = vowel(44100, 220.5, 4096);
    ASSERT_TRUE(estimate_spectral_envelope(s, frame_magnitudes(stft, low_voice, 2048), ws).has_value());
    EXPECT_TRUE(ws.adaptive_lifter.empty());

    ASSERT_TRUE(estimate_spectral_envelope(s, frame_magnitudes(stft, high_voice, 2048), ws).has_value());
    EXPECT_EQ(ws.adaptive_lifter.cutoff(), 100u);
    const std::vector<float> adapted = ws.envelope;

    ASSERT_TRUE(estimate_spectral_envelope(s, frame_magnitudes(stft, low_voice, 2048), ws).has_value());
    // The low voice used the default lifter, so the cached one must still be the one built for a
    // period of 100.
    EXPECT_EQ(ws.adaptive_lifter.cutoff(), 100u);

    // The same frame again after the cache changed hands gives the same envelope.
    ASSERT_TRUE(estimate_spectral_envelope(s, frame_magnitudes(stft, high_voice, 2048), ws).has_value());
    EXPECT_EQ(ws.envelope, adapted);
}

TEST(FormantEnvelope, FrameGate) {
    // The gate picks the curve entry at centre / 4, rounded down. NaN differs from zero and so
    // counts as active, while -0.0 equals zero and does not. Centre 16 would need a fifth entry,
    // which is an error rather than an inactive frame.
    const std::vector<float> curve = {0.0f, 1.0f, kNaN, -0.0f};
    const fft::FrameGate gate = formant_frame_gate(curve, 4);
    const struct Case {
        std::uint64_t centre;
        int expected;  // 0 inactive, 1 active, -1 Geometry
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {8, 1}, {12, 0}, {16, -1}, {1000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        auto active = gate(c.centre);
        if (c.expected < 0) {
            ASSERT_FALSE(active.has_value());
            EXPECT_STREQ(active.error().name(), "Geometry");
        } else {
            ASSERT_TRUE(active.has_value());
            EXPECT_EQ(*active, c.expected == 1);
        }
    }
}

TEST(FormantEnvelope, ResynthesisOfGainsIsTheChange) {
    const fft::InvertibleStft stft = make_stft(512);
    const std::vector<float> signal = vowel(8000, 180.0, 3000);
    // One frame sits at each multiple of the hop from 0 until the last sample is reached:
    // ceil(2999 / 128) + 1 = 25, with the last centre at 3072.
    const std::size_t frames = (3000 - 1 + 127) / 128 + 1;
    const struct Case {
        const char* name;
        float gain_minus_one;
        float scale;  // expected change / signal
    } cases[] = {{"zero gains", 0.0f, 0.0f}, {"doubling", 1.0f, 1.0f}, {"halving", -0.5f, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<float>> gains(frames, std::vector<float>(257, c.gain_minus_one));
        // The result is the difference to add to the signal, not the processed signal itself. A
        // gain of 2 is stored as 1 and returns the signal once.
        auto change = resynthesize_with_gains(stft, signal, gains);
        ASSERT_TRUE(change.has_value());
        ASSERT_EQ(change->size(), signal.size());
        for (std::size_t i = 0; i < signal.size(); ++i) {
            // Overlap-add of four frames in single precision.
            ASSERT_NEAR((*change)[i], c.scale * signal[i], 2e-6) << i;
        }
    }

    std::vector<std::vector<float>> short_list(frames - 1, std::vector<float>(257, 0.0f));
    auto missing = resynthesize_with_gains(stft, signal, short_list);
    ASSERT_FALSE(missing.has_value());
    EXPECT_STREQ(missing.error().name(), "Geometry");

    std::vector<float> bad = signal;
    bad[10] = kNaN;
    // The gain rows hold no values here, yet the NaN at sample 10 is what gets reported.
    auto nonfinite = resynthesize_with_gains(stft, bad, std::vector<std::vector<float>>(frames));
    ASSERT_FALSE(nonfinite.has_value());
    EXPECT_STREQ(nonfinite.error().name(), "NonFinite");
}

TEST(FormantEnvelope, IdenticalStereoChannelsGetTheMonoGains) {
    const EnvelopeShifter s = make_shifter(8000, 512);
    const fft::InvertibleStft stft = make_stft(512);
    const std::vector<float> signal = vowel(8000, 160.0, 2000);
    const std::size_t frames = (2000 - 1 + 127) / 128 + 1;
    std::vector<float> curve(frames, 3.0f);
    // A curve value of zero marks a frame that needs no gains; its row must come back as zeros.
    curve[2] = 0.0f;

    std::vector<std::vector<float>> joint;
    ASSERT_TRUE(fft::stft_analyze_all(stft, signal, joint).has_value());
    // The accumulation overwrites joint, which goes in as the magnitudes of one channel and comes
    // out as gains. The copy keeps the magnitudes for the mono comparison.
    std::vector<std::vector<float>> mono = joint;
    EnvelopeWorkspace ws = new_envelope_workspace(s);
    // The same signal is passed as the other channel, so the combined magnitude is sqrt(2) times
    // that of one channel in each bin.
    ASSERT_TRUE(accumulate_stereo_gains(stft, signal, curve, joint, s, ws).has_value());

    ASSERT_EQ(joint.size(), frames);
    EXPECT_EQ(joint[2], std::vector<float>(257, 0.0f));
    for (std::size_t i = 0; i < frames; ++i) {
        if (i == 2) continue;
        ASSERT_TRUE(estimate_spectral_envelope(s, mono[i], ws).has_value());
        std::vector<float> expected(257);
        warp_envelope_semitones(s, ws, 3.0f, expected);
        for (std::size_t k = 0; k < 257; ++k) {
            // The sqrt(2) of the joint magnitude cancels in the peak normalisation up to rounding.
            ASSERT_NEAR(joint[i][k], expected[k], 1e-4) << i << " " << k;
        }
    }

    std::vector<float> short_curve(frames - 1, 3.0f);
    std::vector<std::vector<float>> again = mono;
    auto too_short = accumulate_stereo_gains(stft, signal, short_curve, again, s, ws);
    ASSERT_FALSE(too_short.has_value());
    EXPECT_STREQ(too_short.error().name(), "Geometry");
}

}  // namespace
}  // namespace fx
