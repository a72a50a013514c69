#include "app/state/jobs/job_hub.hpp"

#include "state/jobs/job_fixtures.hpp"

#include "platform/threads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::CapturedJob;
using testing::CountingHub;

// Blocks until the job's thread has handed over its context. The body keeps its own share of the
// promise, so it may still be returning when `job` goes out of scope here. A spawner that never
// ran the body would hang the test at get().
JobContext started(JobHub& hub, void (*spawner)(JobHub&, JobBody)) {
    CapturedJob job;
    spawner(hub, job.body());
    return job.context.get();
}

// The error payload is enough, because the tests look only at the message's kind and at whether
// its generation and sequence still count.
RenderFinished render_result(const JobContext& context) {
    return RenderFinished{false, context.generation, context.render_sequence, 7, std::nullopt, std::unexpected("x")};
}

TEST(JobHub, StartsAtGenerationOneAndRenderSequenceZero) {
    CountingHub h;
    EXPECT_EQ(h.hub.generation, 1u);
    EXPECT_EQ(h.hub.render_sequence, 0u);
    // An export joins the generation in force instead of opening a new one, so its context still
    // carries 1.
    JobContext context = started(h.hub, spawn_export_job);
    EXPECT_EQ(context.generation, 1u);
    EXPECT_FALSE(context.token.is_cancelled());
}

TEST(JobHub, WhatEachStartCancelsAndWhichOlderMessagesStillCount) {
    struct Case {
        const char* name;
        std::function<void(JobHub&)> start;
        // Expected state of the earlier re-analysis job's token after `start`; the next field is
        // the same for the earlier render.
        bool session_cancelled;
        bool render_cancelled;
        bool older_job_counts;  // a re-analysis result and its progress
        // False for a new render even though the generation stays the same, because the render
        // sequence has moved on.
        bool older_render_counts;
    };
    // Drops the new job's context, since only its effect on the two earlier jobs is checked.
    auto spawn = [](void (*spawner)(JobHub&, JobBody)) {
        return [spawner](JobHub& hub) { (void)started(hub, spawner); };
    };
    const Case cases[] = {
        {"new generation", [](JobHub& hub) { (void)begin_job_generation(hub); }, true, true, false, false},
        {"demo", spawn(spawn_demo_job), true, true, false, false},
        {"import", spawn(spawn_import_job), true, true, false, false},
        {"open", spawn(spawn_open_job), true, true, false, false},
        {"new render", spawn(spawn_render_job), false, true, true, false},
        {"re-segmentation", spawn(spawn_resegment_job), false, false, true, true},
        {"export", spawn(spawn_export_job), false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingHub h;
        // Both jobs must exist before `start` runs. Starting the render second does no harm to the
        // re-analysis, as the "new render" row confirms.
        JobContext analysis = started(h.hub, spawn_reanalyze_job);
        JobContext render = started(h.hub, spawn_render_job);
        c.start(h.hub);
        EXPECT_EQ(analysis.token.is_cancelled(), c.session_cancelled);
        EXPECT_EQ(render.token.is_cancelled(), c.render_cancelled);

        // Posting comes after `start`, so in some rows the sender is already cancelled. Its
        // messages still reach the channel; it is the check on the receiving side that turns them
        // down.
        post_job_progress(analysis.sender, analysis.repaint, analysis.generation, 2, 0.5f);
        post_job_result(analysis.sender, analysis.repaint,
                        ReanalysisFinished{DetectorChoice::Yin, analysis.generation, std::unexpected("failed")});
        post_job_result(render.sender, render.repaint, render_result(render));
        std::vector<JobMessage> messages = drain_job_messages(h.hub);
        ASSERT_EQ(messages.size(), 3u);
        // Messages come out in the order posted: 0 is progress, 5 a re-analysis result, 4 a render
        // result.
        EXPECT_EQ(job_message_kind(messages[0]), 0);
        EXPECT_EQ(job_message_kind(messages[1]), 5);
        EXPECT_EQ(job_message_kind(messages[2]), 4);
        EXPECT_EQ(is_current_job_message(h.hub, messages[0]), c.older_job_counts);
        EXPECT_EQ(is_current_job_message(h.hub, messages[1]), c.older_job_counts);
        EXPECT_EQ(is_current_job_message(h.hub, messages[2]), c.older_render_counts);
    }
}

TEST(JobHub, TheFirstOfTwoRendersIsRefusedWhenItsResultComesLate) {
    CountingHub h;
    JobContext first = started(h.hub, spawn_render_job);
    JobContext second = started(h.hub, spawn_render_job);
    EXPECT_TRUE(first.token.is_cancelled());
    EXPECT_FALSE(second.token.is_cancelled());
    // Both renders belong to the same generation, so the sequence number is all that tells the
    // late result from the current one.
    EXPECT_EQ(first.render_sequence + 1, second.render_sequence);
    post_job_result(first.sender, first.repaint, render_result(first));
    post_job_result(second.sender, second.repaint, render_result(second));
    std::vector<JobMessage> messages = drain_job_messages(h.hub);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(is_current_job_message(h.hub, messages[0]));
    EXPECT_TRUE(is_current_job_message(h.hub, messages[1]));
}

TEST(JobHub, SurplusProgressIsDroppedButTheResultArrives) {
    CountingHub h;
    spawn_reanalyze_job(h.hub, [](JobContext c) {
        // Each post asks for a repaint even when its progress is dropped, so a count of 100 means
        // the loop is over and only the result is left to post.
        for (int i = 0; i < 100; ++i) post_job_progress(c.sender, c.repaint, c.generation, 2, i / 100.0f);
        post_job_result(c.sender, c.repaint,
                        ReanalysisFinished{DetectorChoice::Neural, c.generation, std::unexpected("failed")});
    });
    while (h.repaints->load() < 100) std::this_thread::sleep_for(1ms);
    std::vector<JobMessage> messages = drain_job_messages(h.hub);
    EXPECT_EQ(messages.size(), kJobChannelCapacity);
    for (const JobMessage& m : messages) EXPECT_EQ(job_message_kind(m), 0);
    // The result waited for room.
    std::vector<JobMessage> rest;
    // The drain above made room, so the waiting result can now get in; polling covers the time its
    // thread needs to wake.
    while (rest.empty()) {
        rest = drain_job_messages(h.hub);
        std::this_thread::sleep_for(1ms);
    }
    // Must come before the repaint count is read: the result can be drained before its own repaint
    // call has happened, and the count would then still be 100 instead of 101.
    EXPECT_EQ(shutdown_job_hub(h.hub), 0u);  // the body has returned
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(job_message_kind(rest[0]), 5);
    EXPECT_TRUE(is_current_job_message(h.hub, rest[0]));
    EXPECT_EQ(h.repaints->load(), 101);
}

TEST(JobHub, CountersStayAtTheLargestValue) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    CountingHub h;
    // One more step from the largest value would wrap to 0. The hub holds both counters at the top
    // instead, so a new generation and a new render each get the same number again.
    h.hub.generation = kMax;
    h.hub.render_sequence = kMax;
    EXPECT_EQ(begin_job_generation(h.hub), kMax);
    JobContext render = started(h.hub, spawn_render_job);
    EXPECT_EQ(render.generation, kMax);
    EXPECT_EQ(render.render_sequence, kMax);
    EXPECT_EQ(h.hub.render_sequence, kMax);
}

TEST(JobHub, PostsAfterTheHubIsGoneAreSilent) {
    // Held in an optional so that the hub can be destroyed while the context taken from it lives
    // on.
    std::optional<CountingHub> h(std::in_place);
    JobContext context = started(h->hub, spawn_guide_job);
    // Takes up the whole channel. Nothing drains it, so the result posted next has to wait.
    for (std::size_t i = 0; i < kJobChannelCapacity; ++i) {
        post_job_progress(context.sender, context.repaint, context.generation, 3, 0.25f);
    }
    // A result waiting for room on the full channel gives up when the hub goes.
    std::thread poster([&] {
        post_job_result(context.sender, context.repaint, GuideAnalysed{context.generation, std::unexpected("x")});
    });
    // Gives the poster time to reach its wait. Should it be slower, its post simply meets a hub
    // that is already gone, which must be silent too.
    std::this_thread::sleep_for(20ms);
    h.reset();
    // Returns only if the blocked post gave up; otherwise the test hangs here.
    poster.join();
    post_job_progress(context.sender, context.repaint, context.generation, 3, 0.5f);
    post_job_result(context.sender, context.repaint, ExportFinished{context.generation, std::unexpected("x")});
}

TEST(JobHub, EachJobThreadCarriesItsName) {
    struct Case {
        void (*spawner)(JobHub&, JobBody);
        const char* os_name;  // at most 15 bytes
    };
    // "pitch-export-wav" would take 16 bytes, so its last letter is cut; "pitch-resegment" fits
    // with exactly 15.
    const Case cases[] = {
        {spawn_demo_job, "pitch-demo"},           {spawn_import_job, "pitch-import"},
        {spawn_open_job, "pitch-open"},           {spawn_render_job, "pitch-render"},
        {spawn_reanalyze_job, "pitch-reanalyze"}, {spawn_resegment_job, "pitch-resegment"},
        {spawn_guide_job, "pitch-guide"},         {spawn_wav_export_job, "pitch-export-wa"},
        {spawn_export_job, "pitch-export"},
    };
    CountingHub h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os_name);
        auto name = std::make_shared<std::promise<std::string>>();
        std::future<std::string> seen = name->get_future();
        // The name is read inside the body because the call reports on the thread that makes it. A
        // missing name shows up as "?" in the comparison.
        c.spawner(h.hub, [name](JobContext) { name->set_value(platform::current_thread_name().value_or("?")); });
        EXPECT_EQ(seen.get(), c.os_name);
    }
}

TEST(JobHub, ShutdownWaitsForJobsThatWatchTheirToken) {
    CountingHub h;
    // Neither body ends by itself, so a result of 0 below shows that shutdown cancelled the
    // re-analysis and the render tokens alike.
    spawn_reanalyze_job(h.hub, [](JobContext c) {
        while (!c.token.is_cancelled()) std::this_thread::sleep_for(1ms);
    });
    spawn_render_job(h.hub, [](JobContext c) {
        while (!c.token.is_cancelled()) std::this_thread::sleep_for(1ms);
    });
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(shutdown_job_hub(h.hub), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, kJobShutdownWait);
}

TEST(JobHub, ShutdownEndsAJobWhoseResultWaitsForRoomOnTheFullChannel) {
    CountingHub h;
    spawn_export_job(h.hub, [](JobContext c) {
        // Fills the channel so that the result after it blocks. This body never looks at its
        // token, so it can return only when the pending post gives up.
        for (std::size_t i = 0; i < kJobChannelCapacity; ++i) {
            post_job_progress(c.sender, c.repaint, c.generation, 4, 0.5f);
        }
        post_job_result(c.sender, c.repaint, ExportFinished{c.generation, std::unexpected("operation cancelled")});
    });
    while (h.repaints->load() < static_cast<int>(kJobChannelCapacity)) std::this_thread::sleep_for(1ms);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(shutdown_job_hub(h.hub, std::nullopt), 0u) << "the channel closes before the wait";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, kJobShutdownWait);
    // The progress queued before shutdown is gone as well, not just the refused result.
    EXPECT_TRUE(drain_job_messages(h.hub).empty());
}

TEST(JobHub, ShutdownGivesUpAfterItsWaitOnAJobThatIgnoresItsToken) {
    CountingHub h;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    spawn_export_job(h.hub, [released](JobContext) { released.wait(); });
    const auto begun = std::chrono::steady_clock::now();
    // The body is still blocked on `released`, so one job is reported after the full wait.
    EXPECT_EQ(shutdown_job_hub(h.hub), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, kJobShutdownWait);
    release.set_value();
    // A job given up on is still tracked: a second call waits for it again and finds it finished
    // once released.
    EXPECT_EQ(shutdown_job_hub(h.hub, 5000ms), 0u);
}

}  // namespace
}  // namespace app
