/*
 * Renders ramps, constants and noise through a studio renderer and compares samples, transport
 * status and block timing with values worked out beforehand. One table of edge cases feeds two
 * tests: the first checks chosen frames of a single block, the second wants the same bits when the
 * output is cut into random pieces. The other tests steer a renderer through the controls returned
 * with it, publishing settings or requesting a seek before the render that has to take them up.
 * Many comparisons are exact to the bit, so a change in the order of the float operations can fail
 * them.
 */
#include "playback/rendering/studio_renderer.hpp"

#include "rendering/render_fixtures.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace playback {
namespace {

using testing::ramp_value;
using testing::render_frames;
using testing::Stereo;

constexpr std::uint32_t kRate = 48000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A track of the table: a ramp, or a constant.
struct Lane {
    std::uint64_t frames;
    // Empty for a ramp; otherwise the value held by the whole track.
    std::optional<float> constant;
};

// One output sample to check. The frame counts from the start of the rendered output, not of the
// track: in a case that starts at 1000, frame 250 plays track frame 1250.
struct Expected {
    std::size_t frame;
    float value;  // both channels
};

// One row of the edge case table. renderer_for() uses the lanes, settings, start and seek to build
// a renderer; the tests then render the given number of frames and compare. Frames not listed in
// expected go unchecked by value, though the block size test still compares their bits.
struct Case {
    const char* name;
    std::vector<Lane> lanes;
    TransportSettings settings;
    std::uint64_t start;
    // Requested before the first render, so the first block already takes it up.
    std::optional<std::uint64_t> seek;
    std::size_t frames;
    std::vector<Expected> expected;
    // Reads as frame, playing, ended. The frame is a position in the track, so a loop can bring it
    // back below the number of frames rendered.
    TransportStatus status;  // after the last frame
};

// Works on its own copy, so playing({}) gives the default settings with playback switched on.
TransportSettings playing(TransportSettings s) {
    s.playing = true;
    return s;
}

// The loop covers [a, b), with b itself never played: [1000, 3000) spans 2000 frames. The fade
// time is in seconds, so 0.1 means 4800 frames at 48000 Hz, and the result is already playing.
TransportSettings with_loop(std::uint64_t a, std::uint64_t b, float fade_time) {
    TransportSettings s;
    s.loop_range = pcm::FrameRange{a, b};
    s.fade_time = fade_time;
    return playing(s);
}

// Gives 0 at 0, 0.5 at 0.5 and 1 at 1. At 0.25 it gives 0.0625 x 2.5 = 0.15625, less than a linear
// fade would.
double smoothstep(double x) { return x * x * (3.0 - 2.0 * x); }

std::vector<Case> edge_cases() {
    TransportSettings loop_all = playing({});
    loop_all.end_behaviour = {EndKind::LoopAll, 0};
    // The skip ends exactly where the loop does, so the jump at 500 has to count as reaching the
    // loop end and go on at 0. A cycle is then 500 frames long, and 1500 frames end at position 0
    // again.
    TransportSettings skip_to_loop_start = with_loop(0, 1000, 0.0f);
    skip_to_loop_start.skip_region = pcm::FrameRange{500, 1000};
    // The loop lies wholly inside the skipped part, so no loop frame may sound. The first 100
    // frames play, then the output stays silent and the position rests at the loop start, 200,
    // still playing.
    TransportSettings loop_in_skip = with_loop(200, 400, 0.0f);
    loop_in_skip.skip_region = pcm::FrameRange{100, 500};
    // The stop frame is cut to the track's 1000 frames, and the fade is measured from there: it
    // covers the last 480 frames, so frame 519 still has full level and frame 999 is 0.
    TransportSettings stop_past_length = playing({});
    stop_past_length.end_behaviour = {EndKind::StopAtFrame, 5000};
    stop_past_length.fade_time = 0.01f;  // 480 frames
    auto speed = [](double s) {
        TransportSettings t = playing({});
        t.speed = s;
        return t;
    };
    auto master = [](float g) {
        TransportSettings t = playing({});
        t.master_gain = g;
        return t;
    };
    TransportSettings loud = playing({});
    // Four times FLT_MAX overflows to infinity. That has to come out as 0, whereas a finite sum
    // above 1 is clamped to 1.
    loud.track_gains = {4.0f};
    // Computed in double and rounded to float once, because the expected samples are compared
    // exactly.
    const auto fade = [](double x) { return static_cast<float>(smoothstep(x)); };

    // In the first loop case a fade of 4800 frames does not fit into a span of 2000, so each side
    // gets 1000: output frame 250 is a quarter into the fade-in, and frame 1749 plays 2749, 250
    // frames before the last one. Frame 2000 is the first of the next cycle, which leaves the
    // position at 1001. At speed 0.25 nine frames advance 2.25 frames, reported as 2.
    return {
        {"no tracks: the seek goes to 0, nothing wraps, the end comes at once", {}, loop_all, 0, 10, 4,
         {{0, 0.0f}, {3, 0.0f}}, {0, false, true}},
        {"loop with fades of half its span", {{4000, {}}}, with_loop(1000, 3000, 0.1f), 1000, {}, 2001,
         {{0, 0.0f},
          {250, fade(0.25) * ramp_value(1250)},
          {500, 0.5f * ramp_value(1500)},
          {1499, 0.5f * ramp_value(2499)},
          {1749, fade(0.25) * ramp_value(2749)},
          {1999, 0.0f},
          {2000, 0.0f}},
         {1001, true, false}},
        {"loop without fades", {{4000, {}}}, with_loop(1000, 3000, 0.0f), 1000, {}, 2001,
         {{0, ramp_value(1000)}, {1999, ramp_value(2999)}, {2000, ramp_value(1000)}}, {1001, true, false}},
        {"skip region reaching the loop end", {{2000, {}}}, skip_to_loop_start, 0, {}, 1500,
         {{499, ramp_value(499)}, {500, ramp_value(0)}, {999, ramp_value(499)}, {1000, ramp_value(0)}},
         {0, true, false}},
        {"loop inside the skip region", {{1000, {}}}, loop_in_skip, 0, {}, 700,
         {{99, ramp_value(99)}, {100, 0.0f}, {699, 0.0f}}, {200, true, false}},
        {"stop at a frame past the length", {{1000, {}}}, stop_past_length, 0, {}, 1100,
         {{519, ramp_value(519)}, {999, 0.0f}, {1000, 0.0f}, {1099, 0.0f}}, {1000, false, true}},
        {"seek past the length", {{1000, {}}}, playing({}), 0, 5000, 3,
         {{0, ramp_value(999)}, {1, 0.0f}}, {1000, false, true}},
        {"speed 5 plays at 2", {{1000, {}}}, speed(5.0), 0, {}, 4, {{1, ramp_value(2)}, {3, ramp_value(6)}},
         {8, true, false}},
        {"speed 0.1 plays at 0.25", {{1000, {}}}, speed(0.1), 0, {}, 9, {{4, ramp_value(1)}, {8, ramp_value(2)}},
         {2, true, false}},
        {"a NaN speed plays at 1", {{1000, {}}}, speed(std::nan("")), 0, {}, 4, {{3, ramp_value(3)}},
         {4, true, false}},
        {"master gain 10 plays at 4", {{1000, {}}}, master(10.0f), 0, {}, 2, {{1, 4.0f * ramp_value(1)}},
         {2, true, false}},
        {"a NaN master gain plays at 1", {{1000, {}}}, master(kNaN), 0, {}, 2, {{1, ramp_value(1)}},
         {2, true, false}},
        {"a sum of 3 is written as 1", {{100, 1.0f}, {100, 1.0f}, {100, 1.0f}}, playing({}), 0, {}, 2,
         {{0, 1.0f}, {1, 1.0f}}, {2, true, false}},
        {"an infinite sum is written as 0", {{100, FLT_MAX}}, loud, 0, {}, 2, {{0, 0.0f}, {1, 0.0f}},
         {2, true, false}},
    };
}

// Builds a new renderer from a row, so that two calls with the same row give equal starting
// states. A seek is left pending for the first render: 5000 in a track of 1000 frames lands on the
// last frame, 999.
NewStudioRenderer renderer_for(const Case& c) {
    std::vector<PlayerTrack> tracks;
    for (const Lane& lane : c.lanes) {
        tracks.push_back(lane.constant ? testing::constant_track(lane.frames, *lane.constant)
                                       : testing::ramp_track(lane.frames));
    }
    NewStudioRenderer made = new_studio_renderer(kRate, std::move(tracks), c.settings, c.start);
    if (c.seek) request_transport_seek(*made.controls.shared, *c.seek);
    return made;
}

TEST(StudioRenderer, EdgeCases) {
    for (const Case& c : edge_cases()) {
        SCOPED_TRACE(c.name);
        NewStudioRenderer made = renderer_for(c);
        // The block size equals the frame count, so the whole case is one block and its loop
        // wraps, skips and stops fall inside it.
        const Stereo out = render_frames(made.renderer, c.frames, c.frames);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.frame);
            EXPECT_EQ(out.left[e.frame], e.value);
            EXPECT_EQ(out.right[e.frame], e.value);
        }
        EXPECT_EQ(read_transport_status(*made.controls.shared), c.status);
    }
}

// Stricter than comparing floats: 0.0 and -0.0 differ here, while NaNs with equal bits match. The
// sizes are compared first because memcmp reads as many bytes as a holds from both.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(StudioRenderer, BlocksOfAnySizeGiveTheBitsOfOneBlock) {
    std::mt19937 rng(66);
    std::uniform_int_distribution<std::size_t> block_size(1, 4096);
    for (const Case& c : edge_cases()) {
        SCOPED_TRACE(c.name);
        NewStudioRenderer whole = renderer_for(c);
        const Stereo one = render_frames(whole.renderer, c.frames, c.frames);
        // A second renderer from the same row, since the first has already moved its position and
        // used up its seek.
        NewStudioRenderer split = renderer_for(c);
        Stereo pieces{std::vector<float>(c.frames), std::vector<float>(c.frames)};
        for (std::size_t at = 0; at < c.frames;) {
            // Cut to what is left, so the last piece ends exactly at c.frames.
            const std::size_t n = std::min(block_size(rng), c.frames - at);
            split.renderer.render(std::span(pieces.left).subspan(at, n), std::span(pieces.right).subspan(at, n));
            at += n;
        }
        EXPECT_TRUE(same_bits(one.left, pieces.left));
        EXPECT_TRUE(same_bits(one.right, pieces.right));
        EXPECT_EQ(read_transport_status(*whole.controls.shared), read_transport_status(*split.controls.shared));
    }
}

// Track i is built from seed 10 + i, so separate calls give the same samples for the same index
// and length. Tests rely on this to compare two renderers, even when one has more tracks than the
// other. The helper returns a value, so it has to use EXPECT_TRUE; ASSERT_TRUE needs a void
// function.
std::vector<PlayerTrack> noise_tracks(std::size_t count, std::uint64_t frames) {
    std::vector<PlayerTrack> tracks;
    for (std::size_t i = 0; i < count; ++i) {
        auto track = player_track_from_buffer(testing::stereo_noise(frames, kRate, 10 + i), kRate);
        EXPECT_TRUE(track);
        tracks.push_back(std::move(*track));
    }
    return tracks;
}

// Equaliser and compressor on, so that the chain has state to lose.
TrackEffectsSettings active_effects() {
    TrackEffectsSettings s;
    s.low_shelf_gain_db = 9.0f;
    s.high_shelf_gain_db = -6.0f;
    s.compressor = {-30.0f, 8.0f, 1.0f, 300.0f, 6.0f, 4.0f};
    s.compressor_on = true;
    s.bypass = false;
    return s;
}

TEST(StudioRenderer, ASeekStartsTheNextBlockThereAndResetsTheEffects) {
    constexpr std::uint64_t kSeek = 1234;
    // Two different histories before the same seek: after it, the effects
    // start from the same reset state.
    std::vector<Stereo> after_seek;
    for (const std::size_t history : {1000u, 3100u}) {
        NewStudioRenderer made = new_studio_renderer(kRate, noise_tracks(1, 8000), playing({}), 0);
        made.controls.track_effects[0].publish(active_effects());
        (void)render_frames(made.renderer, history, 512);
        request_transport_seek(*made.controls.shared, kSeek);
        // Rendered as a single block, so the block timing read next is that of the block which
        // took up the seek. With several blocks it would give the start of the last one.
        after_seek.push_back(render_frames(made.renderer, 700, 700));
        EXPECT_EQ(read_block_timing(*made.controls.shared).position, static_cast<double>(kSeek));
        // 700 frames at speed 1 from 1234 end at 1934.
        EXPECT_EQ(read_transport_status(*made.controls.shared).frame, kSeek + 700);
    }
    EXPECT_TRUE(same_bits(after_seek[0].left, after_seek[1].left));
    EXPECT_TRUE(same_bits(after_seek[0].right, after_seek[1].right));

    // The effects are on: the output is not the dry track.
    NewStudioRenderer dry = new_studio_renderer(kRate, noise_tracks(1, 8000), playing({}), kSeek);
    EXPECT_FALSE(same_bits(render_frames(dry.renderer, 700, 700).left, after_seek[0].left));
}

TEST(StudioRenderer, ALoopWithoutFadesRepeatsItsFramesExactly) {
    constexpr std::uint64_t kA = 300;
    constexpr std::uint64_t kB = 1100;
    // The loop is 800 frames long and the blocks 333, so the wraps fall inside blocks and not on
    // their edges.
    NewStudioRenderer made = new_studio_renderer(kRate, noise_tracks(2, 4000), with_loop(kA, kB, 0.0f), kA);
    const Stereo out = render_frames(made.renderer, 4 * (kB - kA), 333);
    const std::size_t span = kB - kA;
    // Cycles 1 to 3 are each compared with cycle 0, so a drift that builds up slowly shows as
    // well.
    for (std::size_t cycle = 1; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(std::memcmp(out.left.data(), out.left.data() + cycle * span, span * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(out.right.data(), out.right.data() + cycle * span, span * sizeof(float)), 0);
    }
}

// The sum, in track order, of gain x linearly interpolated sample, clamped.
Stereo offline_mix(const std::vector<pcm::AudioBuffer>& buffers, const std::vector<float>& gains, double step,
                   std::size_t frames) {
    // The caller must keep every position inside every buffer, as the read of a has no bounds
    // check.
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    double position = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        float sum[2] = {0.0f, 0.0f};
        for (std::size_t j = 0; j < buffers.size(); ++j) {
            const std::vector<float>& s = buffers[j].samples;
            const std::uint64_t n = s.size() / 2;
            // Splits the position into a whole frame and a fraction. At step 0.75, output frame 1
            // has position 0.75, hence k = 0 and f = 0.75, and output frame 2 has 1.5, hence k = 1
            // and f = 0.5.
            const auto k = static_cast<std::uint64_t>(position);
            const float f = static_cast<float>(position - static_cast<double>(k));
            for (int ch = 0; ch < 2; ++ch) {
                const float a = s[2 * k + ch];
                // The last frame has no successor, so it is interpolated with itself and keeps its
                // value.
                const float b = k + 1 < n ? s[2 * (k + 1) + ch] : a;
                // Float addition depends on its order, so the tracks are added one by one in index
                // order and the interpolation keeps this exact form. A mathematically equal
                // rewrite could change the last bit and fail the comparison.
                sum[ch] += gains[j] * (a + f * (b - a));
            }
        }
        out.left[i] = std::clamp(sum[0], -1.0f, 1.0f);
        out.right[i] = std::clamp(sum[1], -1.0f, 1.0f);
        position += step;
    }
    return out;
}

TEST(StudioRenderer, OutputIsTheOfflineMixBitForBit) {
    constexpr std::uint64_t kFrames = 3000;
    const std::vector<float> gains = {0.0f, 0.5f, 1.0f, 2.0f};
    for (const double speed : {1.0, 0.75}) {
        SCOPED_TRACE(speed);
        std::vector<pcm::AudioBuffer> buffers;
        std::vector<PlayerTrack> tracks;
        for (std::size_t j = 0; j < gains.size(); ++j) {
            // The buffer is kept next to the track made from it, because offline_mix() needs the
            // raw samples.
            buffers.push_back(testing::stereo_noise(kFrames, kRate, 40 + j));
            auto track = player_track_from_buffer(buffers.back(), kRate);
            ASSERT_TRUE(track);
            tracks.push_back(std::move(*track));
        }
        TransportSettings settings = playing({});
        settings.track_gains = gains;
        settings.speed = speed;
        NewStudioRenderer made = new_studio_renderer(kRate, std::move(tracks), settings, 0);
        // Stays short of the 3000 frames at both speeds, so no end handling enters the comparison:
        // the last position is 2899 at speed 1 and 2174.25 at 0.75.
        const std::size_t frames = 2900;
        const Stereo out = render_frames(made.renderer, frames, 480);
        const Stereo expected = offline_mix(buffers, gains, speed, frames);
        EXPECT_TRUE(same_bits(out.left, expected.left));
        EXPECT_TRUE(same_bits(out.right, expected.right));
    }
}

TEST(StudioRenderer, EndBehaviours) {
    // Reaching the end clears playing; the control side plays again after
    // a seek, or without one.
    enum class Then { SeekAndPlay, PlayAgain };
    // Describes a run past the end of a 100-frame ramp, then what the control side does, and the
    // single frame that has to follow.
    struct EndCase {
        const char* name;
        EndBehaviour end;
        std::vector<Expected> first;  // over the first 250 frames
        Then then;
        float next;  // the first frame after `then`
        bool ended_after;
    };
    constexpr std::uint64_t kSeekTo = 10;
    // Hold and stop stay ended and silent even after a seek to 10. Rewind leaves the ended state,
    // either at the seek target or at frame 0. Loop all never ends: output frame 249 is in the
    // third pass, at track frame 49.
    const EndCase cases[] = {
        {"hold stays ended after a seek and a new play", {EndKind::Hold, 0}, {{99, ramp_value(99)}, {100, 0.0f}},
         Then::SeekAndPlay, 0.0f, true},
        {"rewind plays from a seek", {EndKind::Rewind, 0}, {{99, ramp_value(99)}, {100, 0.0f}}, Then::SeekAndPlay,
         ramp_value(kSeekTo), false},
        {"rewind restarts at 0 on a new play", {EndKind::Rewind, 0}, {{100, 0.0f}}, Then::PlayAgain, ramp_value(0),
         false},
        {"hold stays ended on a new play", {EndKind::Hold, 0}, {{100, 0.0f}}, Then::PlayAgain, 0.0f, true},
        {"stop at frame 50", {EndKind::StopAtFrame, 50}, {{49, ramp_value(49)}, {50, 0.0f}}, Then::SeekAndPlay, 0.0f,
         true},
        {"loop all wraps", {EndKind::LoopAll, 0}, {{99, ramp_value(99)}, {100, ramp_value(0)}, {249, ramp_value(49)}},
         Then::SeekAndPlay, ramp_value(kSeekTo), false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        TransportSettings settings = playing({});
        settings.end_behaviour = c.end;
        std::vector<PlayerTrack> tracks;
        tracks.push_back(testing::ramp_track(100));
        NewStudioRenderer made = new_studio_renderer(kRate, std::move(tracks), settings, 0);
        const Stereo first = render_frames(made.renderer, 250, 64);
        for (const Expected& e : c.first) {
            SCOPED_TRACE(e.frame);
            EXPECT_EQ(first.left[e.frame], e.value);
        }
        if (c.then == Then::SeekAndPlay) request_transport_seek(*made.controls.shared, kSeekTo);
        // Publishing the same settings again is the new play, because they still have playing set.
        // A pending seek is requested first, so the next block finds both.
        made.controls.transport.publish(settings);
        const Stereo next = render_frames(made.renderer, 1, 1);
        EXPECT_EQ(next.left[0], c.next);
        EXPECT_EQ(read_transport_status(*made.controls.shared).ended, c.ended_after);
    }
}

TEST(StudioRenderer, BlockTimingIsPublishedAgainstTheTimeBase) {
    // Starting at 100 with blocks of 64 frames, the four blocks of this test begin at 100, 164,
    // 228 and 292.
    NewStudioRenderer made = new_studio_renderer(kRate, noise_tracks(1, 4000), playing({}), 100);
    const TransportShared& shared = *made.controls.shared;
    struct TimingCase {
        const char* name;
        std::optional<std::chrono::steady_clock::time_point> time;
        BlockTiming expected;
    };
    // The rows run in order on one renderer, so each expected position depends on the rows before
    // it. A time before the base is treated like no time: the nanoseconds read 0 and the time is
    // not valid, while the position still is.
    const TimingCase cases[] = {
        {"a time after the base", shared.time_base + std::chrono::nanoseconds(2500), {100.0, 2500, true, true}},
        {"no time", std::nullopt, {164.0, 0, true, false}},
        {"a time before the base", shared.time_base - std::chrono::nanoseconds(1), {228.0, 0, true, false}},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        made.renderer.set_block_time(c.time);
        (void)render_frames(made.renderer, 64, 64);
        EXPECT_EQ(read_block_timing(shared), c.expected);
    }
    // The anchor holds the first ready block until it is cleared.
    EXPECT_EQ(shared.anchor_position.load(), 100.0);
    EXPECT_EQ(shared.anchor_time_ns.load(), 2500u);
    clear_transport_anchor(*made.controls.shared);
    (void)render_frames(made.renderer, 64, 64);
    // The fourth block sets the anchor anew after the clearing. No usable block time was set for
    // it, so the anchor has a position but no valid time.
    EXPECT_EQ(shared.anchor_position.load(), 292.0);
    EXPECT_EQ(shared.anchor_time_valid.load(), 0);
}

TEST(StudioRenderer, SilenceSchedulesAreRefusedOnceRenderingStarted) {
    NewStudioRenderer made = new_studio_renderer(kRate, noise_tracks(2, 1000), playing({}), 0);
    // Silences track 1 in frames [100, 200). The schedule's rate equals the renderer's, so the
    // bounds need no conversion.
    const TrackSilenceSchedule schedule{{{1, {{100, 200}}}}, kRate};
    ASSERT_TRUE(admit_silence_schedule(made.renderer, schedule));
    const Stereo out = render_frames(made.renderer, 300, 300);
    // Holds the same noise as track 0 of the pair, so it shows what is left when track 1 is
    // silent.
    NewStudioRenderer alone = new_studio_renderer(kRate, noise_tracks(1, 1000), playing({}), 0);
    const Stereo first = render_frames(alone.renderer, 300, 300);
    // Track 1 is silent in its region: only track 0 sounds there.
    EXPECT_EQ(std::memcmp(out.left.data() + 100, first.left.data() + 100, 100 * sizeof(float)), 0);
    // One frame before the region both tracks still sound, which shows that the silence does not
    // start early.
    EXPECT_NE(out.left[99], first.left[99]);
    // This very schedule was accepted above, so the refusal comes from the render in between.
    const auto refused = admit_silence_schedule(made.renderer, schedule);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<TrackSilenceError::SetAfterFirstRender>(refused.error().value));
}

}  // namespace
}  // namespace playback
