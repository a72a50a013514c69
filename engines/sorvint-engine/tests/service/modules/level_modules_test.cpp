/*
 * Runs the gate, de-esser and de-harsher on tones, noise and silence, and checks the output
 * together with the reduction each one reports. A processor is configured first and then reset, so
 * a test starts from a clean state under its own settings. Later blocks go to the same instance
 * without a reset where the change from loud to quiet is the point. Bypass cases demand output
 * identical to the input, and other tests read the filter designs that configure chose.
 */
#include "rack/service/modules/level_modules.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

TEST(Gate, CommonProperties) {
    testing::check_common_properties(testing::factory_of<GateProcessor>(), ModuleKind::Gate);
}

// The first argument is the level's distance from the threshold in dB, and the knee of 9 dB lies
// wholly below it. The gain is 1 from 0 dB up and the floor from -9 dB down; halfway, at -4.5, it
// is 0.25 + 0.75 x 0.5 = 0.625.
TEST(Gate, TargetGainAcrossTheKnee) {
    const float f = 0.25f;
    struct Case {
        float d;
        float expected;
    };
    const Case cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f}, {-9.0f, f}, {-20.0f, f}, {-4.5f, f + (1.0f - f) * 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_FLOAT_EQ(gate_target_gain(c.d, f, 9.0f), c.expected);
    }
}

// A range of 0 dB makes the closed gain 1, so open and closed sound alike. Exact equality from the
// first sample leaves no room for a fade-in after reset.
TEST(Gate, RangeZeroPassesTheSignalOnceSettled) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Gate);
    GateProcessor gate(48000.0f);
    gate.configure(with(defaults_of(spec), spec, "range", 0.0f), spec);
    gate.reset();
    const std::vector<float> input = testing::noise(4800);
    std::vector<float> out = input;
    gate.process_mono(out);
    EXPECT_EQ(out, input);
    EXPECT_EQ(gate.reduction_db(), 0.0f);
}

TEST(Gate, SilenceClosesToTheFloor) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Gate);
    struct Case {
        float range;
        float reduction;
    };
    for (const Case c : {Case{-24.0f, 24.0f}, Case{-60.0f, 60.0f}}) {
        SCOPED_TRACE(c.range);
        GateProcessor gate(48000.0f);
        gate.configure(with(defaults_of(spec), spec, "range", c.range), spec);
        gate.reset();
        // Four seconds give the release time to come within 0.01 dB of the floor, even at 60 dB.
        std::vector<float> silence(4 * 48000, 0.0f);
        gate.process_mono(silence);
        EXPECT_NEAR(gate.reduction_db(), c.reduction, 0.01f);
    }
}

TEST(Gate, ALoudSignalOpensAndAQuietOneIsAttenuated) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Gate);
    GateProcessor gate(48000.0f);
    gate.configure(defaults_of(spec), spec);
    gate.reset();
    std::vector<float> loud = testing::sine(24000, 1000.0, 48000.0, 0.5);
    gate.process_mono(loud);
    EXPECT_LT(gate.reduction_db(), 0.01f);
    // The gate is not reset here: it was left open by the loud tone and has to close by itself.
    std::vector<float> quiet = testing::sine(4 * 48000, 1000.0, 48000.0, 0.0005);  // -72 dB
    gate.process_mono(quiet);
    EXPECT_NEAR(gate.reduction_db(), 24.0f, 0.01f);
}

TEST(DeEsser, CommonProperties) {
    testing::check_common_properties(testing::factory_of<DeEsserProcessor>(), ModuleKind::Deesser);
}

// A range of 0.05 dB still counts as off and 0.06 as on. The threshold of -50 keeps the tone well
// above it, so only the range decides the outcome.
TEST(DeEsser, RangeAtTheBypassThreshold) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Deesser);
    struct Case {
        float range;
        bool active;
    };
    for (const Case c : {Case{0.05f, false}, Case{0.06f, true}}) {
        SCOPED_TRACE(c.range);
        DeEsserProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "range", c.range), spec, "threshold", -50.0f), spec);
        p.reset();
        const std::vector<float> input = testing::sine(4800, 6200.0, 48000.0, 0.9);
        std::vector<float> out = input;
        p.process_mono(out);
        EXPECT_EQ(out == input, !c.active);
        EXPECT_EQ(p.reduction_db() > 0.0f, c.active);
    }
}

TEST(DeEsser, BandAndSilkCentresAreLimitedByTheRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Deesser);
    DeEsserProcessor p(8000.0f);
    p.configure(defaults_of(spec), spec);
    // The centre is held at 0.44 of the rate, 0.44 x 8000 = 3520 Hz. The silk high-pass is derived
    // from this limited centre, not from the control, at 0.78 x 3520 = 2745.6 Hz.
    EXPECT_EQ(p.band(), bandpass_coefficients(3520.0f, 8000.0f, 1.4f));
    EXPECT_EQ(p.silk_highpass(), fx::highpass_coefficients(0.78f * 3520.0f, 8000.0f, 0.707f));
}

TEST(DeEsser, EveryModeReducesALoudSibilantBand) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Deesser);
    // Mode 9 does not exist and still has to reduce the band.
    for (const float mode : {0.0f, 1.0f, 2.0f, 9.0f}) {
        SCOPED_TRACE(mode);
        DeEsserProcessor p(48000.0f);
        p.configure(with(defaults_of(spec), spec, "mode", mode), spec);
        p.reset();
        std::vector<float> out = testing::sine(9600, 6200.0, 48000.0, 0.7);
        p.process_mono(out);
        float peak = 0.0f;
        // The first 4800 samples, 100 ms, are skipped so that the attack does not count. The peak
        // must then be under 0.56, about 1.9 dB below the input.
        for (std::size_t i = 4800; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
        EXPECT_LT(peak, 0.7f * 0.8f);
        EXPECT_GT(p.reduction_db(), 3.0f);
        EXPECT_LE(p.reduction_db(), 9.0f);
    }
}

TEST(DeHarsh, CommonProperties) {
    testing::check_common_properties(testing::factory_of<DeHarshProcessor>(), ModuleKind::Deharsh);
}

TEST(DeHarsh, ModesDesignTheirQ) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Deharsh);
    struct Case {
        float mode;
        float q;
    };
    // Modes outside 0 to 2, on either side, take the Q of mode 1.
    for (const Case c : {Case{0.0f, 1.5f}, Case{1.0f, 2.2f}, Case{2.0f, 3.4f}, Case{7.0f, 2.2f}, Case{-1.0f, 2.2f}}) {
        SCOPED_TRACE(c.mode);
        DeHarshProcessor p(48000.0f);
        p.configure(with(defaults_of(spec), spec, "mode", c.mode), spec);
        EXPECT_EQ(p.band(), bandpass_coefficients(2900.0f, 48000.0f, c.q));
    }
}

TEST(DeHarsh, DepthBypassAndSilenceReleaseTheReduction) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Deharsh);
    DeHarshProcessor p(48000.0f);
    p.configure(defaults_of(spec), spec);
    p.reset();
    std::vector<float> loud = testing::sine(9600, 2900.0, 48000.0, 0.8);
    p.process_mono(loud);
    EXPECT_NEAR(p.reduction_db(), 6.5f, 0.5f);
    // After five seconds of silence the reduction must be exactly 0, with no small remainder left
    // in the meter.
    std::vector<float> silence(5 * 48000, 0.0f);
    p.process_mono(silence);
    EXPECT_EQ(p.reduction_db(), 0.0f);

    // A second loud tone builds up reduction again, so the switch to a depth of 0.05 happens while
    // the processor is working. The bypass must act at once: the next block is unchanged from its
    // first sample and the meter drops to 0 without a release.
    p.process_mono(loud = testing::sine(9600, 2900.0, 48000.0, 0.8));
    p.configure(with(defaults_of(spec), spec, "depth", 0.05f), spec);
    const std::vector<float> input = testing::sine(480, 2900.0, 48000.0, 0.8);
    std::vector<float> out = input;
    p.process_mono(out);
    EXPECT_EQ(out, input);
    EXPECT_EQ(p.reduction_db(), 0.0f);
}

}  // namespace
}  // namespace rack
