/*
 * Exercises output startup from both ends: the side that waits for a stream under a time budget,
 * and the two functions that prepare an audition or a studio renderer. The waiting tests let a
 * thread play the worker and send startup messages through a bounded channel. The preparation
 * tests run on the test's own thread and hold the receiving ends themselves, so messages, handles
 * and reports are read after the call returns. An audition hands its controls over a reply
 * channel, while a studio leaves controls and setup outcome in a shared slot. Failures are
 * compared by their message text.
 */
#include "playback/output/output_startup.hpp"

#include "audition/audition_fixtures.hpp"
#include "rendering/render_fixtures.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace playback {
namespace {

using namespace std::chrono_literals;

// Success becomes an empty string, so one comparison against the expected text checks both whether
// a call failed and with which message.
std::string message_of(const std::expected<void, PlaybackError>& outcome) {
    return outcome ? std::string() : outcome.error().message();
}

template <class T>
std::string message_of(const std::expected<T, PlaybackError>& result) {
    return result ? std::string() : result.error().message();
}

std::vector<TrackSource> noise_sources(std::size_t count, std::uint64_t frames, std::uint32_t rate) {
    std::vector<TrackSource> sources;
    // Seeds run 7, 8 and so on, so the tracks differ from each other but are the same on each run.
    // A frame count or rate of 0 gives the sources that the refusal cases need.
    for (std::size_t i = 0; i < count; ++i) sources.emplace_back(testing::stereo_noise(frames, rate, 7 + i));
    return sources;
}

TEST(OutputStartup, OnlyTheDeviceWorkIsChargedToTheBudget) {
    struct Case {
        const char* name;
        std::chrono::milliseconds device;
        std::chrono::milliseconds preparation;
        std::string error;  // empty: the stream is ready
    };
    // With a budget of 50 ms, the first case spends 200 ms between the two preparation messages
    // and still succeeds, so that span is not charged. The second spends 100 ms before its first
    // message and runs out of time.
    const Case cases[] = {
        {"a long preparation", 0ms, 200ms, ""},
        {"a slow device", 100ms, 0ms, "audio stream start timed out after 50 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The worker sends three messages and four fit, so it can finish even when the waiting
        // side has timed out and reads no more.
        auto [sender, receiver] = concurrency::make_bounded_channel<StartupMessage>(4);
        std::thread worker([&c, s = std::move(sender)]() mutable {
            std::this_thread::sleep_for(c.device);
            s.send(StartupMessage{StartupMessage::PreparationStarted{}});
            std::this_thread::sleep_for(c.preparation);
            s.send(StartupMessage{StartupMessage::PreparationFinished{}});
            s.send(StartupMessage{StartupMessage::StreamReady{{2, 48000, 8, 512}}});
        });
        const auto outcome = wait_for_output_startup(receiver, 50ms);
        // The worker refers to the loop's case, so it has to end before the next iteration. After
        // a timeout this also waits out the rest of its sleep.
        worker.join();
        EXPECT_EQ(message_of(outcome), c.error);
        if (outcome) {
            const auto* ready = std::get_if<StartupMessage::StreamReady>(&outcome->value);
            ASSERT_NE(ready, nullptr);
            EXPECT_EQ(ready->stream, (OutputStreamDescription{2, 48000, 8, 512}));
        }
    }
}

TEST(OutputStartup, AWorkerThatEndsWithoutAReportIsAnError) {
    auto [sender, receiver] = concurrency::make_bounded_channel<StartupMessage>(4);
    // The closure owns the only sender. When the thread ends the sender goes with it, and that
    // disconnect is what the waiting side has to notice.
    std::thread worker([s = std::move(sender)]() mutable {
        s.send(StartupMessage{StartupMessage::PreparationStarted{}});
        s.send(StartupMessage{StartupMessage::PreparationFinished{}});
    });
    // The budget is far longer than the worker lives, so the expected error comes from the
    // disconnect and not from the timeout.
    const auto outcome = wait_for_output_startup(receiver, 5000ms);
    worker.join();
    EXPECT_EQ(message_of(outcome), "audio stream error: output worker exited before the stream became ready");
}

TEST(OutputStartup, NothingIsBuiltForAGoneWaitingSide) {
    constexpr const char* kGone = "audio stream error: output startup is no longer being awaited";
    {
        auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
        auto [reply, replies] = concurrency::make_bounded_channel<AuditionReply>(1);
        // The receiver closes before preparation begins, so the refusal does not depend on timing.
        waiting.close();
        const auto renderer = prepare_live_output(
            startup, AuditionRequest{noise_sources(1, 100, 48000), 0, 0.0, {}, std::move(reply), 48000});
        EXPECT_EQ(message_of(renderer), kGone);
        // The reply sender moved into the request and was dropped unused, which is why a receive
        // without a deadline returns Disconnected here. If preparation kept the sender alive, this
        // call would have nothing to end its wait.
        EXPECT_EQ(replies.recv_before(std::nullopt).error(), concurrency::RecvError::Disconnected);
    }
    {
        auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
        auto slot = std::make_shared<StudioReportSlot>();
        waiting.close();
        const auto renderer =
            prepare_studio_output(startup, StudioRequest{noise_sources(1, 100, 48000), 0, {}, {}, {}, 48000, slot});
        EXPECT_EQ(message_of(renderer), kGone);
        // Giving up early leaves the slot empty, so a studio caller gets the returned error and no
        // report.
        EXPECT_FALSE(take_studio_report(*slot));
    }
}

TEST(OutputStartup, AuditionRefusals) {
    struct Case {
        const char* name;
        // A function instead of a ready list, because the cases are const and the request takes
        // ownership of its sources. Each case builds its own when it runs.
        std::vector<TrackSource> (*sources)();
        std::uint64_t live_index;
        bool reply_gone;
        std::string error;
    };
    // Two tracks have live indices 0 and 1, so index 2 is the first one refused. The last case has
    // a usable track and fails only because its reply channel is closed.
    const Case cases[] = {
        {"no tracks", [] { return std::vector<TrackSource>{}; }, 0, false,
         "invalid input: playback needs at least one track"},
        {"only empty tracks", [] { return noise_sources(2, 0, 48000); }, 0, false,
         "invalid input: the playback tracks contained no playable samples"},
        {"the live index is the track count", [] { return noise_sources(2, 100, 48000); }, 2, false,
         "invalid input: the live track cannot be configured here"},
        {"a track that cannot be read", [] { return noise_sources(1, 100, 0); }, 0, false,
         "unsupported sample rate: 0"},
        {"nobody takes the handles", [] { return noise_sources(1, 100, 48000); }, 0, true,
         "audio stream error: playback renderer factory never reported back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
        auto [reply, replies] = concurrency::make_bounded_channel<AuditionReply>(1);
        // Closing the reply side beforehand makes the hand-over of the handles fail after the
        // request itself was acceptable.
        if (c.reply_gone) replies.close();
        const auto renderer = prepare_live_output(
            startup, AuditionRequest{c.sources(), c.live_index, 0.0, {}, std::move(reply), 48000});
        EXPECT_EQ(message_of(renderer), c.error);
        // Both preparation messages were sent, whatever the outcome.
        auto first = waiting.try_recv();
        auto second = waiting.try_recv();
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(std::holds_alternative<StartupMessage::PreparationStarted>(first->value));
        EXPECT_TRUE(std::holds_alternative<StartupMessage::PreparationFinished>(second->value));
        EXPECT_FALSE(replies.try_recv());
    }
}

TEST(OutputStartup, StartPositionsInSecondsBecomeFrames) {
    struct Case {
        double seconds;
        std::uint64_t frame;
    };
    // At 48000 Hz, 1.5 s is frame 72000. Negative and NaN positions become 0, and a huge one stops
    // at 99999, the last frame of the 100000-frame track.
    const Case cases[] = {{-3.0, 0}, {1.5, 72000}, {std::nan(""), 0}, {1e300, 99999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
        auto [reply, replies] = concurrency::make_bounded_channel<AuditionReply>(1);
        std::vector<TrackSource> sources;
        sources.emplace_back(std::get<PlanarTrack>(testing::constant_track(100000, 0.1f)));
        const auto renderer = prepare_live_output(
            startup, AuditionRequest{std::move(sources), 0, c.seconds, {}, std::move(reply), 48000});
        ASSERT_TRUE(renderer) << renderer.error().message();
        auto handles = replies.try_recv();
        ASSERT_TRUE(handles);
        // No block has been rendered yet, so the start frame must already be visible in the shared
        // status when the handles arrive.
        EXPECT_EQ(read_transport_status(*handles->controls.shared).frame, c.frame);
        EXPECT_EQ(renderer->studio.live->crossfade_length, 384u);
    }
}

TEST(OutputStartup, StudioSetupOutcomes) {
    TrackEffectsSettings louder;
    louder.middle_gain_db = 6.0f;
    louder.bypass = false;
    // Copied from the louder settings so that the low shelf gain is the one value that gets it
    // refused.
    TrackEffectsSettings refused = louder;
    refused.low_shelf_gain_db = 40.0f;
    const TrackEffectsSettings neutral;
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::vector<std::optional<TrackEffectsSettings>> entries;
        std::optional<TrackSilenceSchedule> silence;
        std::string outcome;  // empty: success
        // Per effects slot: the applied settings, or none for an absent chain.
        std::vector<std::optional<TrackEffectsSettings>> applied;
    };
    // One bad part does not stop the rest. In the last case both the schedule (track 5 of 2) and
    // the third effects entry are wrong; the report carries the schedule's error, yet the second
    // chain still gets its settings.
    const Case cases[] = {
        {"effects at 400000 Hz", 400000, {louder, louder}, {},
         "invalid input: track effects require a sample rate in 8000..=384000 Hz, received 400000",
         {std::nullopt, std::nullopt}},
        {"three entries for two slots", 48000, {louder, louder, louder}, {},
         "invalid input: track effects index 2 is outside the 2 prepared slots", {louder, louder}},
        {"an absent first entry is skipped", 48000, {std::nullopt, louder}, {}, "", {neutral, louder}},
        {"a refused entry keeps the neutral chain, later ones still count", 48000, {refused, louder}, {},
         "invalid input: invalid track effects setting: low shelf gain", {neutral, louder}},
        {"a refused silence schedule comes first", 48000, {std::nullopt, louder, louder},
         TrackSilenceSchedule{{{5, {{0, 10}}}}, 48000},
         "invalid input: " + TrackSilenceError{TrackSilenceError::TrackIndexOutOfRange{5, 2}}.message(),
         {neutral, louder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
        auto slot = std::make_shared<StudioReportSlot>();
        TransportSettings settings;
        settings.playing = true;
        auto renderer = prepare_studio_output(
            startup, StudioRequest{noise_sources(2, 1000, c.rate), 0, settings, c.silence, c.entries, c.rate, slot});
        // Setup errors travel in the report, so a renderer is expected in every case, including
        // those with a non-empty outcome.
        ASSERT_TRUE(renderer) << renderer.error().message();
        auto report = take_studio_report(*slot);
        ASSERT_TRUE(report);
        EXPECT_EQ(message_of(report->outcome), c.outcome);
        EXPECT_EQ(report->material_frames, 1000u);
        ASSERT_EQ(renderer->track_effects.size(), c.applied.size());
        for (std::size_t i = 0; i < c.applied.size(); ++i) {
            SCOPED_TRACE(i);
            const TrackEffects& chain = renderer->track_effects[i];
            // Absent must match a missing expectation in both directions: a chain that exists
            // where none is expected fails too.
            EXPECT_EQ(chain.state == TrackEffectsState::Absent, !c.applied[i]);
            if (c.applied[i]) {
                EXPECT_EQ(chain.applied, *c.applied[i]);
            }
        }
        // The output plays what could be prepared.
        const testing::Stereo out = testing::render_frames(*renderer, 64, 64);
        EXPECT_NE(out.left[10], 0.0f);
    }
}

TEST(OutputStartup, AStudioTrackThatFailsKeepsTheTracksBuiltBeforeIt) {
    auto [startup, waiting] = concurrency::make_bounded_channel<StartupMessage>(4);
    auto slot = std::make_shared<StudioReportSlot>();
    std::vector<TrackSource> sources = noise_sources(1, 500, 48000);
    // A rate of 0 makes the middle source unreadable. The valid third source shows that building
    // stops there: one track remains, and the reported length is 500 frames, not 900.
    sources.emplace_back(testing::stereo_noise(900, 0, 1));
    sources.emplace_back(testing::stereo_noise(900, 48000, 2));
    auto renderer = prepare_studio_output(startup, StudioRequest{std::move(sources), 0, {}, {}, {}, 48000, slot});
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->tracks.size(), 1u);
    auto report = take_studio_report(*slot);
    ASSERT_TRUE(report);
    EXPECT_EQ(message_of(report->outcome), "unsupported sample rate: 0");
    EXPECT_EQ(report->material_frames, 500u);
}

}  // namespace
}  // namespace playback
