/*
 * Checks the formant, harmonizer and doubler processors through their accessors and through
 * rendered blocks. Expected values are worked out independently: delays and ring lengths from the
 * rate, a frequency response from the filter sections, and a harmonizer voice rebuilt sample by
 * sample. Formant blocks run in place on one channel, harmonizer and doubler blocks on a left and
 * right pair. Processors carry state between blocks, so a test that compares two of them must feed
 * both the same history.
 */
#include "rack/service/modules/voice_modules.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <numbers>

#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

TEST(VoiceModules, CommonProperties) {
    testing::check_common_properties({
        {ModuleKind::Formant, testing::factory_of<FormantProcessor>()},
        {ModuleKind::Harmonizer, testing::factory_of<HarmonizerProcessor>()},
        {ModuleKind::Doubler, testing::factory_of<DoublerProcessor>()},
    });
}

TEST(Formant, RobotCombFollowsTheShift) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Formant);
    struct Case {
        float rate, shift;
        std::size_t delay, ring;
    };
    // The delay is one period of 180 Hz · 2^(shift / 12), rounded down: 48000 / 180 = 266.67 gives
    // 266, an octave up 48000 / 360 gives 133, and an octave down 48000 / 90 gives 533. The ring
    // holds 25 ms, 1200 samples at 48 kHz and 200 at 8 kHz, so the longest delay listed fits.
    const Case cases[] = {{48000.0f, 0.0f, 266, 1200},
                          {48000.0f, 12.0f, 133, 1200},
                          {48000.0f, -12.0f, 533, 1200},
                          {8000.0f, 12.0f, 22, 200},
                          {1000.0f, 0.0f, 44, 200}};  // the rate is raised to 8000 Hz
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz shift " << c.shift);
        FormantProcessor p(c.rate);
        p.configure(with(with(defaults_of(spec), spec, "character", 3.0f), spec, "shift", c.shift), spec);
        EXPECT_EQ(p.comb_delay(), c.delay);
        EXPECT_EQ(p.comb_size(), c.ring);
    }
}

TEST(Formant, NaturalAtRestIsFlat) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Formant);
    FormantProcessor p(48000.0f);
    p.configure(with(defaults_of(spec), spec, "mix", 1.0f), spec);
    for (const double hz : {100.0, 580.0, 1750.0, 2950.0, 3600.0, 12000.0}) {
        SCOPED_TRACE(hz);
        // This is z to the power -1 on the unit circle at `hz`. Multiplying the sections' transfer
        // functions gives the response of the whole cascade, with a1 and a2 added in the
        // denominator as the sections store them.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 48000.0);
        std::complex<double> response = 1.0;
        for (const Section& c : p.sections()) {
            // Widening to double keeps the evaluation's own rounding well below the 1e-6
            // tolerance.
            const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
            response *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
        }
        // Only the magnitude is checked here; the sample comparison below would also show a phase
        // shift.
        EXPECT_NEAR(std::abs(response), 1.0, 1e-6);
    }
    // Single-precision rounding in the four recursive sections stays tiny.
    const std::vector<float> input = testing::noise(4800);
    std::vector<float> out = input;
    p.process_mono(out);
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out[i], input[i], 1e-4f) << i;
}

TEST(Formant, CharactersChangeTheSoundAndTheMixThresholdBypasses) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Formant);
    struct Case {
        float character, mix;
        bool changed;
    };
    const Case cases[] = {{1.0f, 1.0f, true}, {2.0f, 1.0f, true}, {3.0f, 1.0f, true}, {3.0f, 0.001f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "character " << c.character << " mix " << c.mix);
        FormantProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "character", c.character), spec, "mix", c.mix), spec);
        const std::vector<float> input = testing::noise(2400);
        std::vector<float> out = input;
        p.process_mono(out);
        float largest = 0.0f;
        for (std::size_t i = 0; i < input.size(); ++i) largest = std::max(largest, std::fabs(out[i] - input[i]));
        // The two checks work as a pair. A changed case must differ by more than 0.01, so rounding
        // noise does not count as an effect, and the bypassed case must differ by exactly nothing.
        EXPECT_EQ(largest > 0.01f, c.changed);
        EXPECT_EQ(largest > 0.0f, c.changed);
    }
}

// A ratio of 2 gives 12 and a ratio of 0.5 gives -12.
double semitones(float ratio) { return 12.0 * std::log2(static_cast<double>(ratio)); }

TEST(Harmonizer, VoicesFollowTheirTablesAndTheDetune) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Harmonizer);
    struct Case {
        float voice1, voice2, detune;
        double s1, s2;
        bool on;
    };
    // Detune is in cents, taken from voice 1 and added to voice 2: the defaults of 3 and 7
    // semitones with 6 cents become 2.94 and 7.06. Index -3 falls back to voice 1's first entry,
    // -12 less 0.3, and 99 to voice 2's last, 12 plus 0.3. In the last row the processor is new,
    // so voice 2 still has the undetuned 7 semitones it was built with.
    const Case cases[] = {
        {4.0f, 5.0f, 6.0f, 2.94, 7.06, true},  // the catalogue defaults
        {0.0f, 1.0f, 0.0f, -12.0, -12.0, true},
        {-3.0f, 99.0f, 30.0f, -12.3, 12.3, true},  // indices limited to the tables
        {8.0f, 0.0f, 10.0f, 11.9, 7.0, false},     // voice 2 off keeps its last ratio
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.voice1 << " / " << c.voice2 << " detune " << c.detune);
        HarmonizerProcessor p(48000.0f);
        ModuleValues values = with(defaults_of(spec), spec, "voice1", c.voice1);
        values = with(with(values, spec, "voice2", c.voice2), spec, "detune", c.detune);
        p.configure(values, spec);
        // The 0.03 tolerance is 3 cents, tight enough to notice a missing detune of 6 cents or
        // more.
        EXPECT_NEAR(semitones(p.voice1_ratio()), c.s1, 0.03);
        EXPECT_NEAR(semitones(p.voice2_ratio()), c.s2, 0.03);
        EXPECT_EQ(p.voice2_on(), c.on);
    }
}

TEST(Harmonizer, VoiceTwoOffUsesTheLargerWetScale) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Harmonizer);
    const float rate = 48000.0f;
    HarmonizerProcessor p(rate);
    // With no spread the single voice sits in the centre, which lets one computed wet signal stand
    // for both sides.
    ModuleValues values = with(with(defaults_of(spec), spec, "voice2", 0.0f), spec, "spread", 0.0f);
    values = with(values, spec, "mix", 1.0f);
    p.configure(values, spec);
    const std::vector<float> input = testing::noise(4000);
    std::vector<float> left = input, right = input;
    p.process_stereo(left, right);

    // Voice 1 alone, scaled by 0.88, half to each side, through the channel filters.
    ShifterVoice voice(rate, 34.0f);
    // The ratio is read back from the processor because it already contains the default detune.
    voice.set_ratio(p.voice1_ratio());
    const Section hp = fx::highpass_coefficients(185.0f, rate, 0.707f);
    const Section lp = lowpass_coefficients(7800.0f, rate, 0.707f);
    SectionState hs{}, ls{};
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The voice and both filters carry state, so they must advance exactly once per sample and
        // in this order. They start fresh, as the processor did before its block.
        const float wet = run_section(lp, ls, run_section(hp, hs, 0.88f * 0.5f * voice.step(input[i])));
        // Even at full mix the dry signal remains, at 0.84, with the wet signal at 0.76.
        ASSERT_NEAR(left[i], input[i] * 0.84f + 0.76f * wet, 1e-6f) << i;
        ASSERT_EQ(left[i], right[i]) << i;
    }
}

TEST(Harmonizer, SwitchingVoiceTwoBackOnKeepsItsRing) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Harmonizer);
    const ModuleValues on = defaults_of(spec);
    const ModuleValues off = with(on, spec, "voice2", 0.0f);
    HarmonizerProcessor toggled(48000.0f), reference(48000.0f);
    toggled.configure(on, spec);
    reference.configure(on, spec);
    std::vector<float> a = testing::noise(1000), b = a, c = a;
    toggled.process_stereo(a, b);
    // The first call overwrote `b`, so it is filled again with the same noise before the reference
    // uses it. Both processors then have identical histories.
    reference.process_stereo(c, b = testing::noise(1000));
    // No audio runs between the two calls. If switching off cleared voice 2's ring, the next block
    // would lack the samples stored from the first one and differ from the reference.
    toggled.configure(off, spec);
    toggled.configure(on, spec);
    std::vector<float> l1 = testing::noise(2000, 9), r1 = l1, l2 = l1, r2 = l1;
    toggled.process_stereo(l1, r1);
    reference.process_stereo(l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(Doubler, RingLengthFollowsTheRate) {
    struct Case {
        float rate;
        std::size_t ring;
    };
    // The ring holds 85 ms, rounded down: 44100 · 0.085 = 3748.5 gives 3748. A rate of 4000 Hz is
    // raised to 8000 Hz, hence 680 again.
    for (const Case c : {Case{8000.0f, 680}, Case{44100.0f, 3748}, Case{48000.0f, 4080}, Case{4000.0f, 680}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(DoublerProcessor(c.rate).ring_size(), c.ring);
    }
}

TEST(Doubler, DeepMotionReadsAtOneMillisecond) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Doubler);
    const float rate = 48000.0f;
    DoublerProcessor p(rate);
    ModuleValues values = with(defaults_of(spec), spec, "delay", 5.0f);
    for (const auto& [id, value] : {std::pair{"detune", 25.0f}, {"depth", 1.0f}, {"width", 1.0f}, {"mix", 1.0f}})
        values = with(values, spec, id, value);
    p.configure(values, spec);
    // The motion's sine is lowest at three quarters of a 0.58 Hz cycle, where
    // 0.85 · 5 ms - 3.45 ms is below 1 ms.
    const auto at = static_cast<std::size_t>(0.75 / 0.58 * rate);
    std::vector<float> left(at + 200, 0.0f), right = left;
    left[at] = 1.0f;
    right[at] = 1.0f;
    p.process_stereo(left, right);
    // The impulse appears at once as the dry signal, at 0.75, and again 48 samples later as the
    // wet one, at 1.0. A whole-sample delay needs no interpolation, so exact equality and zero
    // neighbours are expected.
    EXPECT_EQ(left[at], 0.75f);
    EXPECT_EQ(left[at + 48], 1.0f);
    for (std::size_t i = at + 1; i < at + 200; ++i) {
        if (i == at + 48) continue;
        EXPECT_EQ(left[i], 0.0f) << i;
    }
}

TEST(Doubler, MixThresholdAndModes) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Doubler);
    struct Case {
        float mode, mix;
        bool changed;
    };
    // As a mix of 0.001 is still bypassed, the first two cases pin the threshold from both sides;
    // the third covers another mode at a moderate mix.
    for (const Case c : {Case{0.0f, 0.001f, false}, Case{0.0f, 0.0011f, true}, Case{2.0f, 0.5f, true}}) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.mix);
        DoublerProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "mode", c.mode), spec, "mix", c.mix), spec);
        const std::vector<float> input = testing::noise(3000);
        std::vector<float> left = input, right = input;
        p.process_stereo(left, right);
        EXPECT_EQ(left != input, c.changed);
    }
}

}  // namespace
}  // namespace rack
