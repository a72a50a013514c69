/*
 * Checks the preamp, EQ, exciter and radio processors against worked-out gains, filter
 * coefficients and sample-exact blocks. A typical test takes the module's spec, changes a few
 * catalogue defaults through nested `with` calls, configures a processor built for one sample
 * rate, then reads its sections or runs a block in place. Because `process_mono` overwrites its
 * argument, tests that compare before and after keep a separate copy of the input.
 */
#include "rack/service/modules/tone_modules.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

TEST(ToneModules, CommonProperties) {
    testing::check_common_properties({
        {ModuleKind::Preamp, testing::factory_of<TubePreProcessor>()},
        {ModuleKind::Eq, testing::factory_of<VocalEqProcessor>()},
        {ModuleKind::Exciter, testing::factory_of<AirExciterProcessor>()},
        {ModuleKind::Radio, testing::factory_of<RadioProcessor>()},
    });
}

// The gain of a quiet 100 Hz sine through `p`, measured after it settles.
float small_signal_gain(ModuleProcessor& p) {
    // At 48 kHz the 100 Hz sine has 480 samples per cycle, so 9600 samples hold 20 cycles. The
    // first 4800 are skipped and both peaks are taken over the last ten cycles. The 1e-4 amplitude
    // keeps a saturating curve close to its straight part, so the ratio reads as a plain gain.
    const std::vector<float> input = testing::sine(9600, 100.0, 48000.0, 1e-4);
    std::vector<float> out = input;
    p.process_mono(out);
    float in_peak = 0.0f, out_peak = 0.0f;
    for (std::size_t i = 4800; i < input.size(); ++i) {
        in_peak = std::max(in_peak, std::fabs(input[i]));
        out_peak = std::max(out_peak, std::fabs(out[i]));
    }
    return out_peak / in_peak;
}

TEST(TubePre, DriveIsCompensatedOnTheWetPath) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Preamp);
    // "Tape" with no warmth or bite is 1.15·w for a small signal.
    ModuleValues base = defaults_of(spec);
    // Only the first entry names std::pair; it fixes the list's element type and the braced
    // entries after it convert to that.
    for (const auto& [id, value] : {std::pair{"voicing", 2.0f}, {"warmth", 0.0f}, {"bite", 0.0f}, {"mix", 1.0f}})
        base = with(base, spec, id, value);
    struct Case {
        float drive_db;
        float level_db;
        float gain;
    };
    // A drive of 20 dB is a factor of 10, divided by 0.45 · 9 + 1 = 5.05, so the gain is 1.15 · 10
    // / 5.05 ≈ 2.277. At -12 dB the factor 0.251189 stands undivided, since only a boost is
    // compensated. A 6 dB level then multiplies the 20 dB result by 1.995262, giving about 4.544.
    const Case cases[] = {
        {0.0f, 0.0f, 1.15f},
        {20.0f, 0.0f, 1.15f * 10.0f / (0.45f * 9.0f + 1.0f)},
        {-12.0f, 0.0f, 1.15f * 0.251189f},
        {20.0f, 6.0f, 1.15f * 10.0f / (0.45f * 9.0f + 1.0f) * 1.995262f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.drive_db << " dB drive");
        TubePreProcessor p(48000.0f);
        p.configure(with(with(base, spec, "gain", c.drive_db), spec, "level", c.level_db), spec);
        p.reset();
        EXPECT_NEAR(small_signal_gain(p), c.gain, c.gain * 0.01f);
    }
}

TEST(TubePre, UnknownVoicingIsTube610) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Preamp);
    TubePreProcessor known(48000.0f), unknown(48000.0f);
    known.configure(with(defaults_of(spec), spec, "voicing", 0.0f), spec);
    unknown.configure(with(defaults_of(spec), spec, "voicing", 9.0f), spec);
    std::vector<float> a = testing::noise(2000), b = a;
    // Both processors get copies of the same noise, so exact equality holds only if index 9 leads
    // to the same processing as index 0.
    known.process_mono(a);
    unknown.process_mono(b);
    EXPECT_EQ(a, b);
}

TEST(VocalEq, CornersAndShelfAreLimitedByTheRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Eq);
    struct Case {
        float curve;
        float air_hz;
    };
    // The limit is 0.45 of the rate: 0.45 · 22050 = 9922.5 Hz. The shelves of curves 0 and 1 are
    // held there, while curve 2's 9200 Hz lies below it and stays as it is.
    for (const Case c : {Case{0.0f, 9922.5f}, Case{1.0f, 9922.5f}, Case{2.0f, 9200.0f}}) {
        SCOPED_TRACE(c.curve);
        VocalEqProcessor p(22050.0f);
        const ModuleValues values = with(defaults_of(spec), spec, "curve", c.curve);
        p.configure(values, spec);
        EXPECT_EQ(p.sections()[5], lowpass_coefficients(9922.5f, 22050.0f, 0.707f));
        EXPECT_EQ(p.sections()[4], high_shelf_coefficients(c.air_hz, 2.5f, 22050.0f, 0.7071f));
    }
    VocalEqProcessor p(48000.0f);
    // A NaN corner must end at the upper limit, 0.45 · 48000 = 21600 Hz, and not reach the
    // coefficients.
    p.configure(with(defaults_of(spec), spec, "hpf", std::numeric_limits<float>::quiet_NaN()), spec);
    EXPECT_EQ(p.sections()[0], fx::highpass_coefficients(21600.0f, 48000.0f, 0.707f));
}

TEST(AirExciter, BandsAtTheLowestRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Exciter);
    AirExciterProcessor p(8000.0f);
    p.configure(defaults_of(spec), spec);
    // At 8000 Hz the corners are 2288, 0.82 · 3520 = 2886.4 and 3520 Hz, all below the 4000 Hz
    // half rate.
    EXPECT_EQ(p.sections()[0], fx::highpass_coefficients(2288.0f, 8000.0f, 0.707f));
    EXPECT_EQ(p.sections()[1], fx::highpass_coefficients(0.82f * 3520.0f, 8000.0f, 0.707f));
    EXPECT_EQ(p.sections()[2], high_shelf_coefficients(3520.0f, 0.45f * 3.6f, 8000.0f, 0.7071f));
}

TEST(AirExciter, MixBypassThreshold) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Exciter);
    struct Case {
        float mix;
        bool changed;
    };
    // The threshold itself still bypasses: 0.001 must return the input bit for bit, and 0.0011
    // must already alter it.
    for (const Case c : {Case{0.001f, false}, Case{0.0011f, true}}) {
        SCOPED_TRACE(c.mix);
        AirExciterProcessor p(48000.0f);
        p.configure(with(defaults_of(spec), spec, "mix", c.mix), spec);
        const std::vector<float> input = testing::noise(2000);
        std::vector<float> out = input;
        p.process_mono(out);
        EXPECT_EQ(out != input, c.changed);
    }
}

TEST(Radio, VinylCrackleAboveTheFlutterThresholdRepeatsAfterReset) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Radio);
    struct Case {
        float style;
        float flutter;
        bool crackle;
    };
    // The input is silence, so a nonzero sample can only be crackle the processor made itself.
    // Flutter of exactly 0.05 stays silent, and style 0 does so even at full flutter.
    const Case cases[] = {{2.0f, 0.05f, false}, {2.0f, 0.06f, true}, {0.0f, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " flutter " << c.flutter);
        RadioProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "style", c.style), spec, "flutter", c.flutter), spec);
        p.reset();
        std::vector<float> first(4800, 0.0f);
        p.process_mono(first);
        const bool any = std::any_of(first.begin(), first.end(), [](float x) { return x != 0.0f; });
        EXPECT_EQ(any, c.crackle);
        // Reset has to rewind whatever drives the crackle as well as the audio state, or the
        // second run would differ from the first.
        p.reset();
        std::vector<float> again(4800, 0.0f);
        p.process_mono(again);
        EXPECT_EQ(again, first);
    }
}

TEST(Radio, MixBypassKeepsTheBlock) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Radio);
    RadioProcessor p(44100.0f);
    p.configure(with(defaults_of(spec), spec, "mix", 0.001f), spec);
    const std::vector<float> input = testing::noise(1000);
    std::vector<float> out = input;
    p.process_mono(out);
    EXPECT_EQ(out, input);
}

}  // namespace
}  // namespace rack
