#include "rack/service/modules/pitch_tune.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

ModuleValues plain_tuning(const ModuleSpec& spec) {
    return with(with(defaults_of(spec), spec, "retune", 0.0f), spec, "humanize", 0.0f);
}

TEST(PitchTune, CommonProperties) {
    testing::check_common_properties(testing::factory_of<PitchTuneProcessor>(), ModuleKind::Pitch);
}

TEST(PitchTune, AnalysisRateAndLagRange) {
    struct Case {
        float rate;
        int decimation;
        int min_lag;
        int max_lag;
    };
    const Case cases[] = {{8000.0f, 1, 16, 102},    {44100.0f, 1, 44, 510}, {48000.0f, 1, 48, 510},
                          {63999.0f, 1, 63, 510},   {96000.0f, 3, 32, 410}, {192000.0f, 6, 32, 410},
                          {384000.0f, 12, 32, 410}, {4000.0f, 1, 16, 102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const PitchAnalysisRate a = pitch_analysis_rate(c.rate);
        EXPECT_EQ(a.decimation, c.decimation);
        EXPECT_EQ(a.min_lag, c.min_lag);
        EXPECT_EQ(a.max_lag, c.max_lag);
    }
}

TEST(PitchTune, NearestNoteAndHumanizeShares) {
    struct Case {
        const char* what;
        float m;
        int key, scale;
        float humanize;
        float note, correction;
    };
    const Case cases[] = {
        {"chromatic, half a semitone flat", 57.47f, 0, 0, 0.0f, 57.0f, -0.47f},
        {"D major between C sharp and D", 61.4f, 2, 1, 0.0f, 61.0f, -0.4f},
        {"a small error keeps 88 %", 59.8f, 0, 0, 1.0f, 60.0f, 0.2f * 0.12f},
        {"a large error is 70 % corrected", 66.0f, 0, 1, 1.0f, 65.0f, -0.7f},  // F sharp: F wins the tie
        {"minor", 63.6f, 0, 2, 0.0f, 63.0f, -0.6f},
        {"pentatonic", 65.4f, 0, 3, 0.0f, 64.0f, -1.4f},
        {"an unknown scale is chromatic", 61.4f, 0, 9, 0.0f, 61.0f, -0.4f},
        {"a low note finds the octave below", 1.2f, 5, 1, 0.0f, 2.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nearest_scale_note(c.m, c.key, c.scale), c.note);
        EXPECT_NEAR(pitch_correction(c.m, c.key, c.scale, c.humanize), c.correction, 1e-5f);
    }
}

// Runs a 3 s sine of `hz` through a plain-tuning processor at `rate`; the
// result's mean frequency over the last 2 s.
double tuned_hz(PitchTuneProcessor& p, float rate, double hz) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Pitch);
    p.configure(plain_tuning(spec), spec);
    p.reset();
    std::vector<float> signal = testing::sine(static_cast<std::size_t>(3.0f * rate), hz, rate), none;
    testing::run(p, signal, none, 512);
    return testing::mean_hz(signal, static_cast<std::size_t>(rate), rate);
}

TEST(PitchTune, ASineIsPulledToTheNearestNote) {
    PitchTuneProcessor p(48000.0f);
    EXPECT_NEAR(testing::cents(tuned_hz(p, 48000.0f, 226.0), 220.0), 0.0, 5.0);
    EXPECT_NEAR(p.correction_target(), -0.466f, 0.01f);
}

TEST(PitchTune, TheDetectorFollowsALowVoiceAtHighRates) {
    // 113 Hz lies below the lowest lag a full-rate detector could reach at
    // 96 and 192 kHz. The shifter's cross-fades leave the output of a
    // 26 ms voice some cents off the target note at this pitch, the same at
    // 48 and 96 kHz; the correction itself is exact at every rate.
    PitchTuneProcessor at48(48000.0f);
    const double reference = tuned_hz(at48, 48000.0f, 113.0);
    struct Case {
        float rate;
        double cents_from_48k;
    };
    for (const Case c : {Case{96000.0f, 1.0}, Case{192000.0f, 25.0}}) {
        SCOPED_TRACE(c.rate);
        PitchTuneProcessor p(c.rate);
        const double hz = tuned_hz(p, c.rate, 113.0);
        EXPECT_GT(p.confidence(), 0.99f);
        EXPECT_NEAR(p.correction_target(), -0.466f, 0.01f);
        EXPECT_NEAR(testing::cents(hz, reference), 0.0, c.cents_from_48k);
        EXPECT_NEAR(testing::cents(hz, 110.0), 0.0, 20.0);
    }
    EXPECT_NEAR(at48.correction_target(), -0.466f, 0.01f);
}

TEST(PitchTune, SilenceGlidesToTheTransposeAlone) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Pitch);
    PitchTuneProcessor p(48000.0f);
    p.configure(with(plain_tuning(spec), spec, "shift", 3.0f), spec);
    p.reset();
    EXPECT_EQ(p.correction_target(), 3.0f);
    std::vector<float> voiced = testing::sine(24000, 226.0, 48000.0), none;
    testing::run(p, voiced, none);
    EXPECT_NEAR(p.correction_target(), 3.0f - 0.47f, 0.05f);
    std::vector<float> silence(48000, 0.0f);
    testing::run(p, silence, none);
    EXPECT_LT(p.confidence(), 1e-3f);
    EXPECT_NEAR(p.correction_target(), 3.0f, 1e-3f);
    EXPECT_NEAR(p.smoothed_correction(), 3.0f, 1e-3f);
}

TEST(PitchTune, HalfMixIsTheMeanOfTheAlignedDryAndWetSignals) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Pitch);
    PitchTuneProcessor half(48000.0f), wet(48000.0f);
    half.configure(with(plain_tuning(spec), spec, "mix", 0.5f), spec);
    wet.configure(plain_tuning(spec), spec);
    half.reset();
    wet.reset();
    const std::vector<float> input = testing::sine(9600, 226.0, 48000.0);
    std::vector<float> a = input, b = input, none;
    testing::run(half, a, none);
    testing::run(wet, b, none);
    // 26 ms at 48 kHz: the dry copy lags by 0.5 · 1248 + 2 samples.
    for (std::size_t i = 626; i < input.size(); ++i) ASSERT_NEAR(a[i], 0.5f * (input[i - 626] + b[i]), 1e-6f) << i;
}

// `signal` through `p`, reset at catalogue defaults but `mix`, in 512-sample blocks.
std::vector<float> run_at_mix(PitchTuneProcessor& p, float mix, std::vector<float> signal) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Pitch);
    p.configure(with(defaults_of(spec), spec, "mix", mix), spec);
    p.reset();
    std::vector<float> none;
    testing::run(p, signal, none, 512);
    return signal;
}

TEST(PitchTune, MixAtTheThresholdPassesTheDelayedInputAndLeavesTheState) {
    // The output keeps the delay the host was told, so that turning the mix
    // down never moves the voice in time.
    PitchTuneProcessor p(48000.0f);
    const std::vector<float> input = testing::sine(4800, 226.0, 48000.0);
    const std::vector<float> out = run_at_mix(p, 0.001f, input);
    ASSERT_EQ(pitch_tune_latency_samples(48000.0f), 626u);
    for (std::size_t i = 0; i < 626; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 626; i < input.size(); ++i) ASSERT_EQ(out[i], input[i - 626]) << i;
    EXPECT_EQ(p.confidence(), 0.0f);
    EXPECT_EQ(p.correction_target(), 0.0f);
}

TEST(PitchTune, HalfMixOfASteadyToneKeepsItsLevel) {
    // A 440 Hz tone with no transpose: dry and wet add in phase, no comb notch.
    PitchTuneProcessor p(48000.0f);
    const std::vector<float> input = testing::sine(96000, 440.0, 48000.0);
    const std::vector<float> out = run_at_mix(p, 0.5f, input);
    const auto rms = [](const std::vector<float>& x, std::size_t from) {
        double sum = 0.0;
        for (std::size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
        return std::sqrt(sum / static_cast<double>(x.size() - from));
    };
    EXPECT_NEAR(20.0 * std::log10(rms(out, 48000) / rms(input, 48000)), 0.0, 0.5);
}

TEST(PitchTune, LatencyIsHalfTheVoiceWindowPlusTwo) {
    struct Case {
        float rate;
        std::uint32_t latency;
    };
    // Windows of 1147 (44.1 kHz, half a sample rounded up), 1248, 2496 and 208 samples.
    for (const Case c : {Case{44100.0f, 576}, Case{48000.0f, 626}, Case{96000.0f, 1250}, Case{4000.0f, 106}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(pitch_tune_latency_samples(c.rate), c.latency);
    }
}

}  // namespace
}  // namespace rack
