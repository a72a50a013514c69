/*
 * Checks the resonance suppressor from its parts up to its sound: the analysis layout and its
 * storage count, the spectrum against FFTW as an independent reference, the choice of peaks, and
 * then the complete processor fed one stereo frame at a time. There an analysis finishes only once
 * in many frames, its peaks are handed to four bands, and the depth of those bands is what the
 * output tests measure. The suppressor tests start from the catalogue's default values and change
 * single entries by index.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "fx/resonance/resonance_suppressor.hpp"
#include "studio_test_support.hpp"

namespace fx {
namespace {

constexpr float kRate = 48000.0f;

// The tests below address these eleven values by position: 0 and 1 are the ends of the detection
// range, 6 is the persistence, 9 the parallel mix and 10 the difference listen.
ResonanceValues defaults() { return fx_test::catalogue_defaults<11>(GraphNodeKind::Resonance); }

double tone(int n, double hz, double amplitude) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * n / kRate);
}

// A -20 dBFS sine at 3000 Hz beside a 500 Hz tone below the detection range.
float resonant(int n) { return float(tone(n, 3000, 0.1) + tone(n, 500, 0.1)); }

// Correlates the stretch with one complex tone; the factor 2 / frames makes a sine of amplitude
// 0.1 read -20 dB. The stretch should hold whole cycles of each tone present, or one leaks into
// the reading of another: 9600 frames at 48 kHz hold 600 cycles of 3000 Hz and 100 of 500 Hz.
// begin + frames must not pass the end of x.
double level_db(const std::vector<float>& x, std::size_t begin, std::size_t frames, double hz) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = begin; n < begin + frames; ++n) {
        sum += double(x[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(n) / kRate);
    }
    return 20.0 * std::log10(2.0 * std::abs(sum) / double(frames));
}

TEST(ResonanceLayout, FollowsTheRate) {
    struct Case {
        float rate;
        std::uint64_t decimation;
        std::uint64_t n;
    };
    for (const Case c : {Case{48000, 1, 2048}, Case{96000, 2, 2048}, Case{192000, 5, 1024}, Case{8000, 1, 256}}) {
        SCOPED_TRACE(c.rate);
        const ResonanceLayout layout = resonance_layout(c.rate);
        EXPECT_EQ(layout.decimation, c.decimation);
        EXPECT_EQ(layout.fft_size, c.n);
        EXPECT_EQ(layout.analysis_rate, c.rate / double(c.decimation));
        // The storage counts exactly what the analyser allocates.
        const ResonanceAnalyzer a = new_resonance_analyzer(layout);
        const std::uint64_t bytes = a.ring.size() * 8 + (a.window.size() + a.real.size() + a.imaginary.size()) * 4 +
                                    (a.power.size() + a.cumulative.size()) * 8 +
                                    (a.plan.cosines.size() + a.plan.sines.size()) * 4 + a.plan.swaps.size() * 8;
        const auto size = resonance_storage_size(layout);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->bytes, bytes);
        // The closed form of the same sum: with n = 2048 it is 73728 + 24 + 16376 = 90128 bytes,
        // plus 8 for each swap. The nine allocations are the nine arrays added up above, so a new
        // array in the analyser has to enter both counts.
        EXPECT_EQ(size->bytes, 36 * c.n + 24 + 8 * (c.n - 1) + 8 * a.plan.swaps.size());
        EXPECT_EQ(size->allocations, 9u);
    }
    ResonanceLayout odd = resonance_layout(48000);
    odd.fft_size = 1000;
    EXPECT_EQ(resonance_storage_size(odd).error(), StorageLayoutError::InvalidShape);
}

TEST(ResonanceAnalyzer, PowerOfABinCentredSineIsOneAndMatchesFftw) {
    const ResonanceLayout layout = resonance_layout(kRate);
    const std::size_t n = layout.fft_size;
    ResonanceAnalyzer a = new_resonance_analyzer(layout);
    ResonanceSettings settings{1400, 5800, 9, -48, 10, 14};
    const double bin = 128;  // 3000 Hz
    std::vector<float> left(3 * n), right(3 * n);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = float(std::sin(2.0 * std::numbers::pi * bin * double(i) / double(n)));
        right[i] = float(0.5 * std::cos(2.0 * std::numbers::pi * 40 * double(i) / double(n)));
    }
    std::size_t done = 0;
    // The step returns true on the sample that completes an analysis. done keeps the number of
    // samples taken by then, and 0 means that no analysis finished.
    for (std::size_t i = 0; i < left.size() && done == 0; ++i) {
        if (resonance_analyzer_step(a, left[i], right[i], settings)) done = i + 1;
    }
    ASSERT_GT(done, 0u);
    EXPECT_LE(done, n + n / 4);  // windowing and the transform end within the hop
    EXPECT_NEAR(a.power[128], 1.0, 1e-5);

    // The same frame (the n frames before the hop) through FFTW, per channel.
    std::vector<std::complex<float>> in(n), out(n);
    fftwf_plan plan = fftwf_plan_dft_1d(int(n), reinterpret_cast<fftwf_complex*>(in.data()),
                                        reinterpret_cast<fftwf_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    std::vector<double> oracle(n / 2 + 1, 0.0);
    for (const std::vector<float>* channel : {&left, &right}) {
        for (std::size_t i = 0; i < n; ++i) in[i] = (*channel)[i] * a.window[i];
        fftwf_execute(plan);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            // A bin-centred sine of amplitude A under a window with mean 1/2 gives a magnitude of
            // A * n / 4, and 16 / (n * n) times its square is A squared. The left sine therefore
            // reads 1 at bin 128 and the right cosine 0.25 at bin 40. The larger channel wins in
            // each bin; the two are not added.
            oracle[k] = std::max(oracle[k], 4.0 * std::norm(std::complex<double>(out[k])) * 4.0 / double(n * n));
        }
    }
    fftwf_destroy_plan(plan);
    for (std::size_t k = 0; k <= n / 2; ++k) ASSERT_NEAR(a.power[k], oracle[k], 1e-5) << "bin " << k;
}

TEST(ResonanceAnalyzer, ClosePeaksKeepOnlyTheStrongerOne) {
    // Two peaks three bins apart over a flat floor: within the exclusion
    // distance at 14 Q, so only the stronger survives.
    std::vector<double> power(1025, 1e-6);
    power[100] = 1e-2;
    power[103] = 3e-2;
    std::vector<double> cumulative(power.size() + 1, 0.0);
    // cumulative[k] is the sum of the powers below bin k, hence one entry more than power. The sum
    // over bins a to b - 1 is then cumulative[b] - cumulative[a], without a loop.
    for (std::size_t k = 0; k < power.size(); ++k) cumulative[k + 1] = cumulative[k] + power[k];
    const ResonanceSettings settings{1400, 5800, 9, -48, 10, 14};
    const ResonancePeaks peaks = pick_resonance_peaks(power, cumulative, 23.4375, settings);
    int found = 0;
    for (const ResonancePeak& p : peaks) {
        if (p.strength > 0.0) {
            ++found;
            EXPECT_NEAR(p.frequency, 103 * 23.4375, 0.5 * 23.4375);
        }
    }
    EXPECT_EQ(found, 1);
}

TEST(ResonanceSuppressor, UnchangedValuesComputeNothingAgain) {
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), defaults());
    s.attack_coefficient = 0.5;  // a marker: recomputing would overwrite it
    configure_resonance_suppressor(s, defaults());
    EXPECT_EQ(s.attack_coefficient, 0.5);
    ResonanceValues changed = defaults();
    // A value that did change must still leave alone the coefficients that do not depend on it;
    // entry 8 has no part in the attack.
    changed[8] = 200;
    configure_resonance_suppressor(s, changed);
    EXPECT_EQ(s.attack_coefficient, 0.5);
}

TEST(ResonanceSuppressor, DetectionRangeIsLimited) {
    struct Case {
        float rate;
        double low, high;
        double expected_low, expected_high;
    };
    // In the second case the upper end stops at 0.42 of the rate: 0.42 * 24000 = 10080. In the
    // third the lower end is pushed a semitone below the upper one, to about 8494.87 Hz.
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the suppressor has to use this very
    // literal; 2^(1/12) in full precision would already fail.
    const Case cases[] = {
        {48000, 1400, 12500, 1400, 12500},
        {24000, 1400, 12500, 1400, 10080},
        {48000, 9000, 9000, 9000 / 1.059463094359, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ResonanceValues v = defaults();
        v[0] = c.low;
        v[1] = c.high;
        const ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(c.rate), v);
        EXPECT_DOUBLE_EQ(s.settings.detection_high, c.expected_high);
        EXPECT_DOUBLE_EQ(s.settings.detection_low, c.expected_low);
    }
}

TEST(ResonanceSuppressor, AllocatesLocksAndCallsNothingWhileRunning) {
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), defaults());
    ResonanceValues moving = defaults();
    float sink = 0.0f;
    fx_test::expect_real_time([&] {
        for (int n = 0; n < 100000; ++n) {
            moving[5] = 10 + n % 7;
            configure_resonance_suppressor(s, moving);
            const auto out = process_resonance_frame(s, resonant(n), float(tone(n, 4100 + n % 50, 0.2)));
            sink += out[0] + out[1];
        }
        reset_resonance_suppressor(s);
    });
    EXPECT_TRUE(std::isfinite(sink));
}

TEST(ResonanceSuppressor, ResetMatchesAFreshInstance) {
    ResonanceSuppressor used = new_resonance_suppressor(resonance_layout(kRate), defaults());
    // 9000 is no multiple of the 512-frame hop, so the reset has to restart the analyser's timing
    // as well as clear its samples. The comparison then runs long enough for the bands to be
    // cutting again.
    for (int n = 0; n < 9000; ++n) process_resonance_frame(used, resonant(n), float(tone(n, 4000, 0.3)));
    reset_resonance_suppressor(used);
    ResonanceSuppressor fresh = new_resonance_suppressor(resonance_layout(kRate), defaults());
    for (int n = 0; n < 12000; ++n) {
        const float x = resonant(n);
        const auto a = process_resonance_frame(used, x, -x);
        const auto b = process_resonance_frame(fresh, x, -x);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

TEST(ResonanceSuppressor, SilenceAssignsNothingAndPassesExactly) {
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), defaults());
    bool subnormal = false;
    std::array<float, 2> out{};
    for (int n = 0; n < 10 * 48000 + 1; ++n) {
        const float x = n == 0 ? 1.0f : 0.0f;
        out = process_resonance_frame(s, x, x);
        subnormal = subnormal || fx_test::is_subnormal(out[0]) || fx_test::is_subnormal(out[1]);
        if (n == 0) {
            ASSERT_EQ(out[0], 1.0f);
        }
    }
    for (const ResonanceBand& b : s.bands) {
        EXPECT_EQ(b.target_frequency, 0.0);
        EXPECT_EQ(b.current_depth, 0.0);
        for (double v : {b.left.ic1, b.left.ic2, b.right.ic1, b.right.ic2})
            subnormal = subnormal || fx_test::is_subnormal(v);
    }
    EXPECT_FALSE(subnormal);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST(ResonanceSuppressor, CutsASteadyResonanceAfterItsPersistence) {
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), defaults());
    std::vector<float> out(48000);
    int analyses = 0;
    double strength = 0.0;
    for (int n = 0; n < 48000; ++n) {
        // The state is read before the frame and again after it: a change from Transforming to
        // Idle means that this frame finished an analysis.
        const bool analysis = s.analyzer.state == AnalyzerState::Transforming;
        out[n] = process_resonance_frame(s, resonant(n), resonant(n))[0];
        if (analysis && s.analyzer.state == AnalyzerState::Idle) {
            ++analyses;
            const ResonanceBand& b = s.bands[0];
            if (analyses == 1) {
                EXPECT_NEAR(b.target_frequency, 3000.0, 23.4375 / 4);
                EXPECT_EQ(b.target_depth, 0.0);  // age 0
            }
            if (analyses == 2) {
                EXPECT_EQ(b.target_depth, 0.0);  // age 10.7 ms
            }
            if (analyses == 3) {
                EXPECT_GT(b.target_depth, 0.0);  // age 21.3 ms
            }
            // target_depth is the share of the amplitude removed at the centre: 0.5 means a cut of
            // 6.02 dB.
            if (b.target_depth > 0.0) strength = -20.0 * std::log10(1.0 - b.target_depth);
            for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(s.bands[i].target_frequency, 0.0);
        }
    }
    ASSERT_GT(strength, 0.0);
    // Measured over the last 0.2 s, long after the cut began. Adding 20 takes out the tone's own
    // level of -20 dB and leaves just the change.
    EXPECT_NEAR(level_db(out, 38400, 9600, 3000) + 20.0, -strength, 0.5);
    EXPECT_NEAR(level_db(out, 38400, 9600, 500) - 20.0 * std::log10(0.1), 0.0, 0.1);
}

TEST(ResonanceSuppressor, PersistenceZeroCutsAtOnce) {
    ResonanceValues v = defaults();
    v[6] = 0;
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), v);
    for (int n = 0; n < 8000 && s.bands[0].target_frequency == 0.0; ++n) process_resonance_frame(s, resonant(n), 0.0f);
    EXPECT_GT(s.bands[0].target_depth, 0.0);
}

TEST(ResonanceSuppressor, ParallelMixZeroReturnsTheInputExactly) {
    ResonanceValues v = defaults();
    v[9] = 0;
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), v);
    for (int n = 0; n < 24000; ++n) {
        const std::array x{resonant(n), float(tone(n, 4200, 0.2))};
        ASSERT_EQ(process_resonance_frame(s, x[0], x[1]), x) << "frame " << n;
    }
    EXPECT_GT(s.bands[0].current_depth, 0.0);  // the notches ran all the same
}

TEST(ResonanceSuppressor, DifferenceListenOutputsWhatIsRemoved) {
    ResonanceValues heard = defaults();
    heard[10] = 1;
    ResonanceSuppressor cut = new_resonance_suppressor(resonance_layout(kRate), defaults());
    // Two instances are needed, as one gives either the cut signal or the difference. Fed alike,
    // their outputs must add up to the input; the final check on largest rules out a difference
    // that is just silence.
    ResonanceSuppressor removed = new_resonance_suppressor(resonance_layout(kRate), heard);
    double largest = 0.0;
    for (int n = 0; n < 24000; ++n) {
        const float x = resonant(n);
        const float y = process_resonance_frame(cut, x, x)[0];
        const float d = process_resonance_frame(removed, x, x)[0];
        ASSERT_NEAR(y + d, x, 1e-6) << "frame " << n;
        largest = std::max(largest, std::fabs(double(d)));
    }
    EXPECT_GT(largest, 0.01);
}

TEST(ResonanceSuppressor, AFifthPeakMarksTheWeakestFadingBand) {
    ResonanceValues v = defaults();
    v[6] = 0;
    ResonanceSuppressor s = new_resonance_suppressor(resonance_layout(kRate), v);
    track_resonance_peaks(s, {{{2000, 6}, {2600, 5}, {3400, 4}, {4400, 3}}});
    for (const ResonanceBand& b : s.bands) EXPECT_TRUE(b.active);
    // Bands 1 and 3 go unmatched and fade; band 3 is the shallower one.
    s.bands[1].current_depth = 0.4;
    s.bands[3].current_depth = 0.2;
    // 2000 and 3400 Hz keep bands 0 and 2; 5000 Hz is new and finds no free band, and {} is an
    // empty slot. One newcomer asks for one band only, the one at depth 0.2 and not the one at
    // 0.4.
    track_resonance_peaks(s, {{{2000, 6}, {3400, 4}, {5000, 8}, {}}});
    EXPECT_FALSE(s.bands[1].fade_request);
    EXPECT_TRUE(s.bands[3].fade_request);
    EXPECT_FALSE(s.bands[0].fade_request);
    EXPECT_FALSE(s.bands[2].fade_request);
}

}  // namespace
}  // namespace fx
