/*
 * Feeds commands to the playback controller and checks the published status, the controller's own
 * state and the device log. In the rig, send applies a command and updates the status at once,
 * run_frames lets the renderer take blocks, and publish brings the renderer's report into the
 * status. That order matters: a seek or a new render reaches the renderer at its next block, and
 * what the renderer did shows after the next publish. The clock moves by hand, so the 180 ms
 * limits can be tested to the millisecond. The last test runs the real loop on its own thread, fed
 * through a channel.
 */
#include "engine/playback/playback_controller.hpp"

#include "platform/threads.hpp"
#include "playback/playback_rig.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace engine {
namespace {

using namespace std::chrono_literals;
using Command = PlaybackCommand;
using testing::PlaybackRig;
using testing::preview;
using testing::shared;
using testing::stereo_render;

// The product is cut to whole frames, so 0.5 s at 48000 Hz gives 24000.
std::shared_ptr<const pcm::AudioBuffer> seconds_of_render(double seconds, std::uint32_t rate = 48000) {
    return shared(stereo_render(static_cast<std::uint64_t>(seconds * rate), rate, 220.0));
}

playback::PreviewChannels seconds_of_preview(double seconds, std::uint32_t rate = 48000) {
    return preview(seconds_of_render(seconds, rate));
}

TEST(PlaybackController, SeekWhilePlayingHoldsItsTargetUntilItSettles) {
    // After a seek the status shows the target while the renderer's report is more than 0.12 s
    // away from it. With 73728 frames played the report is 1.536 s, 0.464 s off, so 2.0 is shown.
    // With 92160 it is 1.92 s, close enough to be shown itself. A distance of exactly 0.12 s
    // already counts as close.
    struct Case {
        const char* name;
        std::uint64_t played_frames;  // before the seek
        double target;
        double published;  // at once
    };
    const Case cases[] = {
        {"far from the target", 73728, 2.0, 2.0},  // 1.536 s, whole blocks of 512
        {"within 0.12 s", 92160, 2.0, 1.92},
        {"exactly 0.12 s off", 0, 0.12, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        rig.load(seconds_of_render(3.0));
        rig.send({Command::Resume{}});
        if (c.played_frames > 0) {
            ASSERT_TRUE(rig.host->null.run_frames(c.played_frames));
        }
        rig.send({Command::Seek{c.target}});  // the renderer takes it at its next block
        rig.publish();
        EXPECT_DOUBLE_EQ(rig.read().position, c.published);
    }

    // No block runs after this seek, so the report stays at 1.536 s and time alone can end the
    // hold. It lasts through 179 ms and is over at 180 ms.
    PlaybackRig rig;
    rig.load(seconds_of_render(3.0));
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(73728));
    rig.send({Command::Seek{2.0}});
    rig.clock.advance(179ms);
    rig.publish();
    EXPECT_DOUBLE_EQ(rig.read().position, 2.0);
    rig.clock.advance(1ms);
    rig.publish();
    EXPECT_DOUBLE_EQ(rig.read().position, 1.536);  // 180 ms passed: the report is taken
}

// For 180 ms after a resume, a finished report is ignored unless an earlier publish has seen the
// renderer running. The first block has no such publish and must wait out the time. The second has
// one, so the end counts at once with the clock standing still.
TEST(PlaybackController, AnEndSoonAfterResumeCountsOnlyOnceRunningWasSeen) {
    {
        PlaybackRig rig;
        rig.load(seconds_of_render(0.5));
        rig.send({Command::Resume{}});
        ASSERT_TRUE(rig.host->null.run_frames(30000));  // past the end before any publish
        ASSERT_TRUE(rig.output().finished);
        rig.clock.advance(179ms);
        rig.publish();
        EXPECT_TRUE(rig.read().playing);
        rig.clock.advance(1ms);
        rig.publish();
        EXPECT_FALSE(rig.read().playing);
    }
    {
        PlaybackRig rig;
        rig.load(seconds_of_render(0.5));
        rig.send({Command::Resume{}});
        // 2048 frames are far short of the 24000 in the render, so the publish that follows finds
        // it running.
        ASSERT_TRUE(rig.host->null.run_frames(2048));
        rig.publish();  // running seen
        ASSERT_TRUE(rig.host->null.run_frames(30000));
        rig.publish();
        EXPECT_FALSE(rig.read().playing);
        EXPECT_FALSE(rig.state.playing);
    }
}

// A request past the end of a 4 s preview lands 0.02 s before the end, at 3.98. The 0.04 s preview
// gets no such margin and lands on its full length. A request inside the preview is kept as it is.
TEST(PlaybackController, PlayFromStaysInsideThePreview) {
    struct Case {
        double duration;
        double requested;
        double position;
    };
    for (const Case c : {Case{4.0, 10.0, 3.98}, Case{0.04, 10.0, 0.04}, Case{4.0, 1.25, 1.25}}) {
        SCOPED_TRACE(c.duration);
        PlaybackRig rig;
        rig.load(seconds_of_render(c.duration));
        rig.send({Command::PlayFrom{c.requested}});
        EXPECT_DOUBLE_EQ(rig.read().position, c.position);
        EXPECT_TRUE(rig.read().playing);
    }
}

// A resume with 0.025 s left starts over, from the loop start if a loop is on and from zero
// otherwise. With 0.04 s left it plays on from where it is.
TEST(PlaybackController, ResumeNearTheEndRestarts) {
    struct Case {
        const char* name;
        double at;
        bool loop;
        double resumes_at;
    };
    const Case cases[] = {
        {"at 3.975 s", 3.975, false, 0.0},
        {"at 3.975 s with a loop", 3.975, true, 1.0},
        {"at 3.96 s", 3.96, false, 3.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        rig.load(seconds_of_render(4.0));
        if (c.loop) rig.send({Command::SetLoop{true, PlaybackRegion{1.0, 2.0}}});
        rig.send({Command::Seek{c.at}});
        rig.send({Command::Resume{}});
        EXPECT_DOUBLE_EQ(rig.read().position, c.resumes_at);
        ASSERT_TRUE(rig.host->null.run_frames(512));
        // The counter is a position in the render, not the amount played since the resume: 3.96 s
        // is frame 190080, so one block later it reads 190592. Rounding guards against a product
        // that falls just below the whole frame.
        EXPECT_EQ(rig.output().frames_played, static_cast<std::uint64_t>(std::round(c.resumes_at * 48000)) + 512);
    }
}

TEST(PlaybackController, LoopRegionsFollowThePreview) {
    {
        PlaybackRig rig;
        rig.load(seconds_of_render(0.15));
        // Without a given region the loop would span the whole preview, but 0.15 s is too short
        // for one. The loop stays switched on with no region, and the renderer gets no range.
        rig.send({Command::SetLoop{true, std::nullopt}});
        EXPECT_TRUE(rig.state.loop_enabled);
        EXPECT_EQ(rig.state.loop_region, std::nullopt);
        EXPECT_EQ(rig.read().loop_region, std::nullopt);
        EXPECT_FALSE(rig.state.audition->mix.loop_range);
    }
    {
        PlaybackRig rig;
        rig.load(seconds_of_render(3.0));
        rig.send({Command::SetLoop{true, std::nullopt}});
        EXPECT_EQ(rig.read().loop_region, (PlaybackRegion{0.0, 3.0}));
        EXPECT_EQ(rig.state.audition->mix.loop_range, (pcm::FrameRange{0, 144000}));
        // Switching the loop off clears the renderer's range even though the command still names a
        // region.
        rig.send({Command::SetLoop{false, PlaybackRegion{0.0, 3.0}}});
        EXPECT_FALSE(rig.state.audition->mix.loop_range);
    }
    // The preview shrinks from 3 s to 2 s under an active loop. A region from 1.96 to 3.0 would be
    // left with 0.04 s and is dropped, while one that ends before 2.0 is untouched.
    struct Case {
        const char* name;
        PlaybackRegion loop;
        std::optional<PlaybackRegion> kept;
    };
    const Case cases[] = {
        {"trimmed to the new end", {1.0, 3.0}, PlaybackRegion{1.0, 2.0}},
        {"dropped when too little remains", {1.96, 3.0}, std::nullopt},
        {"inside the new end", {0.5, 1.5}, PlaybackRegion{0.5, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        rig.load(seconds_of_render(3.0));
        rig.send({Command::SetLoop{true, c.loop}});
        rig.send({Command::ReplacePreview{2, seconds_of_preview(2.0)}});
        EXPECT_EQ(rig.read().loop_region, c.kept);
        EXPECT_EQ(rig.state.loop_region, c.kept);
        EXPECT_DOUBLE_EQ(rig.state.duration, 2.0);
        if (c.kept) {
            // The renderer must follow the trimmed region too: 1.0 to 2.0 s becomes frames 48000
            // to 96000. The bounds used here convert exactly, so the cast loses nothing.
            const auto frames = pcm::FrameRange{static_cast<std::uint64_t>(c.kept->first * 48000),
                                                static_cast<std::uint64_t>(c.kept->second * 48000)};
            EXPECT_EQ(rig.state.audition->mix.loop_range, frames);
        } else {
            EXPECT_FALSE(rig.state.audition->mix.loop_range);
        }
    }
}

TEST(PlaybackController, ARenderReplacedWhilePausedIsFreedWithoutWaitingForPlay) {
    PlaybackRig rig;
    playback::PreviewChannels first = preview(shared(stereo_render(48000, 48000, 330.0)));
    // Weak pointers watch the channels without keeping them alive.
    const std::weak_ptr<const pcm::PagedChannel> replaced_left = first.left;
    const std::weak_ptr<const pcm::PagedChannel> replaced_right = first.right;
    // The corrected render is moved in, since a copy left in the test would keep the channels from
    // ever expiring.
    rig.send(Command::LoadPreview{1, preview(shared(stereo_render(48000, 48000, 97.0))), std::move(first)});
    rig.send({Command::ReplacePreview{2, preview(shared(stereo_render(48000, 48000, 440.0)))}});
    ASSERT_TRUE(rig.host->null.run_frames(512));  // paused: the renderer takes the new render
    EXPECT_FALSE(replaced_left.expired());        // handed back, not yet freed
    EXPECT_FALSE(replaced_right.expired());
    // The old render is released on the controller's side, in publish, and not in the audio block
    // that swapped it out.
    rig.publish();
    EXPECT_TRUE(replaced_left.expired());
    EXPECT_TRUE(replaced_right.expired());
    EXPECT_FALSE(rig.read().playing);
}

TEST(PlaybackController, AReplacedRenderHandedBackLateIsStillFreedAndAnOriginalIsNotWaitedFor) {
    PlaybackRig rig;
    playback::PreviewChannels first = preview(shared(stereo_render(48000, 48000, 330.0)));
    const std::weak_ptr<const pcm::PagedChannel> replaced = first.left;
    rig.send(Command::LoadPreview{1, preview(shared(stereo_render(48000, 48000, 97.0))), std::move(first)});
    rig.send({Command::ReplacePreview{2, preview(shared(stereo_render(48000, 48000, 440.0)))}});
    for (int pass = 0; pass < 50; ++pass) rig.publish();  // a second: the renderer ran no block
    EXPECT_FALSE(replaced.expired());
    // The counter is above zero while a replaced render is still awaited. Fifty passes without a
    // block do not make the controller give up, so the render is freed as soon as it comes back.
    EXPECT_GT(rig.state.reclaim_passes, 0u);
    ASSERT_TRUE(rig.host->null.run_frames(512));
    rig.publish();
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(rig.state.reclaim_passes, 0u);

    // The same render loaded as original and corrected: the replacement
    // leaves the original playing and nothing to wait for.
    PlaybackRig same;
    const playback::PreviewChannels both = preview(shared(stereo_render(48000, 48000, 330.0)));
    // The original slot keeps holding these channels after the replacement, so a wait for their
    // release would not end while this preview stays loaded.
    same.send(Command::LoadPreview{1, both, both});
    same.send({Command::ReplacePreview{2, preview(shared(stereo_render(48000, 48000, 440.0)))}});
    ASSERT_TRUE(same.host->null.run_frames(512));
    same.publish();
    EXPECT_EQ(same.state.reclaim_passes, 0u);
}

TEST(PlaybackController, ResumeWithoutAPreviewDoesNothing) {
    PlaybackRig rig;
    // The result tells the caller whether to go on. Commands that find nothing to play still
    // return true, and Shutdown returns false.
    EXPECT_TRUE(rig.send({Command::Resume{}}));
    EXPECT_TRUE(rig.send({Command::PlayFrom{1.0}}));
    // Nothing changed, so no repaint was asked for.
    EXPECT_EQ(rig.repaints->load(), 0);
    EXPECT_FALSE(rig.state.playing);
    EXPECT_FALSE(rig.read().playing);
    EXPECT_FALSE(rig.send({Command::Shutdown{}}));
}

TEST(PlaybackController, LoadWhilePlayingStopsTheOldStreamOnlyAfterTheNewOneRuns) {
    PlaybackRig rig;
    rig.load(seconds_of_render(3.0));
    EXPECT_TRUE(rig.preview_loaded.load());
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(4096));
    rig.load(seconds_of_render(2.0), 2);
    // The new stream starts before the old one is dropped. If the order were reversed, a failed
    // start would leave nothing playing.
    EXPECT_EQ(rig.host->log->snapshot(), (std::vector<std::string>{"start 0", "start 1", "drop 0"}));
    // Playing carries over to the new preview without another Resume.
    EXPECT_TRUE(rig.state.playing);
    EXPECT_DOUBLE_EQ(rig.state.duration, 2.0);
    ASSERT_TRUE(rig.host->null.run_frames(512));
    EXPECT_TRUE(rig.output().rendering);  // the new audition plays on
}

TEST(PlaybackController, FailedStartKeepsTheOldAuditionAtItsOwnRate) {
    PlaybackRig rig;
    rig.load(seconds_of_render(3.0));
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(4096));

    // A 1 s preview at 44100 Hz whose corrected render is empty cannot start.
    auto original = seconds_of_preview(1.0, 44100);
    auto empty = preview(shared(pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, 44100, false}));
    rig.send(Command::LoadPreview{2, original, empty});
    EXPECT_EQ(rig.read().error, "invalid input: audition tracks require nonempty PCM at a shared rate");
    EXPECT_DOUBLE_EQ(rig.state.duration, 3.0);
    // The rate must stay with the audition that is still playing, because seeks are turned into
    // frames with it.
    EXPECT_EQ(rig.state.preview_rate, 48000u);

    rig.send({Command::Seek{2.5}});
    EXPECT_DOUBLE_EQ(rig.read().position, 2.5);
    ASSERT_TRUE(rig.host->null.run_frames(1024));
    // 2.5 s at 48000 Hz is frame 120000. Had the failed load left its 44100 Hz behind, the seek
    // would have landed on frame 110250.
    EXPECT_EQ(rig.output().frames_played, 120000u + 1024u);
    // The empty render was refused before a second stream started, and the first was never
    // dropped.
    EXPECT_EQ(rig.host->log->snapshot(), (std::vector<std::string>{"start 0"}));

    // A later successful load clears the error.
    rig.load(seconds_of_render(1.0), 3);
    EXPECT_EQ(rig.read().error, std::nullopt);
}

TEST(PlaybackController, UnloadKeepsAToneThatPlaysOnItsOwnOutput) {
    PlaybackRig rig(testing::device_at(44100));
    // The tone comes first and so gets stream 0. The preview then opens stream 1, which tells the
    // two apart in the log.
    rig.send({Command::PlayReferenceTone{69.0f, 440.0f}});
    ASSERT_TRUE(rig.state.reference_tone);
    rig.load(seconds_of_render(1.0, 44100));
    ASSERT_TRUE(rig.state.audition);
    rig.send({Command::UnloadPreview{}});
    EXPECT_FALSE(rig.state.audition);
    EXPECT_FALSE(rig.preview_loaded.load());
    EXPECT_TRUE(rig.state.reference_tone);
    // The unload resets the duration but leaves the rate as it was.
    EXPECT_EQ(rig.state.preview_rate, 44100u);
    EXPECT_DOUBLE_EQ(rig.state.duration, 0.0);
    EXPECT_EQ(rig.host->log->snapshot(), (std::vector<std::string>{"start 0", "start 1", "drop 1"}));
}

TEST(PlaybackController, ALostDeviceStopsPlaybackAndTheNextPlayOpensANewStream) {
    PlaybackRig rig;
    rig.load(seconds_of_render(3.0));
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(2048));
    rig.host->null.raise_stream_error(audio_device::StreamFault::DeviceNotAvailable);
    // The device goes on taking blocks after the fault, so the position below counts both runs,
    // 4096 frames in all. The controller learns of the fault at the next publish.
    ASSERT_TRUE(rig.host->null.run_frames(2048));
    rig.publish();
    PlaybackStatus status = rig.read();
    EXPECT_EQ(status.error, "audio output device is no longer available");
    EXPECT_FALSE(status.playing);
    EXPECT_FALSE(rig.state.playing);  // the thread body now waits without a time-out
    EXPECT_DOUBLE_EQ(status.position, 4096.0 / 48000.0);
    EXPECT_EQ(status.meter_left, 0.0f);

    // The next play stops the dead stream first, then plays a new one from where it was.
    rig.send({Command::Resume{}});
    // Here the old stream is dropped before the new one starts, the opposite of loading a preview
    // over a working stream.
    EXPECT_EQ(rig.host->log->snapshot(), (std::vector<std::string>{"start 0", "drop 0", "start 1"}));
    EXPECT_TRUE(rig.read().playing);
    EXPECT_EQ(rig.read().error, std::nullopt);
    ASSERT_TRUE(rig.host->null.run_frames(1024));
    EXPECT_EQ(rig.output().frames_played, 4096u + 1024u);
    // One more publish shows that the old stream's fault does not carry over to the new one.
    rig.publish();
    EXPECT_TRUE(rig.read().playing);
}

TEST(PlaybackController, AFailedStartIsTriedAgainByTheNextPlay) {
    PlaybackRig rig;
    // The refusal is set before the load, so the first start already fails. The controller must
    // keep the audio for a later play to try again.
    rig.host->null.set_start_refusal("the sound server is gone");
    rig.load(seconds_of_render(2.0));
    EXPECT_FALSE(rig.preview_loaded.load());
    // This has to be an assertion that ends the test, because the next check reads through the
    // optional.
    ASSERT_TRUE(rig.read().error);
    EXPECT_NE(rig.read().error->find("could not start the output stream: the sound server is gone"),
              std::string::npos)
        << *rig.read().error;

    // Still failing: the play reports again and does not claim to play.
    rig.send({Command::PlayFrom{0.5}});
    EXPECT_FALSE(rig.read().playing);
    EXPECT_FALSE(rig.state.audition);

    rig.host->null.set_start_refusal(std::nullopt);
    // No new load is sent: this one command opens the stream from the kept audio and starts at 0.5
    // s, which is frame 24000.
    rig.send({Command::PlayFrom{0.5}});
    EXPECT_TRUE(rig.preview_loaded.load());
    EXPECT_EQ(rig.read().error, std::nullopt);
    EXPECT_TRUE(rig.read().playing);
    ASSERT_TRUE(rig.host->null.run_frames(512));
    EXPECT_EQ(rig.output().frames_played, 24000u + 512u);

    // An unload forgets the audio: nothing is retried after it.
    rig.send({Command::UnloadPreview{}});
    rig.send({Command::Resume{}});
    EXPECT_FALSE(rig.state.audition);
}

TEST(PlaybackController, PauseAndStopRewindAsTheLoopSays) {
    PlaybackRig rig;
    rig.load(seconds_of_render(3.0));
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(24576));
    // Pausing takes over the renderer's position by itself, without a publish: 24576 / 48000 =
    // 0.512 s.
    rig.send({Command::Pause{}});
    EXPECT_DOUBLE_EQ(rig.read().position, 0.512);
    EXPECT_FALSE(rig.read().playing);
    rig.send({Command::SetLoop{true, PlaybackRegion{1.0, 2.0}}});
    // With a loop on, Stop goes back to the loop start at 1.0 s and not to zero. The meter drops
    // to zero with it.
    rig.send({Command::Stop{}});
    EXPECT_DOUBLE_EQ(rig.read().position, 1.0);
    EXPECT_EQ(rig.read().meter_left, 0.0f);
}

// The thread body as the application runs it: commands over the channel, the
// status published while playing, and an orderly end.
TEST(PlaybackController, ThreadBodyRunsUntilShutdownOrAClosedChannel) {
    for (const bool shut_down : {true, false}) {
        SCOPED_TRACE(shut_down ? "shutdown" : "closed channel");
        auto host = std::make_shared<testing::ProbeHost>(testing::device_at(48000));
        testing::TestClock clock;
        auto [sender, receiver] = concurrency::make_bounded_channel<PlaybackCommand>(kPlaybackCommandCapacity);
        SharedPlaybackStatus status;
        std::atomic<bool> loaded{false};
        auto repaints = std::make_shared<std::atomic<int>>(0);
        // The receiver moves into the thread, while the host, clock, flag and status are borrowed
        // by reference. The join below must therefore come before they go out of scope.
        std::thread audio([&, r = std::move(receiver)]() mutable {
            (void)platform::set_current_thread_name("melvane-audio");
            run_playback_controller(testing::environment_of(host, clock), r, loaded, status,
                                    [repaints] { repaints->fetch_add(1); });
        });
        ASSERT_TRUE(sender.send({Command::LoadPreview{1, seconds_of_preview(3.0), seconds_of_preview(3.0)}}));
        ASSERT_TRUE(sender.send({Command::Resume{}}));
        // One real-time deadline covers both waits, so a stuck thread fails the test instead of
        // hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!loaded.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(loaded.load());
        double position = 0.0;
        while (position < 0.5 && std::chrono::steady_clock::now() < deadline) {
            // The test plays the part of the device. Reaching 0.5 s takes 24000 frames, or 47
            // blocks of 512, and the short sleep gives the controller time to publish between
            // blocks.
            ASSERT_TRUE(host->null.run_frames(512));
            std::this_thread::sleep_for(2ms);
            // The controller writes the status from its own thread, so the read needs the lock.
            // The guard ends with the loop body and is not held while the next block runs or the
            // thread sleeps.
            std::lock_guard guard(status.lock);
            position = status.status.position;
        }
        EXPECT_GE(position, 0.5);
        if (shut_down) {
            ASSERT_TRUE(sender.send({Command::Shutdown{}}));
        } else {
            sender.close();
        }
        // The log is read after the join, because the stream is dropped as the thread body ends.
        // Both ways out must leave the same single start and drop.
        audio.join();
        EXPECT_EQ(host->log->snapshot(), (std::vector<std::string>{"start 0", "drop 0"}));
        EXPECT_GT(repaints->load(), 1);
    }
}

}  // namespace
}  // namespace engine
