/*
 * Exercises the dimension chorus: history lengths and input limits, the LFO rate derived from the
 * tempo, the glide on enabling, the ramp between base delays, and block processing against frame
 * processing. Every frame takes two stereo pairs, the chorus's own input and the current signal;
 * while the chorus is off the second pair comes back as it is. Tests that compare two instances
 * give both the same samples, so that a difference can come only from settings or from the
 * processing path.
 */
#include "fx/spatial/dimension_chorus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "studio_test_support.hpp"

namespace fx {
namespace {

// The seed restarts with each call, so two instances get the same samples. The product wraps
// modulo 2^32, and its upper 24 bits, which a float holds exactly, are mapped to [-1, 1): 0 gives
// -1 and 16777215 just under 1. The output alternates left and right.
std::vector<float> run_noise(DimensionChorus& chorus, std::size_t frames) {
    std::vector<float> out;
    std::uint32_t seed = 99;
    for (std::size_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        const auto [l, r] = process_dimension_chorus_frame(chorus, x, -x, x, -x);
        out.insert(out.end(), {l, r});
    }
    return out;
}

TEST(DimensionChorus, HistoriesHold78MillisecondsAndThreeFrames) {
    struct Case {
        float rate;
        std::size_t frames;
    };
    // 78 ms at 48 kHz are 3744 frames, plus 3; at 44.1 kHz 3439.8 is rounded up to 3440, plus 3. A
    // NaN rate acts as 48 kHz, and 1000 Hz gives 624 + 3, the length for 8 kHz.
    for (const Case& c : {Case{48000, 3747}, Case{44100, 3443}, Case{std::numeric_limits<float>::quiet_NaN(), 3747},
                          Case{1000, 627}}) {
        SCOPED_TRACE(c.rate);
        const DimensionChorus chorus = new_dimension_chorus(c.rate);
        EXPECT_EQ(chorus.core.left.length(), c.frames);
        EXPECT_EQ(chorus.core.right.length(), c.frames);
    }
}

TEST(DimensionChorus, VoiceCountsOutsideOneToFourActAsTheNearest) {
    struct Case {
        std::uint8_t asked;
        std::uint8_t acts_as;
    };
    for (const Case& c : {Case{0, 1}, Case{9, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        DimensionChorusSettings asked, nearest;
        asked.voices = c.asked;
        nearest.voices = c.acts_as;
        asked.mix = nearest.mix = 1.0;
        DimensionChorus a = new_dimension_chorus(48000.0f);
        DimensionChorus b = new_dimension_chorus(48000.0f);
        set_dimension_chorus_enabled(a, true, asked);
        set_dimension_chorus_enabled(b, true, nearest);
        const std::vector<float> out_a = run_noise(a, 6000), out_b = run_noise(b, 6000);
        EXPECT_EQ(std::memcmp(out_a.data(), out_b.data(), out_a.size() * sizeof(float)), 0);
    }
}

TEST(DimensionChorus, OneBeatCyclesAtTempo120RunTheLfoAtTwoHertz) {
    DimensionChorus chorus = new_dimension_chorus(48000.0f);
    DimensionChorusSettings s;
    s.cycle_beats = 1;
    update_dimension_chorus_settings(chorus, s);
    // One beat at tempo 120 lasts half a second, hence 2 cycles a second, stored as cycles per
    // frame. Here current must already equal target; after the change to tempo 90 only the target
    // is checked, 90 / 60 = 1.5 Hz.
    EXPECT_EQ(chorus.core.lfo_increment.target, 2.0 / 48000.0);
    EXPECT_EQ(chorus.core.lfo_increment.current, 2.0 / 48000.0);
    set_chorus_core_tempo(chorus.core, 90.0);
    EXPECT_EQ(chorus.core.lfo_increment.target, 1.5 / 48000.0);
}

TEST(DimensionChorus, BaseDelayChangesCrossfadeWithoutAClick) {
    DimensionChorus chorus = new_dimension_chorus(48000.0f);
    DimensionChorusSettings s;
    s.mix = 1.0;  // the wet signal alone shows a click best
    set_dimension_chorus_enabled(chorus, true, s);
    std::size_t n = 0;
    float previous = 0.0f;
    // Returns the size of the jump from the previous output sample, the measure of a click. n and
    // previous live outside, so the sine runs on without a break through all the loops below.
    const auto step = [&] {
        const float x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 200.0 * n++ / 48000.0));
        const float y = process_dimension_chorus_frame(chorus, x, x, x, x)[0];
        const float change = std::fabs(y - previous);
        previous = y;
        return change;
    };
    float steady = 0.0f;
    for (int i = 0; i < 24000; ++i) step();  // filters, phases and the wet level settle
    for (int i = 0; i < 24000; ++i) steady = std::max(steady, step());

    s.base_delay_ms = 30.0;
    update_dimension_chorus_settings(chorus, s);
    float during = 0.0f;
    std::size_t ramp_frames = 0;
    for (int i = 0; i < 4800; ++i) {
        during = std::max(during, step());
        ramp_frames += chorus.core.ramp.running;
    }
    // The longer delay may give a steeper steady signal of its own, so steady takes the larger
    // value from before and after the ramp.
    for (int i = 0; i < 24000; ++i) steady = std::max(steady, step());
    // The ramp is counted after each frame: its last frame has ended it.
    EXPECT_EQ(ramp_frames + 1, 1152u);
    EXPECT_LE(during, 1.1f * steady);
}

TEST(DimensionChorus, OffPassesTheCurrentFrameAndGlidesOn) {
    DimensionChorus chorus = new_dimension_chorus(48000.0f);
    EXPECT_EQ(process_dimension_chorus_frame(chorus, 0.5f, 0.5f, 0.25f, -0.25f), (std::array<float, 2>{0.25f, -0.25f}));
    set_dimension_chorus_enabled(chorus, true, {});
    // 12 ms glide: after 576 frames the chorus is 1 - 1/e of the way in.
    for (int n = 0; n < 575; ++n) process_dimension_chorus_frame(chorus, 0.5f, 0.5f, 0.25f, -0.25f);
    // One frame more or less changes the curve by about 0.0006 here, within the tolerance of 1e-3.
    EXPECT_NEAR(chorus.enable.current, 1.0 - std::exp(-1.0), 1e-3);
}

TEST(DimensionChorus, WidthIsLimitedForTheRack) {
    EXPECT_EQ(clamp_stereo_width(2.5f), 2.0f);
    EXPECT_EQ(clamp_stereo_width(-1.0f), 0.0f);
    EXPECT_EQ(clamp_stereo_width(0.7f), 0.7f);
    EXPECT_EQ(clamp_stereo_width(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(DimensionChorus, BlocksGiveTheFramesOfTheFrameByFramePath) {
    // The settings that come in midway, and whether the chorus is on then.
    struct Case {
        const char* name;
        DimensionChorusSettings change;
        bool on;
        std::size_t block;
    };
    DimensionChorusSettings slower;
    slower.modulation_rate_hz = 0.2;
    slower.base_delay_ms = 20.0;  // a delay ramp
    slower.voices = 4;
    slower.high_cut_hz = 0.0;
    slower.width = 1.6;
    DimensionChorusSettings faster;
    faster.modulation_rate_hz = 5.0;
    faster.triangle_blend = 1.0;
    faster.mix = 1.0;
    faster.voices = 1;
    DimensionChorusSettings longer;  // only the delays' ramp moves
    longer.base_delay_ms = 20.0;
    const Case cases[] = {
        {"blocks of 64, slower and wider", slower, true, 64},
        {"blocks of 64, a longer delay alone", longer, true, 64},
        {"odd blocks, faster", faster, true, 37},
        {"single frames, switched off", slower, false, 1},
        {"long blocks, nothing changes", DimensionChorusSettings{}, true, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DimensionChorus frames = new_dimension_chorus(48000.0f);
        set_dimension_chorus_enabled(frames, true, {});
        // Copied after the chorus is switched on, so both instances start from the same state with
        // the glide still ahead of them.
        DimensionChorus blocks = frames;
        fx_test::expect_blocks_match_frames(
            frames, blocks, 20000, c.block, 6000,
            [](DimensionChorus& d, float l, float r) {
                const auto out = process_dimension_chorus_frame(d, l, r, 0.5f * l, -r);
                return std::pair(out[0], out[1]);
            },
            [](DimensionChorus& d, std::span<float> l, std::span<float> r) {
                // The block call gets l and r as the current signal and writes its result there,
                // so the chorus input has to be copied before they are scaled. The scaling matches
                // the 0.5f * l and -r that the frame version passes.
                const std::vector<float> dry_left(l.begin(), l.end()), dry_right(r.begin(), r.end());
                for (std::size_t i = 0; i < l.size(); ++i) {
                    l[i] *= 0.5f;
                    r[i] = -r[i];
                }
                process_dimension_chorus_block(d, dry_left, dry_right, l, r);
            },
            [&](DimensionChorus& d) { set_dimension_chorus_enabled(d, c.on, c.change); });
    }
}

}  // namespace
}  // namespace fx
