/*
 * Drives the compressor and the peak limiter through their control values, then checks the
 * settings they derive and the audio they return. A typical test takes the module's spec, starts
 * from its defaults, overrides single controls through `with` and calls configure before it
 * processes a block. Case tables pin the derived numbers, while the signal tests compare the
 * output sample by sample with the input, a formula, or a second compressor run in lockstep.
 * Processing is in place, so a test that needs its input afterwards keeps a copy, and processor
 * state carries over from block to block until reset.
 */
#include "rack/service/modules/dynamics_modules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

TEST(DynamicsModules, CommonProperties) {
    testing::check_common_properties({
        {ModuleKind::Comp, testing::factory_of<OptoCompProcessor>()},
        {ModuleKind::Limiter, testing::factory_of<PeakLimiterProcessor>()},
    });
}

// A style scales the attack and the release, brings its own base knee, and the times are limited
// afterwards. The rows fit 1.45, 1.35 and 11 dB for style 0; 0.45, 0.72 and 3 dB for style 1; 1, 1
// and 4.5 dB for style 2; 0.75, 0.88 and 8 dB for style 3. With style 0, 80 ms of attack becomes
// 116, 1000 ms of release becomes 1350, and knee_scale 2 doubles the knee to 22 dB.
TEST(OptoComp, StylesScaleTheDetectorTimesAndKnee) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Comp);
    struct Case {
        float style, attack, release, knee_scale;
        float sent_attack, sent_release, sent_knee;
    };
    // The third row overshoots both upper limits: 90 x 1.45 = 130.5 ms is held at 120, and 1100 x
    // 1.35 = 1485 ms at 1400.
    const Case cases[] = {
        {1.0f, 0.5f, 1000.0f, 1.0f, 0.3f, 720.0f, 3.0f},  // FET: 0.225 ms clamped up
        {0.0f, 80.0f, 1000.0f, 2.0f, 116.0f, 1350.0f, 22.0f},
        {0.0f, 90.0f, 1100.0f, 1.0f, 120.0f, 1400.0f, 11.0f},  // clamped to the detector's ends
        {2.0f, 12.0f, 20.0f, 1.0f, 12.0f, 20.0f, 4.5f},
        {3.0f, 12.0f, 160.0f, 0.5f, 9.0f, 140.8f, 4.0f},
        {7.0f, 12.0f, 160.0f, 1.0f, 17.4f, 216.0f, 11.0f},  // an unknown style acts as Opto
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " attack " << c.attack);
        OptoCompProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "style", c.style), spec, "attack", c.attack);
        v = with(with(v, spec, "release", c.release), spec, "knee_scale", c.knee_scale);
        p.configure(v, spec);
        EXPECT_NEAR(p.detector().attack_ms, c.sent_attack, 1e-4f);
        EXPECT_NEAR(p.detector().release_ms, c.sent_release, 1e-3f);
        EXPECT_NEAR(p.detector().knee_db, c.sent_knee, 1e-5f);
        // Makeup stays out of the detector because the processor applies it itself, between the
        // gain and the circuit stage; a value here would count it twice.
        EXPECT_EQ(p.detector().makeup_db, 0.0f);
    }
}

// One end of each of these controls stands for "off", which the compressor takes as 0. Only the
// exact end value is translated: range 48 sends 0, while 47.5 is sent as it is.
TEST(OptoComp, OffAtDefaultSideChainControlsReachTheCompressorAsZero) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Comp);
    struct Case {
        const char* id;
        float value;
        float sent;
    };
    const Case cases[] = {{"range", 48.0f, 0.0f},   {"range", 47.5f, 47.5f},     {"key_hp", 20.0f, 0.0f},
                          {"key_hp", 20.5f, 20.5f}, {"key_lp", 20000.0f, 0.0f}, {"key_lp", 8000.0f, 8000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << "=" << c.value);
        OptoCompProcessor p(48000.0f);
        p.configure(with(defaults_of(spec), spec, c.id, c.value), spec);
        const fx::CompressorSidechainSettings& s = p.sidechain();
        const float sent = std::string_view(c.id) == "range"    ? s.reduction_limit_db
                           : std::string_view(c.id) == "key_hp" ? s.key_low_cut_hz
                                                                : s.key_high_cut_hz;
        EXPECT_EQ(sent, c.sent);
        // The optional is filled only once settings have reached the compressor. This has to be an
        // ASSERT, since the next line dereferences it.
        ASSERT_TRUE(p.compressor().applied_sidechain.has_value());
        EXPECT_EQ(*p.compressor().applied_sidechain, s);
    }
}

// The Opto curve is lopsided, 1.045 against -1.015, and is held at 1.5 on both sides. The FET rows
// fit tanh(1.08 w) / tanh(1.08), which maps 1 to 1 and levels off at 1 / tanh(1.08) = 1.26072. Vca
// and Modern return the sample unchanged.
TEST(OptoComp, CircuitStages) {
    struct Case {
        CompStyle style;
        float w, y;
    };
    const Case cases[] = {{CompStyle::Opto, 1.0f, 1.045f},  {CompStyle::Opto, -1.0f, -1.015f},
                          {CompStyle::Opto, 10.0f, 1.5f},    {CompStyle::Opto, -10.0f, -1.5f},
                          {CompStyle::Fet, 1.0f, 1.0f},      {CompStyle::Fet, 0.0f, 0.0f},
                          {CompStyle::Fet, 100.0f, 1.26072f}, {CompStyle::Vca, 3.0f, 3.0f},
                          {CompStyle::Modern, -2.0f, -2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.style) << " w " << c.w);
        EXPECT_NEAR(comp_circuit_stage(c.style, c.w), c.y, 1e-5f);
    }
}

// Blend 0 leaves the compressor's channel-stage output (here the input, in
// stereo); blend 1 is the circuit stage of the gained sample with makeup,
// against a compressor driven alongside.
TEST(OptoComp, BlendMixesTheChannelStageAndTheCircuit) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Comp);
    const std::vector<float> left = testing::sung(9600, 48000.0);
    const std::vector<float> right = testing::noise(9600, 5);
    for (const float style : {0.0f, 1.0f, 2.0f}) {
        SCOPED_TRACE(::testing::Message() << "style " << style);
        const ModuleValues base = with(with(defaults_of(spec), spec, "style", style), spec, "channels", 1.0f);
        OptoCompProcessor dry(48000.0f);
        dry.configure(with(base, spec, "blend", 0.0f), spec);
        std::vector<float> l = left, r = right;
        dry.process_stereo(l, r);
        // The comparison is exact although the compressor is working: its gain moves the meter
        // past 1 dB but must not reach the output at blend 0.
        EXPECT_EQ(l, left);
        EXPECT_EQ(r, right);
        EXPECT_GT(dry.reduction_db(), 1.0f);

        OptoCompProcessor wet(48000.0f);
        wet.configure(with(base, spec, "blend", 1.0f), spec);
        // The twin receives the settings that wet derived, not the raw controls, so both detectors
        // start fresh and see the same frames. It must be stepped once per sample, in order,
        // because its gain depends on what came before.
        fx::StudioCompressor twin = fx::new_studio_compressor(48000.0f);
        fx::set_compressor_detector(twin, wet.detector());
        fx::set_compressor_sidechain(twin, wet.sidechain());
        fx::set_compressor_channels(twin, 1.0f);
        l = left;
        r = right;
        wet.process_stereo(l, r);
        // 3.5 dB is the makeup the defaults give, a factor of about 1.496. The twin's gain does
        // not contain it, so it is multiplied in here before the circuit stage.
        const float makeup = std::pow(10.0f, 3.5f / 20.0f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            const fx::CompressorFrame f = fx::process_compressor_frame(twin, left[i], right[i]);
            ASSERT_NEAR(l[i], comp_circuit_stage(static_cast<CompStyle>(style), f.input[0] * f.gain[0] * makeup),
                        1e-6f)
                << i;
            ASSERT_NEAR(r[i], comp_circuit_stage(static_cast<CompStyle>(style), f.input[1] * f.gain[1] * makeup),
                        1e-6f)
                << i;
        }
    }
}

// Blend 0 exposes the channel stage alone, so the change from stereo to mid can be read directly
// from the output.
TEST(OptoComp, MonoChannelsFadeBothSidesToTheMid) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Comp);
    const ModuleValues stereo = with(with(defaults_of(spec), spec, "blend", 0.0f), spec, "channels", 1.0f);
    OptoCompProcessor p(48000.0f);
    p.configure(stereo, spec);
    std::vector<float> l = testing::noise(9600, 2), r = testing::noise(9600, 9);
    const std::vector<float> l0 = l, r0 = r;
    p.process_stereo(l, r);
    EXPECT_EQ(l, l0);
    // Reconfiguring the running processor is what starts the glide; the buffers are refilled from
    // the copies because the first pass wrote over them.
    p.configure(with(stereo, spec, "channels", 0.0f), spec);
    l = l0;
    r = r0;
    p.process_stereo(l, r);
    // Gliding at first, then both at the mid.
    float early = 0.0f;
    // The first 48 samples are 1 ms. A jump straight to the mid would make the sides equal at once
    // and leave this sum near zero.
    for (std::size_t i = 0; i < 48; ++i) early += std::fabs(l[i] - r[i]);
    EXPECT_GT(early, 5.0f);
    // By sample 8000, about 167 ms in, the glide has to be within 1e-4 of its end.
    for (std::size_t i = 8000; i < l.size(); ++i) {
        const float mid = (l0[i] + r0[i]) * 0.5f;
        ASSERT_NEAR(l[i], mid, 1e-4f) << i;
        ASSERT_NEAR(r[i], mid, 1e-4f) << i;
    }
}

// Drive in dB is 0.28 times the distance from the threshold up to the ceiling, plus a style offset
// of 0, 0.9 or 1.2 dB for styles 0, 1 and 2. The first row gives 5.5 x 0.28 = 1.54 dB, and style 2
// adds 1.2 to reach 2.74. Release is scaled by 1, 0.65 or 0.85, so 80 ms becomes 68 in style 2.
TEST(PeakLimiter, DriveReleaseAndPunchFromTheControls) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Limiter);
    struct Case {
        float style, ceiling, threshold, release, punch;
        float drive_db, release_ms, punch_sent;
    };
    // A threshold above the ceiling counts as no distance, which leaves only the 0.9 dB offset in
    // the third row. In the last row the ceiling is held at -12 and the threshold at -24, so the
    // drive is 12 x 0.28 = 3.36 dB with the offset and release scale of style 0.
    const Case cases[] = {
        {0.0f, -0.5f, -6.0f, 80.0f, 0.25f, 1.54f, 80.0f, 0.25f},  // "Transparent"
        {2.0f, -0.5f, -6.0f, 80.0f, 0.25f, 2.74f, 68.0f, 0.25f},  // "Broadcast"
        {1.0f, -3.0f, 0.0f, 400.0f, 1.0f, 0.9f, 260.0f, 1.0f},    // threshold above the ceiling
        {1.0f, 0.0f, -24.0f, 15.0f, 0.0f, 7.62f, 10.0f, 0.0f},    // 9.75 ms raised to 10
        {9.0f, -20.0f, -30.0f, 999.0f, 2.0f, 3.36f, 400.0f, 1.0f},  // clamped; unknown style
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << c.style << " ceiling " << c.ceiling);
        PeakLimiterProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "style", c.style), spec, "ceiling", c.ceiling);
        v = with(with(v, spec, "threshold", c.threshold), spec, "release", c.release);
        p.configure(with(v, spec, "punch", c.punch), spec);
        EXPECT_NEAR(20.0f * std::log10(p.drive()), c.drive_db, 1e-4f);
        EXPECT_NEAR(p.ceiling(), std::pow(10.0f, std::clamp(c.ceiling, -12.0f, 0.0f) / 20.0f), 1e-6f);
        EXPECT_NEAR(p.release_ms(), c.release_ms, 1e-3f);
        EXPECT_EQ(p.punch(), c.punch_sent);
    }
    PeakLimiterProcessor p(48000.0f);
    p.configure(defaults_of(spec), spec);
    // 1.194 is 1.54 dB, the same drive as the first row of the table.
    EXPECT_NEAR(p.drive(), 1.194f, 1e-3f);
}

// Below the ceiling the guard is idle, so the output is the drive and the
// soft clip alone; punch 1 keeps a driven 1.0 at exactly 1.0.
TEST(PeakLimiter, PunchSoftClipsAboveItsThreshold) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Limiter);
    struct Case {
        float punch;
        bool clipped;
    };
    // The clip switches on somewhere between punch 0.01 and 0.5; below that point the samples must
    // come through untouched, not merely close.
    const Case cases[] = {{0.0f, false}, {0.01f, false}, {0.5f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "punch " << c.punch);
        PeakLimiterProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "ceiling", 0.0f), spec, "threshold", 0.0f);
        p.configure(with(v, spec, "punch", c.punch), spec);
        // With ceiling and threshold both at 0 dB the drive is exactly 1, so the formula below
        // needs no drive term.
        ASSERT_EQ(p.drive(), 1.0f);
        const float k = 0.55f * c.punch + 1.0f;
        const std::vector<float> input = testing::sine(2000, 330.0, 48000.0, 0.5);
        std::vector<float> l = input, r = input;
        p.process_stereo(l, r);
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Dividing by tanh(k) fixes full scale at 1 while lifting what lies below it: at punch
            // 1, k is 1.55 and a sample of 0.5 becomes about 0.711. Comparing equal indices also
            // shows that the limiter adds no delay.
            const float expected = c.clipped ? std::tanh(k * input[i]) / std::tanh(k) : input[i];
            ASSERT_FLOAT_EQ(l[i], expected) << i;
            ASSERT_EQ(l[i], r[i]) << i;
        }
        EXPECT_EQ(p.reduction_db(), 0.0f);
    }
    PeakLimiterProcessor p(48000.0f);
    ModuleValues v = with(with(defaults_of(spec), spec, "ceiling", 0.0f), spec, "threshold", 0.0f);
    p.configure(with(v, spec, "punch", 1.0f), spec);
    std::vector<float> one{1.0f}, also{1.0f};
    p.process_stereo(one, also);
    EXPECT_EQ(one[0], 1.0f);
}

TEST(PeakLimiter, FullScaleSquareStaysWithinTheCeilingAtEveryRate) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Limiter);
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random(7);
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
        for (int trial = 0; trial < 6; ++trial) {
            ModuleValues v = defaults_of(spec);
            for (std::size_t c = 0; c < spec.controls.size(); ++c) {
                const float lo = testing::lowest_of(spec.controls[c]);
                const float hi = testing::highest_of(spec.controls[c]);
                // Trial 0 puts every control at its lowest value, trial 1 at its highest, and the
                // other four draw at random. Choice controls are rounded, since a draw between two
                // options names neither.
                v[c] = trial == 0 ? lo : trial == 1 ? hi : std::uniform_real_distribution<float>(lo, hi)(random);
                if (spec.controls[c].value_kind == ValueKind::Choice) v[c] = std::round(v[c]);
            }
            SCOPED_TRACE(::testing::Message() << "rate " << rate << " trial " << trial);
            PeakLimiterProcessor p(rate);
            p.configure(v, spec);
            p.reset();
            const float c = p.ceiling();
            std::vector<float> l = testing::square(6000, 37), r = testing::square(6000, 53);
            for (std::size_t at = 0; at < l.size(); at += 1000)
                p.process_stereo(std::span(l).subspan(at, 1000), std::span(r).subspan(at, 1000));
            for (std::size_t i = 0; i < l.size(); ++i) {
                // No tolerance is allowed: the ceiling is a hard bound from the very first sample,
                // with no room for attack overshoot.
                ASSERT_LE(std::fabs(l[i]), c) << i;
                ASSERT_LE(std::fabs(r[i]), c) << i;
            }
            EXPECT_GT(p.reduction_db(), 0.0f);
            p.reset();
            EXPECT_EQ(p.reduction_db(), 0.0f);
        }
    }
}

}  // namespace
}  // namespace rack
