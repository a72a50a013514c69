/*
 * Exercises the master output stage end to end: gain ramp, limiter and true-peak metering. Most
 * tests make a stage for a sample rate, configure it, then push stereo buffers through the limiter
 * with run_blocks, which overwrites them and folds the block reports into one. Expected audio is
 * therefore copied beforehand. The stage keeps its gain, guard and look-ahead between calls, so
 * the order of configuring and running is part of what several tests check. Meter readings are
 * compared with calculated peaks and with libebur128.
 */
#include "fx/outputdynamics/rack.hpp"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "outputdynamics/faded_sine.hpp"

namespace fx {
namespace {

// At this rate 15 ms is exactly 720 frames and a quarter-rate tone is 12000 Hz; tests below rely
// on both.
constexpr float kRate = 48000.0f;

PeakGuardSettings true_peak_settings() {
    PeakGuardSettings s;
    s.mode = GuardMode::TruePeak;
    return s;
}

MasterOutputStage true_peak_stage() {
    MasterOutputStage stage = new_master_output_stage(kRate);
    // Needs a named variable, because configuring writes the corrected values back into the
    // caller's settings.
    PeakGuardSettings s = true_peak_settings();
    configure_master_output_stage(stage, 1.0f, true, s);
    return stage;
}

// Runs `left` and `right` in place in blocks of `block`; the lowest gain and
// the largest true peak of all blocks (0 when none measured one).
MasterLimiterReport run_blocks(MasterOutputStage& stage, std::vector<float>& left, std::vector<float>& right,
                               bool bypass, std::size_t block = 512) {
    // Neutral starting values for the folds below: a peak of 0 loses to a larger one under max,
    // and a gain of 1 means no reduction was reported.
    MasterLimiterReport all{false, 0.0f, 1.0f};
    for (std::size_t at = 0; at < left.size(); at += block) {
        // The last block may be shorter: 200 frames with the default block give a single call of
        // 200. `right` must be at least as long as `left`, since only `left` sets the loop.
        const std::size_t n = std::min(block, left.size() - at);
        const MasterLimiterReport r =
            run_master_limiter(stage, std::span(left).subspan(at, n), std::span(right).subspan(at, n), bypass);
        all.true_peak_measured = all.true_peak_measured || r.true_peak_measured;
        all.true_peak = std::max(all.true_peak, r.true_peak);
        all.lowest_gain = std::min(all.lowest_gain, r.lowest_gain);
    }
    return all;
}

TEST(MasterOutputStage, UnlimitedTruePeakModeStillDelaysExactly) {
    // Two ways of not limiting. Both must keep the look-ahead delay, otherwise toggling them would
    // shift the audio in time.
    const struct Case {
        const char* name;
        bool enabled;
        bool bypass;
    } cases[] = {{"bypass", true, true}, {"limiter switched off", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MasterOutputStage stage = new_master_output_stage(kRate);
        PeakGuardSettings s = true_peak_settings();
        configure_master_output_stage(stage, 1.0f, c.enabled, s);
        std::vector<float> left(3000), right(3000);
        for (std::size_t n = 0; n < left.size(); ++n) {
            // Peaks at 1.5, above full scale, so a limiter that was still acting would show up as
            // a gain below 1. The right channel has another shape and sign, so swapped channels
            // would show too.
            left[n] = 1.5f * std::sin(0.37f * n);
            right[n] = -0.25f * std::cos(0.011f * n);
        }
        const std::vector<float> dry_left = left, dry_right = right;
        const MasterLimiterReport report = run_blocks(stage, left, right, c.bypass, 300);
        EXPECT_TRUE(report.true_peak_measured);
        EXPECT_EQ(report.lowest_gain, 1.0f);
        EXPECT_GT(report.true_peak, 1.4f);
        for (std::size_t n = 0; n < left.size(); ++n) {
            SCOPED_TRACE(n);
            // The first kTruePeakLatency frames come from the empty look-ahead and are zero; after
            // that the output is the input shifted, compared exactly because a gain of 1 must not
            // alter a bit.
            ASSERT_EQ(left[n], n < kTruePeakLatency ? 0.0f : dry_left[n - kTruePeakLatency]);
            ASSERT_EQ(right[n], n < kTruePeakLatency ? 0.0f : dry_right[n - kTruePeakLatency]);
        }
    }
}

// An independent reading from libebur128. The mono signal is fed to both channels and channel 0 is
// read.
double ebur128_true_peak(const std::vector<float>& mono) {
    ebur128_state* st = ebur128_init(2, static_cast<unsigned>(kRate), EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved;
    for (const float x : mono) interleaved.insert(interleaved.end(), {x, x});
    // The length is counted in frames, so it is mono.size() and not the doubled size of the
    // interleaved buffer.
    ebur128_add_frames_float(st, interleaved.data(), mono.size());
    double peak = 0.0;
    // This function's own name hides the library's, which is still found through the type of `st`,
    // declared in the global namespace.
    ebur128_true_peak(st, 0, &peak);
    ebur128_destroy(&st);
    return peak;
}

double decibels(double linear) { return 20.0 * std::log10(linear); }

// Tones whose samples miss the crest, so a sample-peak meter would read low. At fs/4 and 45
// degrees with amplitude 0.5 the samples sit at 0.354, about -9.03 dB, while the true peak is
// -6.02 dB.
TEST(MasterOutputStage, TruePeakMeterReadsAnalyticPeaks) {
    const struct Case {
        const char* name;
        double divisor;  // of the sample rate
        double phase_degrees;
        double amplitude;
        // 20 * log10 of the amplitude: 0.5 gives -6.0206 and the square root of 2 gives 3.0103.
        double expected_db;
    } cases[] = {
        {"fs/4 at 0 degrees", 4, 0, 0.5, -6.0206},
        {"fs/4 at 45 degrees", 4, 45, 0.5, -6.0206},
        {"fs/6 at 60 degrees", 6, 60, 0.5, -6.0206},
        {"fs/8 at 67.5 degrees", 8, 67.5, 0.5, -6.0206},
        {"fs/4 at 45 degrees, samples at full scale", 4, 45, std::numbers::sqrt2, 3.0103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> left = test::faded_sine(kRate, kRate / c.divisor, c.phase_degrees, c.amplitude, 1.0);
        std::vector<float> right = left;
        // Read before run_blocks overwrites `left`, and before the padding is added.
        const double peer = decibels(ebur128_true_peak(left));
        MasterOutputStage stage = true_peak_stage();
        // Zeros appended for the length of the delay push the last tone frames through the
        // look-ahead.
        left.resize(left.size() + kTruePeakLatency);
        right.resize(right.size() + kTruePeakLatency);
        // Bypassed, so the meter sees the tone at its full level, not a limited one.
        const double ours = decibels(run_blocks(stage, left, right, true).true_peak);
        EXPECT_NEAR(ours, c.expected_db, 0.05);
        // Wider than the tolerance against theory, because the library's interpolation has an
        // error of its own.
        EXPECT_NEAR(ours, peer, 0.1);
    }
}

TEST(MasterOutputStage, QuarterRateSquareReadsAboveItsSamplePeak) {
    MasterOutputStage stage = true_peak_stage();
    std::vector<float> left(4096), right(4096);
    // Repeats +1, +1, -1, -1: the samples of a quarter-rate sine of amplitude 1.414 taken 45
    // degrees off its crest. The sample peak is 1, so a reading above 1.3 can only come from
    // between the samples.
    for (std::size_t n = 0; n < left.size(); ++n) left[n] = right[n] = (n / 2) % 2 == 0 ? 1.0f : -1.0f;
    EXPECT_GT(run_blocks(stage, left, right, true).true_peak, 1.3f);
}

TEST(MasterOutputStage, TruePeakModeLimitsToTheCeiling) {
    MasterOutputStage stage = true_peak_stage();
    // The true peak is 2.0 but the samples reach only about 1.41. Bringing the samples to full
    // scale would take a gain near 0.71; a gain below 0.5 shows that the limiter acts on the
    // interpolated peak.
    std::vector<float> left = test::faded_sine(kRate, 12000.0, 45.0, 2.0, 0.5);
    std::vector<float> right = test::faded_sine(kRate, 997.0, 0.0, 0.3, 0.5);
    const MasterLimiterReport report = run_blocks(stage, left, right, false);
    EXPECT_LT(report.lowest_gain, 0.5f);
    // The report's peak must describe the limited signal, as the input peaks at 2.0. The 0.05 dB
    // allows for meter error.
    EXPECT_LE(decibels(report.true_peak), kDefaultCeilingDb + 0.05);
}

TEST(MasterOutputStage, LiveModeBelowTheCeilingLeavesAudioAlone) {
    MasterOutputStage stage = new_master_output_stage(kRate);
    std::vector<float> left = test::faded_sine(kRate, 440.0, 0.0, 0.9, 0.2);
    std::vector<float> right = test::faded_sine(kRate, 660.0, 30.0, 0.5, 0.2);
    const std::vector<float> dry_left = left, dry_right = right;
    const MasterLimiterReport report = run_blocks(stage, left, right, false);
    EXPECT_FALSE(report.true_peak_measured);
    EXPECT_EQ(report.lowest_gain, 1.0f);
    // Equality without an offset also shows that this mode adds no delay, unlike the true-peak
    // mode.
    EXPECT_EQ(left, dry_left);
    EXPECT_EQ(right, dry_right);

    std::vector<float> loud(512, 1.0f), loud_right(512, -1.0f);
    EXPECT_LT(run_blocks(stage, loud, loud_right, false).lowest_gain, 1.0f);
    // The very first frame is already at 0.95, so the gain drops at once instead of after an
    // attack.
    EXPECT_EQ(loud[0], 0.95f);
    // The reduction outlives the run; without it the check for a restart from unity below would
    // prove nothing.
    EXPECT_LT(stage.guard.gain, 1.0f);

    // Switching the limiter off passes audio untouched and restarts the guard from unity.
    PeakGuardSettings s;
    configure_master_output_stage(stage, 1.0f, false, s);
    EXPECT_EQ(stage.guard.gain, 1.0f);
    std::vector<float> over(64, 1.2f), over_right(64, 0.0f);
    EXPECT_EQ(run_blocks(stage, over, over_right, false).lowest_gain, 1.0f);
    EXPECT_EQ(over[63], 1.2f);
}

TEST(MasterOutputStage, OnlyAModeChangeClearsTheLookAhead) {
    const struct Case {
        const char* name;
        bool switch_mode;
        bool audio_survives;
    } cases[] = {{"release changed", false, true}, {"mode switched to live and back", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MasterOutputStage stage = true_peak_stage();
        // 200 frames are fewer than the 384 of latency, so they are all still inside the
        // look-ahead when the settings change. At 0.25 they stay under the ceiling and keep their
        // exact value.
        std::vector<float> left(200, 0.25f), right(200, -0.25f);
        (void)run_blocks(stage, left, right, false);
        PeakGuardSettings s = true_peak_settings();
        s.release_ms = 300.0f;
        // The detour through live mode runs no audio in between; the mode change alone has to drop
        // the stored frames.
        if (c.switch_mode) {
            s.mode = GuardMode::Live;
            configure_master_output_stage(stage, 1.0f, true, s);
            s.mode = GuardMode::TruePeak;
        }
        configure_master_output_stage(stage, 1.0f, true, s);
        std::vector<float> tail(kTruePeakLatency), tail_right(kTruePeakLatency);
        (void)run_blocks(stage, tail, tail_right, false);
        // Feeding kTruePeakLatency zeros drains the look-ahead, so the last output frame is the
        // last of the 200 loud ones if they were kept.
        EXPECT_EQ(tail[kTruePeakLatency - 1] == 0.25f, c.audio_survives);
        EXPECT_EQ(std::ranges::all_of(tail, [](float x) { return x == 0.0f; }), !c.audio_survives);
    }
}

TEST(MasterOutputStage, GainRampTakesFifteenMilliseconds) {
    MasterOutputStage stage = new_master_output_stage(kRate);
    PeakGuardSettings s;
    configure_master_output_stage(stage, 0.0f, true, s);
    // 720 frames are 15 ms, one time constant of the ramp from 1 toward 0, so the last frame is
    // near 1/e, about 0.368, and not yet at the target.
    std::vector<float> left(720, 1.0f), right(720, 1.0f);
    ramp_master_gain(stage, left, right);
    EXPECT_NEAR(left.back(), std::exp(-1.0f), 0.01f * std::exp(-1.0f));

    // A NaN target must not be stored, since it would turn the ramped gain into NaN as well.
    configure_master_output_stage(stage, std::numeric_limits<float>::quiet_NaN(), true, s);
    EXPECT_EQ(stage.target_gain, 0.0f);
    configure_master_output_stage(stage, 0.5f, true, s);
    // A reset jumps straight to the target gain, without a ramp.
    reset_master_output_stage(stage);
    EXPECT_EQ(stage.gain, 0.5f);
}

TEST(MasterOutputStage, ConfigurationSanitisesTheCallersSettings) {
    MasterOutputStage stage = new_master_output_stage(std::numeric_limits<float>::quiet_NaN());
    PeakGuardSettings s{4.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 400.0f, GuardMode::TruePeak};
    configure_master_output_stage(stage, 1.0f, true, s);
    // Corrections are written back to the caller: 4 drops to 0, 1 rises to 5, NaN becomes 0 and
    // 400 drops to 100, while the mode is kept. The stage must then hold the same values as the
    // caller.
    EXPECT_EQ(s, (PeakGuardSettings{0.0f, 5.0f, 0.0f, 100.0f, GuardMode::TruePeak}));
    EXPECT_EQ(stage.settings, s);
    EXPECT_EQ(stage.guard.sample_rate, 48000.0f);
    EXPECT_EQ(stage.true_peak->limiter.settings.program_release, 1.0f);
}

TEST(MasterOutputStage, ReconstructionPhasesHaveUnityGain) {
    const MasterOutputStage stage = new_master_output_stage(kRate);
    // The filters exist before the stage is ever configured.
    const ReconstructionFilter& f = stage.true_peak->left;
    for (std::uint32_t i = 0; i < kReconstructionPhases; ++i) {
        SCOPED_TRACE(i);
        double sum = 0.0;
        // Coefficients are stored by tap, then by phase. Taps of one phase adding up to 1 mean
        // that a constant signal reads as its own level at each phase.
        for (const auto& tap : f.coefficients) sum += tap[i];
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_EQ(f.coefficients[0][i], 0.0f);
    }
    EXPECT_EQ(f.coefficients[12][0], 1.0f);
}

}  // namespace
}  // namespace fx
