/*
 * Tests how the audition renderer swaps live tracks, waits for missing pages, lays cues over a
 * ducked program and refuses bad input. The usual course is to start an audition, publish a track
 * or cue through the reply's handles, render some frames and compare them with values worked out
 * by the helpers here. Where a ledger is used, its counters show when a source was freed, and so
 * when the renderer let go of it.
 */
#include "playback/audition/audition_renderer.hpp"

#include "audition/audition_fixtures.hpp"
#include "rendering/render_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace playback {
namespace {

using testing::FreeLedger;
using testing::render_frames;
using testing::Stereo;
using testing::tracked_source;

TransportSettings playing(bool on) {
    TransportSettings s;
    s.playing = on;
    return s;
}

// Distinct ramps per track, left and right apart.
float old_value(std::uint64_t k, int ch) { return (ch == 0 ? 1.0f : -1.0f) * static_cast<float>(k + 1) / 65536.0f; }
// Over 4000 frames the old left values stay below 0.062 and these above 0.438, so one track can't
// pass for the other.
float new_value(std::uint64_t k, int ch) { return 0.5f - old_value(k, ch); }
float third_value(std::uint64_t k, int ch) { return -0.25f + old_value(k, ch) * 0.5f; }

// At k = 0 this is all previous, at k = length all next. The first frame after a swap is k = 1, so
// with length 480 it takes 1/480 of the new track. The tests compare floats exactly, so the order
// of operations here matters.
float crossfade(float next, float previous, std::uint64_t k, std::uint64_t length) {
    const float t = static_cast<float>(k) / static_cast<float>(length);
    return next * t + previous * (1.0f - t);
}

TEST(AuditionRenderer, TheLiveTrackCrossfadesOverEightMilliseconds) {
    constexpr std::uint32_t kRate = 60000;  // 480 fade frames
    FreeLedger ledger(3);
    std::vector<TrackSource> sources;
    sources.emplace_back(tracked_source(testing::stereo_buffer(4000, kRate, old_value), ledger, 0));
    auto running = testing::start_audition(std::move(sources), kRate, 0, playing(true));
    ASSERT_TRUE(running.renderer && running.reply);
    AuditionRenderer& audition = *running.renderer;
    LiveTrackHandle& live = running.reply->live;

    (void)render_frames(audition, 64, 64);
    ASSERT_TRUE(replace_live_track(live, tracked_source(testing::stereo_buffer(4000, kRate, new_value), ledger, 1)));
    // One frame short of the 480, so the old track is still needed when the ledger is checked.
    const Stereo fading = render_frames(audition, 479, 479);
    for (std::uint64_t k = 1; k <= 479; ++k) {
        SCOPED_TRACE(k);
        // 64 frames were played before the swap, so fade frame 1 is at position 64 and fade frame
        // 479 at 542.
        const std::uint64_t p = 64 + k - 1;  // old and new at the same position
        ASSERT_EQ(fading.left[k - 1], crossfade(new_value(p, 0), old_value(p, 0), k, 480));
        ASSERT_EQ(fading.right[k - 1], crossfade(new_value(p, 1), old_value(p, 1), k, 480));
    }
    collect_released_live_tracks(live);
    EXPECT_EQ(ledger.frees[0].load(), 0u);  // still fading out

    // Published during the crossfade: waits for its end.
    ASSERT_TRUE(replace_live_track(live, tracked_source(testing::stereo_buffer(4000, kRate, third_value), ledger, 2)));
    // Fade frame 480 is position 64 + 479 = 543; the old track's weight is zero there, so the new
    // value stands alone.
    const Stereo last = render_frames(audition, 1, 1);
    EXPECT_EQ(last.left[0], new_value(543, 0));
    collect_released_live_tracks(live);
    EXPECT_EQ(ledger.frees[0].load(), 1u);  // released on frame 480

    // The waiting track starts its own fade at k = 1 on the very next frame, position 544, with
    // the second track now the outgoing one.
    const Stereo next = render_frames(audition, 2, 2);
    EXPECT_EQ(next.left[0], crossfade(third_value(544, 0), new_value(544, 0), 1, 480));
    EXPECT_EQ(next.left[1], crossfade(third_value(545, 0), new_value(545, 0), 2, 480));
}

// A newer render of a playing preview, the old one's pages with a stretch
// written over: it takes over at the next block, where the eight-millisecond
// crossfade starts; frames outside the stretch sound as before, and no frame
// falls silent.
TEST(AuditionRenderer, APatchedPreviewTakesOverAtTheNextBlockWithoutAGap) {
    constexpr std::uint32_t kRate = 60000;  // 480 fade frames
    const PreviewChannels before = split_preview_channels(testing::stereo_buffer(4000, kRate, old_value));
    // These are copies, so overwriting them makes the newer render while `before` still serves the
    // old one.
    pcm::PagedChannel left = *before.left;
    pcm::PagedChannel right = *before.right;
    std::vector<float> patch_left;
    std::vector<float> patch_right;
    for (std::uint64_t k = 100; k < 700; ++k) {
        patch_left.push_back(new_value(k, 0));
        patch_right.push_back(new_value(k, 1));
    }
    ASSERT_TRUE(left.overwrite(100, patch_left) && right.overwrite(100, patch_right));
    const PreviewChannels after{std::make_shared<const pcm::PagedChannel>(std::move(left)),
                                std::make_shared<const pcm::PagedChannel>(std::move(right))};
    std::vector<TrackSource> sources;
    sources.emplace_back(before);
    auto running = testing::start_audition(std::move(sources), kRate, 0, playing(true));
    ASSERT_TRUE(running.renderer && running.reply);

    const Stereo first = render_frames(*running.renderer, 64, 64);
    ASSERT_TRUE(replace_live_track(running.reply->live, after));
    // The fade ends at position 543 in the first block of 512, and the stretch at 699 in the
    // second, so both edges are covered.
    const Stereo next = render_frames(*running.renderer, 1024, 512);
    // Position 64 is fade frame 1 but lies outside the stretch, so old and new agree. Position 100
    // is fade frame 37 and takes 37/480 of the new value. Position 600 is past the fade and
    // expects the new value alone.
    const auto expected = [&](std::uint64_t p, int ch) {
        const float was = old_value(p, ch);
        const float now = p >= 100 && p < 700 ? new_value(p, ch) : was;
        const std::uint64_t k = p - 64 + 1;  // fade frames since the swap
        return k < 480 ? crossfade(now, was, k, 480) : now;
    };
    for (std::uint64_t p = 0; p < 64; ++p) ASSERT_EQ(first.left[p], old_value(p, 0)) << p;
    for (std::uint64_t p = 64; p < 64 + 1024; ++p) {
        SCOPED_TRACE(p);
        // A tolerance is needed because blending a value with itself, x * t + x * (1 - t), need
        // not round back to x.
        ASSERT_NEAR(next.left[p - 64], expected(p, 0), 1e-6f);
        ASSERT_NEAR(next.right[p - 64], expected(p, 1), 1e-6f);
        // Left values are above zero in both renders, so an exact zero could only be a gap.
        ASSERT_NE(next.left[p - 64], 0.0f);
    }
}

// A source of `frames` frames whose pages hold frame k as (k / 1024, -k / 1024).
SourcePage page_of(std::uint64_t index, std::uint64_t page_frames) {
    SourcePage page{index, std::vector<float>(2 * page_frames)};
    for (std::uint64_t i = 0; i < page_frames; ++i) {
        // Counts from the start of the source, so a sample tells which frame it is: page 1 of 64
        // frames begins with 64 / 1024. Such quotients are exact in a float, which allows the
        // equality checks.
        const auto k = static_cast<float>(index * page_frames + i);
        page.samples[2 * i] = k / 1024.0f;
        page.samples[2 * i + 1] = -k / 1024.0f;
    }
    return page;
}

// Covers two swaps without a crossfade: one while stopped, and one to a paged track while playing.
// In both, the old track must be freed after a single block.
TEST(AuditionRenderer, SwapsAreImmediateWhileStoppedOrForPagedTracks) {
    constexpr std::uint32_t kRate = 48000;
    struct Case {
        const char* name;
        bool playing;
        bool paged;
        float first;  // the first frame once playing
    };
    const Case cases[] = {
        {"stopped", false, false, new_value(0, 0)},
        {"paged while playing", true, true, 0.0f / 1024.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeLedger ledger(2);
        std::vector<TrackSource> sources;
        sources.emplace_back(tracked_source(testing::stereo_buffer(1000, kRate, old_value), ledger, 0));
        auto running = testing::start_audition(std::move(sources), kRate, 0, playing(c.playing));
        ASSERT_TRUE(running.renderer && running.reply);
        std::optional<PagedSourceControl> pages;
        if (c.paged) {
            auto made = new_paged_source(1000, 64);
            ASSERT_TRUE(made);
            // The page is published before the track, so the first block after the swap already
            // finds it.
            ASSERT_TRUE(made->control.publishers[0].publish(page_of(0, 64)));
            pages.emplace(std::move(made->control));
            ASSERT_TRUE(running.reply->live.mailbox.publish(PlayerTrack{std::move(made->source)}));
        } else {
            ASSERT_TRUE(replace_live_track(running.reply->live,
                                           tracked_source(testing::stereo_buffer(1000, kRate, new_value), ledger, 1)));
        }
        const Stereo swapped = render_frames(*running.renderer, 8, 8);
        collect_released_live_tracks(running.reply->live);
        EXPECT_EQ(ledger.frees[0].load(), 1u);  // no crossfade holds the old track
        if (!c.playing) {
            running.reply->controls.transport.publish(playing(true));
            const Stereo played = render_frames(*running.renderer, 8, 8);
            // The block rendered while stopped must not move the position, so the new track starts
            // at its frame 0.
            EXPECT_EQ(played.left[0], c.first);
        } else {
            EXPECT_EQ(swapped.left[0], c.first);
            // Frame 0 of the page is 0, just like silence, so only a later frame proves that the
            // page was read.
            EXPECT_EQ(swapped.left[7], 7.0f / 1024.0f);
        }
    }
}

// Page 0 covers frames 0 to 63 and page 1 is held back. Playback has to give silence at frame 64
// without moving on, ask for page 1, and carry on from the same frame once it comes.
TEST(AuditionRenderer, AMissingPageHoldsThePositionUntilItArrives) {
    constexpr std::uint32_t kRate = 48000;
    auto made = new_paged_source(256, 64);
    ASSERT_TRUE(made);
    PagedSourceControl pages = std::move(made->control);
    ASSERT_TRUE(pages.publishers[0].publish(page_of(0, 64)));
    std::vector<TrackSource> sources;
    sources.emplace_back(std::move(made->source));
    auto running = testing::start_audition(std::move(sources), kRate, 0, playing(true));
    ASSERT_TRUE(running.renderer && running.reply);
    const TransportShared& shared = *running.reply->controls.shared;

    const Stereo first = render_frames(*running.renderer, 100, 100);
    EXPECT_EQ(first.left[63], 63.0f / 1024.0f);
    EXPECT_EQ(first.right[63], -63.0f / 1024.0f);
    for (std::size_t i = 64; i < 100; ++i) {
        ASSERT_EQ(first.left[i], 0.0f) << i;
        ASSERT_EQ(first.right[i], 0.0f) << i;
    }
    // 100 frames were rendered, yet the position stays at 64, the first frame without a page.
    EXPECT_EQ(read_transport_status(shared).frame, 64u);

    const Stereo waiting = render_frames(*running.renderer, 10, 10);
    EXPECT_EQ(waiting.left[0], 0.0f);
    EXPECT_FALSE(read_block_timing(shared).ready);
    // The held position 64 divided by 64 frames a page gives page 1.
    EXPECT_EQ(pages.requested_page(), 1u);

    ASSERT_TRUE(pages.publishers[1].publish(page_of(1, 64)));
    const Stereo resumed = render_frames(*running.renderer, 10, 10);
    EXPECT_TRUE(read_block_timing(shared).ready);
    // Frame 64 comes first and frame 73 tenth, so the 46 silent frames skipped nothing.
    EXPECT_EQ(resumed.left[0], 64.0f / 1024.0f);
    EXPECT_EQ(resumed.left[9], 73.0f / 1024.0f);
}

// The cue has 100 frames, fewer than the 288 of the fade, so its envelope never reaches 1: it
// starts at 100/288 and falls to 1/288 on the last frame. The sampled values already have the
// envelope applied.
TEST(AuditionRenderer, ACueEnvelopeFallsOverItsLastFadeFrames) {
    auto mailbox = concurrency::new_owned_mailbox<PlayerTrack>(kCueLeaseSlots);
    ASSERT_TRUE(mailbox.producer.publish(testing::constant_track(100, 0.5f)));
    auto lease = mailbox.consumer.take_newest_lease();
    ASSERT_TRUE(lease);
    std::optional<CueLease> cue = CueLease{std::move(*lease), 0};
    const std::uint64_t fade = cue_fade_frames(48000);
    EXPECT_EQ(fade, 288u);
    // The fade lasts six milliseconds, rounded down: 44100 Hz gives 264.6, hence 264.
    EXPECT_EQ(cue_fade_frames(44100), 264u);
    for (std::uint64_t p = 0; p < 100; ++p) {
        SCOPED_TRACE(p);
        const float envelope = static_cast<float>(100 - p) / 288.0f;
        ASSERT_EQ(sample_cue_lease(cue, fade), (CueFrame{0.5f * envelope, 0.5f * envelope, envelope}));
    }
    // Reading past the end gives an empty frame and drops the lease, which hands the track back to
    // its producer, as the reclaimed count shows.
    EXPECT_EQ(sample_cue_lease(cue, fade), CueFrame{});
    EXPECT_FALSE(cue);
    EXPECT_EQ(mailbox.producer.reclaim_returned_values(), 1u);
}

// Plays a constant program of 0.5, so a change in the output can only come from the cue. The
// program's 20000 frames and the cue's 3000 outlast the renders in these tests, so neither reaches
// its end.
struct CueRig {
    static constexpr std::uint32_t kRate = 48000;
    static constexpr float kProgram = 0.5f;

    CueRig() : running(start()) {}

    static testing::RunningAudition start() {
        std::vector<TrackSource> sources;
        sources.emplace_back(std::get<PlanarTrack>(testing::constant_track(20000, kProgram)));
        return testing::start_audition(std::move(sources), kRate, 0, playing(true));
    }

    void cue(float value) {
        auto source = make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(
            testing::stereo_buffer(3000, kRate, [value](std::uint64_t, int) { return value; })));
        ASSERT_TRUE(configure_cue_output(running.reply->cue, std::move(source)));
    }

    Stereo render(std::size_t frames) { return render_frames(*running.renderer, frames, frames); }

    testing::RunningAudition running;
};

// The program ducked by 0.35 x envelope under the cue at 0.35.
float mixed(float cue_left, float envelope) {
    // A cue of 0.25 at full envelope gives 0.5 * 0.65 + 0.35 * 0.25 = 0.4125.
    return CueRig::kProgram * (1.0f - 0.35f * envelope) + 0.35f * cue_left;
}

// A cue fading from `previous` to `next` (both at full envelope), fade frame k of 288.
float fading(float previous, float next, std::uint64_t k, float previous_envelope = 1.0f,
             float next_envelope = 1.0f) {
    // The cue and its envelope share one weight, so the ducking moves in step with the cue. No cue
    // is value 0 with envelope 0: halfway from 0.2 to nothing, at k = 144, the cue is 0.1 and the
    // envelope 0.5, giving 0.4125 + 0.035 = 0.4475.
    const float g = static_cast<float>(k) / 288.0f;
    return mixed(previous * (1.0f - g) + next * g, previous_envelope * (1.0f - g) + next_envelope * g);
}

TEST(AuditionRenderer, ACueDucksTheProgramAndFadesIn) {
    CueRig rig;
    ASSERT_TRUE(rig.running.renderer);
    rig.cue(0.25f);
    const Stereo out = rig.render(400);
    for (std::uint64_t i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        // Output frame 0 is fade frame 1; from output frame 287 on the fade is complete, and the
        // clamp expects the steady mix.
        const std::uint64_t k = std::min<std::uint64_t>(i + 1, 288);
        ASSERT_EQ(out.left[i], fading(0.0f, 0.25f, k, 0.0f, 1.0f));
        ASSERT_EQ(out.right[i], out.left[i]);
    }
    EXPECT_EQ(out.left[399], mixed(0.25f, 1.0f));
}

// A cue published during a fade must not cut in. The running fade keeps its full 288 frames, 100
// before the publication and 188 after it, and only then does the next one begin.
TEST(AuditionRenderer, ANewCueCrossfadesAndOnePublishedMeanwhileWaits) {
    CueRig rig;
    ASSERT_TRUE(rig.running.renderer);
    rig.cue(0.2f);
    (void)rig.render(500);
    rig.cue(-0.4f);
    const Stereo first = rig.render(100);
    EXPECT_EQ(first.left[0], fading(0.2f, -0.4f, 1));
    EXPECT_EQ(first.left[99], fading(0.2f, -0.4f, 100));
    rig.cue(0.6f);  // during the fade
    const Stereo rest = rig.render(188);
    EXPECT_EQ(rest.left[0], fading(0.2f, -0.4f, 101));
    EXPECT_EQ(rest.left[187], fading(0.2f, -0.4f, 288));
    // The new fade starts from -0.4, the cue that had just taken over, and not from 0.2.
    const Stereo taken = rig.render(2);
    EXPECT_EQ(taken.left[0], fading(-0.4f, 0.6f, 1));
    EXPECT_EQ(taken.left[1], fading(-0.4f, 0.6f, 2));
}

// The envelope falls to zero along with the cue, so the program rises from its ducked level back
// to 0.5.
TEST(AuditionRenderer, StoppingTheCueFadesItOut) {
    CueRig rig;
    ASSERT_TRUE(rig.running.renderer);
    rig.cue(0.2f);
    (void)rig.render(500);
    ASSERT_TRUE(stop_cue_output(rig.running.reply->cue));
    const Stereo out = rig.render(300);
    EXPECT_EQ(out.left[0], fading(0.2f, 0.0f, 1, 1.0f, 0.0f));
    EXPECT_EQ(out.left[143], fading(0.2f, 0.0f, 144, 1.0f, 0.0f));
    // At fade frame 288 the cue weighs nothing, so the program must be exactly 0.5 again.
    EXPECT_EQ(out.left[287], CueRig::kProgram);
    EXPECT_EQ(out.left[299], CueRig::kProgram);
}

// Eight frames after the swap the fade is still running, so the slot holds a crossfade lease to
// empty. EXPECT_DEATH runs the last render in a child process and matches its error text.
TEST(AuditionRendererDeathTest, ACrossfadeWithoutAValueStopsTheProgram) {
    std::vector<TrackSource> sources;
    sources.emplace_back(testing::stereo_noise(1000, 48000, 1));
    auto running = testing::start_audition(std::move(sources), 48000, 0, playing(true));
    ASSERT_TRUE(running.renderer && running.reply);
    ASSERT_TRUE(replace_live_track(running.reply->live, make_shared_pcm_source(std::make_shared<const pcm::AudioBuffer>(
                                                            testing::stereo_noise(1000, 48000, 2)))));
    (void)render_frames(*running.renderer, 8, 8);
    LiveTrackSlot& live = *running.renderer->studio.live;
    ASSERT_TRUE(live.crossfade);
    // The slot still claims a lease whose value has gone.
    auto taken = std::move(*live.crossfade);
    EXPECT_DEATH((void)render_frames(*running.renderer, 8, 8), "active lease value");
}

// Live tracks and cues must both refuse a source at another rate and one sent after the renderer
// is gone. Each case checks the message and that the refused source is freed.
TEST(AuditionRenderer, Refusals) {
    struct Case {
        const char* name;
        bool cue;
        std::uint32_t source_rate;
        bool torn_down;
        const char* message;
    };
    const Case cases[] = {
        {"live track at another rate", false, 44100, false,
         "invalid input: live track sample rate differs from the output"},
        {"cue at another rate", true, 44100, false, "invalid input: cue rate differs from the output"},
        {"live track after teardown", false, 48000, true, "audio stream error: the live track player has closed"},
        {"cue after teardown", true, 48000, true, "audio stream error: the cue output has closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeLedger ledger(1);
        std::vector<TrackSource> sources;
        sources.emplace_back(testing::stereo_noise(1000, 48000, 1));
        auto running = testing::start_audition(std::move(sources), 48000, 0, playing(true));
        ASSERT_TRUE(running.renderer && running.reply);
        // Destroying the renderer closes the receiving side, while the handles in the reply remain
        // for the attempt.
        if (c.torn_down) running.renderer.reset();
        auto source = tracked_source(testing::stereo_noise(100, c.source_rate, 2), ledger, 0);
        const auto refused = c.cue ? configure_cue_output(running.reply->cue, std::move(source))
                                   : replace_live_track(running.reply->live, std::move(source));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), c.message);
        // The source was moved into the call, so a count of 1 shows that the refusal dropped it; a
        // published track would still hold it.
        EXPECT_EQ(ledger.frees[0].load(), 1u);  // nothing was published
    }
}

}  // namespace
}  // namespace playback
