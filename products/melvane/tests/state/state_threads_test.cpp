// Many threads at once on the job hub and the audio link, for ThreadSanitizer.

#include "app/state/audio/audio_link.hpp"
#include "app/state/jobs/job_hub.hpp"

#include "state/audio/audio_fixtures.hpp"
#include "state/jobs/job_fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace app {
namespace {

using testing::CountingHub;

// Posts progress until cancelled or done, then its result unless cancelled.
void chatty_body(JobContext c) {
    // The token is asked before every post, so a cancelled job leaves the loop after at most one
    // more progress message.
    for (int i = 0; i < 200 && !c.token.is_cancelled(); ++i) {
        post_job_progress(c.sender, c.repaint, c.generation, 2, static_cast<float>(i) / 200.0f);
    }
    if (c.token.is_cancelled()) return;
    // A positive sequence selects the render result; any other job reports a resegment result,
    // whichever spawn call started it. Both carry an error, so no audio has to be made.
    if (c.render_sequence > 0) {
        post_job_result(c.sender, c.repaint,
                        RenderFinished{false, c.generation, c.render_sequence, 0, std::nullopt, std::unexpected("x")});
    } else {
        post_job_result(c.sender, c.repaint, ResegmentFinished{c.generation, std::unexpected("x")});
    }
}

// The final count in the jobs test relies on this total of eight.
void spawn_eight(JobHub& hub) {
    for (int i = 0; i < 4; ++i) spawn_resegment_job(hub, chatty_body);
    for (int i = 0; i < 4; ++i) spawn_export_job(hub, chatty_body);
}

TEST(StateThreads, JobsPostWhileTheUiThreadDrainsAndStartsNewWork) {
    CountingHub h;
    spawn_eight(h.hub);
    for (int round = 0; round < 300; ++round) {
        // The answer is dropped; the call is made for its reads of the hub while jobs are posting.
        for (const JobMessage& m : drain_job_messages(h.hub)) (void)is_current_job_message(h.hub, m);
        // Rounds 0, 40 and so on up to 280 start a new generation while jobs of the previous one
        // may still be running.
        if (round % 40 == 0) {
            (void)begin_job_generation(h.hub);
            spawn_eight(h.hub);
        }
        if (round % 7 == 0) spawn_render_job(h.hub, chatty_body);
        std::this_thread::yield();
    }
    // A last generation left alone: all eight results arrive and count.
    (void)begin_job_generation(h.hub);
    spawn_eight(h.hub);
    int results = 0;
    while (results < 8) {
        for (const JobMessage& m : drain_job_messages(h.hub)) {
            // Kind 0 is left out so that progress does not count as a result, and the second check
            // drops leftovers from earlier generations.
            if (job_message_kind(m) != 0 && is_current_job_message(h.hub, m)) ++results;
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(results, 8);
    EXPECT_EQ(shutdown_job_hub(h.hub), 0u);
}

TEST(StateThreads, AudioLinkSendersAgainstALiveController) {
    auto repaints = std::make_shared<std::atomic<int>>(0);
    // The callback owns a share of the counter, and the counter is atomic because repaints may be
    // asked for from another thread.
    AudioLink link = spawn_audio_thread(testing::null_environment(), [repaints] { repaints->fetch_add(1); });
    for (int round = 0; round < 50; ++round) {
        send_load_audition(link, static_cast<std::uint64_t>(round), testing::silent_render(0.5),
                           testing::silent_render(0.5));
        send_play(link);
        // Seeks cycle through 0.0 to 0.4, so they land both inside and beyond the loop region that
        // ends at 0.3.
        send_seek(link, 0.1 * (round % 5));
        set_loop_region(link, engine::PlaybackRegion{0.0, 0.3});
        toggle_monitor(link);
        toggle_playback(link, 0.2);
        send_replace_preview(link, static_cast<std::uint64_t>(round), testing::silent_render(0.4));
        send_reference_tone(link, 60.0f, 440.0f);
        toggle_loop(link);
        (void)read_playback_status(link);
        // The last round, 49, also unloads, so the link can be expected to hold no audio after the
        // stop.
        if (round % 10 == 9) send_unload(link);
        flush_pending_audio_commands(link);
    }
    stop_audio_thread(link);
    EXPECT_FALSE(link.thread.joinable());
    EXPECT_FALSE(is_audio_loaded(link));
}

}  // namespace
}  // namespace app
