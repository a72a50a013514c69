/*
 * Tests the chorus, delay and reverb modules at two levels. Table tests configure a processor and
 * read back the settings it hands to its engine, which shows how modes, routings and voicings
 * reshape the user's controls. Signal tests then process audio and check mixing, ducking,
 * pass-through and the slice limit. Control values start from the catalogue defaults, with single
 * ones replaced by id before configure is called.
 */
#include "rack/service/modules/time_modules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "rack/domain/rack/contract_failure.hpp"
#include "service/modules/processor_harness.hpp"

namespace rack {
namespace {

using testing::defaults_of;
using testing::with;

TEST(TimeModules, CommonProperties) {
    // The plate's tail reaches exact zeros near 8.8 s after a full-scale burst.
    testing::check_common_properties({
        {ModuleKind::Chorus, testing::factory_of<DimensionModuleProcessor>(), 8.0},
        {ModuleKind::Delay, testing::factory_of<VocalDelayProcessor>(), 8.0},
        {ModuleKind::Reverb, testing::factory_of<VocalSpaceProcessor>(), 12.0},
    });
}

// Each mode selects a voice count, a pair of base delays and a modulation depth for the classic
// path, and the same voice count for the studio chorus. The right side sits 3.5 ms above the left
// and runs at 2.26 Hz against 2 Hz, so the two sides drift apart.
TEST(Dimension, ModesSetTheVoicesAndTheRecords) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Chorus);
    struct Case {
        float mode;
        std::uint64_t voices;
        float left_base, right_base, modulation;
    };
    // Mode 5 does not exist and is expected to give the same record as mode 0.
    const Case cases[] = {{0.0f, 2, 11.0f, 14.5f, 3.8f},
                          {1.0f, 4, 14.0f, 17.5f, 5.5f},
                          {2.0f, 3, 9.5f, 13.0f, 6.2f},
                          {5.0f, 2, 11.0f, 14.5f, 3.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        DimensionModuleProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "mode", c.mode), spec, "rate", 2.0f);
        v = with(with(v, spec, "depth", 0.5f), spec, "spread", 0.4f);
        p.configure(with(v, spec, "excursion", 8.0f), spec);
        EXPECT_EQ(p.left_settings().voices, c.voices);
        EXPECT_EQ(p.right_settings().voices, c.voices);
        EXPECT_EQ(p.left_settings().base_ms, c.left_base);
        EXPECT_EQ(p.right_settings().base_ms, c.right_base);
        EXPECT_EQ(p.left_settings().excursion_ms, c.modulation);
        EXPECT_EQ(p.left_settings().rate_hz, 2.0f);
        EXPECT_NEAR(p.right_settings().rate_hz, 2.26f, 1e-6f);
        EXPECT_EQ(p.left_settings().mix, 1.0f);
        EXPECT_EQ(p.chorus_settings().voices, c.voices);
        // The studio excursion is the excursion control scaled by depth: 8 * 0.5 = 4 ms. Those
        // values are exact in binary, so equality holds.
        EXPECT_EQ(p.chorus_settings().excursion_ms, 4.0);
        // 0.4 stored as a float and widened to double is not quite 0.4, hence the tolerance.
        EXPECT_NEAR(p.chorus_settings().phase_spread, 0.4, 1e-7);
        EXPECT_EQ(p.chorus_settings().cycle_beats, 0.0);
        EXPECT_NEAR(p.classic_width(), 1.16f, 1e-6f);
    }
}

// Mix 0 skips the classic path: the Classic engine leaves the input, the
// Studio engine still runs on the dry signal with its own mix.
TEST(Dimension, MixZeroSkipsTheClassicPathButNotTheStudioEngine) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Chorus);
    const std::vector<float> input = testing::sung(9600, 48000.0);
    for (const float engine : {0.0f, 1.0f}) {
        SCOPED_TRACE(::testing::Message() << "engine " << engine);
        DimensionModuleProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "mix", 0.0f), spec, "engine", engine), spec);
        EXPECT_EQ(p.studio_engine(), engine == 1.0f);
        // The twin is a bare studio chorus at the same rate with the settings the processor
        // derived. It is stateful, so it must start fresh and see each frame once, in order, for
        // exact equality to hold.
        fx::DimensionChorus twin = fx::new_dimension_chorus(48000.0f);
        fx::set_dimension_chorus_enabled(twin, engine == 1.0f, p.chorus_settings());
        std::vector<float> l = input, r = input;
        // 9600 samples split into ten whole slices of 960, so subspan never runs past the end and
        // each slice stays under the 1024 limit.
        for (std::size_t at = 0; at < l.size(); at += 960)
            p.process_stereo(std::span(l).subspan(at, 960), std::span(r).subspan(at, 960));
        for (std::size_t i = 0; i < input.size(); ++i) {
            const std::array<float, 2> expected =
                fx::process_dimension_chorus_frame(twin, input[i], input[i], input[i], input[i]);
            ASSERT_EQ(l[i], expected[0]) << i;
            ASSERT_EQ(r[i], expected[1]) << i;
            // With the classic engine the twin is disabled, and matching it is not enough: the
            // input must come through unchanged.
            if (engine == 0.0f) {
                ASSERT_EQ(l[i], input[i]) << i;
            }
        }
    }
}

// The engines get the same input and the same mix, so a difference between the two stored left
// channels comes from the engine choice alone.
TEST(Dimension, TheStudioEngineReplacesTheClassicSound) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Chorus);
    const std::vector<float> input = testing::sung(9600, 48000.0);
    std::vector<float> outputs[2];
    for (const float engine : {0.0f, 1.0f}) {
        DimensionModuleProcessor p(48000.0f);
        p.configure(with(with(defaults_of(spec), spec, "mix", 0.6f), spec, "engine", engine), spec);
        std::vector<float> l = input, r = input;
        for (std::size_t at = 0; at < l.size(); at += 960)
            p.process_stereo(std::span(l).subspan(at, 960), std::span(r).subspan(at, 960));
        EXPECT_NE(l, input);
        EXPECT_NE(l, r);  // the two sides are modulated apart
        outputs[engine == 1.0f] = l;
    }
    EXPECT_NE(outputs[0], outputs[1]);
}

TEST(Dimension, SlicesOverTheBlockLimitAreRefused) {
    DimensionModuleProcessor chorus(48000.0f);
    VocalDelayProcessor delay(48000.0f);
    chorus.configure(defaults_of(module_spec_of(ModuleKind::Chorus)), module_spec_of(ModuleKind::Chorus));
    delay.configure(defaults_of(module_spec_of(ModuleKind::Delay)), module_spec_of(ModuleKind::Delay));
    // One sample over the limit of 1024 must be refused by both modules; the chorus is then shown
    // to accept exactly 1024.
    std::vector<float> l(1025), r(1025);
    EXPECT_THROW(chorus.process_stereo(l, r), ContractFailure);
    EXPECT_THROW(delay.process_stereo(l, r), ContractFailure);
    EXPECT_NO_THROW(chorus.process_stereo(std::span(l).first(1024), std::span(r).first(1024)));
}

// The routing decides how time, feedback and tone reach the delay engine, along with the glide
// time and whether the echoes cross sides. The low-pass follows base * (0.45 + 1.1 * tone), with
// bases of 6000, 4800, 4200 and 2400 Hz for routings 0 to 3.
TEST(VocalDelay, RoutingsShapeTheEngineRecord) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Delay);
    struct Case {
        float rate, routing, time, feedback, tone;
        float sent_time, sent_feedback, lowpass, glide;
        bool cross;
    };
    // Routing 2 caps the time at 180 ms and keeps 35 % of the feedback: 0.8 becomes 0.28 and 0.2
    // becomes 0.07. At 8000 Hz the 9300 Hz low-pass would lie above half the rate, so it is held
    // at 3520 Hz, 0.44 of the rate. The last two rows show the outer limits: time stays within 40
    // to 1200 ms, and feedback 0.95 is cut to 0.88.
    const Case cases[] = {
        {48000.0f, 2.0f, 400.0f, 0.8f, 0.55f, 180.0f, 0.28f, 4200.0f * (0.45f + 1.1f * 0.55f), 25.0f, false},
        {48000.0f, 2.0f, 120.0f, 0.2f, 0.0f, 120.0f, 0.07f, 1890.0f, 25.0f, false},
        {48000.0f, 3.0f, 280.0f, 0.32f, 0.0f, 280.0f, 0.32f, 1080.0f, 130.0f, true},
        {48000.0f, 0.0f, 280.0f, 0.32f, 1.0f, 280.0f, 0.32f, 9300.0f, 50.0f, false},
        {8000.0f, 0.0f, 280.0f, 0.32f, 1.0f, 280.0f, 0.32f, 3520.0f, 50.0f, false},
        {48000.0f, 1.0f, 2000.0f, 0.95f, 0.0f, 1200.0f, 0.88f, 2160.0f, 65.0f, true},
        {48000.0f, 9.0f, 10.0f, 0.3f, 0.0f, 40.0f, 0.3f, 2160.0f, 65.0f, true},  // unknown: Ping-Pong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz routing " << c.routing);
        VocalDelayProcessor p(c.rate);
        ModuleValues v = with(with(defaults_of(spec), spec, "routing", c.routing), spec, "time", c.time);
        v = with(with(v, spec, "feedback", c.feedback), spec, "tone", c.tone);
        p.configure(v, spec);
        const fx::StereoDelaySettings& s = p.engine_settings();
        EXPECT_EQ(s.delay_ms, c.sent_time);
        EXPECT_NEAR(s.feedback, c.sent_feedback, 1e-6f);
        EXPECT_NEAR(s.lowpass_hz, c.lowpass, 1e-2f);
        EXPECT_EQ(s.time_constant_ms, c.glide);
        EXPECT_EQ(s.ping_pong, c.cross);
        EXPECT_EQ(s.mix, 1.0f);
    }
}

// A steady loud voice holds the ducking envelope above 0.2, so with duck 1
// the wet part is 18 % of what it is without ducking; mix 0 passes the block.
TEST(VocalDelay, DuckingAndBypass) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Delay);
    const ModuleValues base = with(with(defaults_of(spec), spec, "mix", 1.0f), spec, "time", 40.0f);
    const std::vector<float> input(9600, 0.5f);
    // Renders a constant 0.5 and returns the wet part of the left channel. The captured base
    // settings differ between calls only in the duck amount.
    auto wet_of = [&](float duck) {
        VocalDelayProcessor p(48000.0f);
        p.configure(with(base, spec, "duck", duck), spec);
        p.reset();
        std::vector<float> l = input, r = input;
        for (std::size_t at = 0; at < l.size(); at += 960)
            p.process_stereo(std::span(l).subspan(at, 960), std::span(r).subspan(at, 960));
        // The dry signal is the constant 0.5, so subtracting it leaves the echoes alone.
        for (float& x : l) x -= 0.5f;
        EXPECT_GT(p.envelope(), 0.2f);
        return l;
    };
    const std::vector<float> open = wet_of(0.0f);
    const std::vector<float> ducked = wet_of(1.0f);
    // The comparison starts at 100 ms, two and a half delay times of 40 ms, when echoes are
    // present and the envelope has had time to rise. The level check comes first so that the
    // division is never by a value near zero.
    for (std::size_t i = 4800; i < open.size(); ++i) {
        ASSERT_GT(std::fabs(open[i]), 0.05f) << i;
        ASSERT_NEAR(ducked[i] / open[i], 0.18f, 1e-3f) << i;
    }

    VocalDelayProcessor bypass(48000.0f);
    // A mix of 0.001 already counts as zero, so the block must come back bit for bit. The
    // differently seeded right channel would reveal swapped or blended sides.
    bypass.configure(with(base, spec, "mix", 0.001f), spec);
    std::vector<float> l = testing::noise(1024), r = testing::noise(1024, 4);
    const std::vector<float> l0 = l, r0 = r;
    bypass.process_stereo(l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// The voicing shifts the pre-delay and scales the shimmer control. Space 3 adds 18 ms and keeps
// the full shimmer, space 1 adds 14 ms, and space 0 scales shimmer by 0.22, so 0.04 becomes
// 0.0088.
TEST(VocalSpace, VoicingsSetPreDelayAndShimmer) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Reverb);
    struct Case {
        float space, predelay, shimmer;
        float sent_predelay, amount;
        bool voice_runs;
    };
    const Case cases[] = {
        {3.0f, 160.0f, 1.0f, 178.0f, 1.0f, true},       // "Shimmer"
        {1.0f, 160.0f, 0.0f, 174.0f, 0.0f, false},      // "Hall"
        {0.0f, 50.0f, 0.04f, 50.0f, 0.0088f, false},    // "Plate": below the shimmer threshold
        {2.0f, 100.0f, 1.0f, 65.0f, 0.15f, true},       // "Chamber"
        {7.0f, 300.0f, 1.0f, 160.0f, 0.22f, true},      // unknown: "Plate", clamped pre-delay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "space " << c.space);
        VocalSpaceProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "space", c.space), spec, "predelay", c.predelay);
        // Mix 0.5 keeps the module off the pass-through path that a mix of 0.001 takes.
        p.configure(with(with(v, spec, "shimmer", c.shimmer), spec, "mix", 0.5f), spec);
        EXPECT_NEAR(p.reverb().pre_delay_ms, c.sent_predelay, 1e-4f);
        EXPECT_NEAR(p.shimmer_amount(), c.amount, 1e-6f);
        // The reverb's own mix stays at 1 although the control is 0.5, so the control has to be
        // applied outside this record.
        EXPECT_EQ(p.reverb().mix, 1.0f);
        std::vector<float> l = testing::sung(4800, 48000.0), r = l;
        p.process_stereo(l, r);
        // The shimmer voice's phase rests at 0.5 and moves only when the voice is processed, so a
        // changed phase shows that it ran. An amount of 0.0088 leaves it idle, while 0.15 starts
        // it.
        EXPECT_EQ(p.shimmer_voice().phase() != 0.5f, c.voice_runs);
    }
}

TEST(VocalSpace, VoicingsScaleDecayAndDamping) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Reverb);
    struct Case {
        float space, decay, damping;
        float sent_decay, sent_damping;
    };
    // Space 0 scales decay by 0.86, so 0.5 becomes 0.43, and space 2 turns 0.5 into 0.36. Damping
    // can move either way: space 2 raises 0.9 to 0.95, while spaces 1 and 3 lower 1.0 to 0.91 and
    // 0.73.
    const Case cases[] = {{0.0f, 0.5f, 0.5f, 0.43f, 0.5f},
                          {1.0f, 1.0f, 1.0f, 0.95f, 0.91f},
                          {2.0f, 0.5f, 0.9f, 0.36f, 0.95f},
                          {3.0f, 1.0f, 1.0f, 0.96f, 0.73f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "space " << c.space);
        VocalSpaceProcessor p(48000.0f);
        ModuleValues v = with(with(defaults_of(spec), spec, "space", c.space), spec, "decay", c.decay);
        p.configure(with(v, spec, "damping", c.damping), spec);
        EXPECT_NEAR(p.reverb().decay, c.sent_decay, 1e-6f);
        EXPECT_NEAR(p.reverb().damping, c.sent_damping, 1e-6f);
    }
}

TEST(VocalSpace, MixAtTheThresholdPassesTheBlock) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::Reverb);
    VocalSpaceProcessor p(48000.0f);
    p.configure(with(defaults_of(spec), spec, "mix", 0.001f), spec);
    std::vector<float> l = testing::noise(2000), r = testing::noise(2000, 8);
    const std::vector<float> l0 = l, r0 = r;
    // All 2000 samples go in as one slice, more than the chorus and the delay accept.
    p.process_stereo(l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

}  // namespace
}  // namespace rack
