// The whole road: commands into the controller, the audition's renderer on
// the null host's stream thread, and what the device received.
#include "engine/playback/playback_controller.hpp"

#include "playback/playback_rig.hpp"
#include "resample/playback_preparation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace engine {
namespace {

using namespace std::chrono_literals;
using Command = PlaybackCommand;
using testing::PlaybackRig;
using testing::preview;
using testing::shared;
using testing::stereo_render;

// Runs before a command are counted in this unit where a test needs the exact capture frame at
// which the command takes effect: after 2 * kBlock frames the next command shows from frame 1024.
constexpr std::uint64_t kBlock = 512;

// Frames [from, to) of the capture, interleaved stereo.
std::vector<float> captured_frames(const PlaybackRig& rig, std::uint64_t from, std::uint64_t to) {
    // `from` must lie inside the capture, because only the end is clamped to what was recorded. A
    // short capture is reported by an EXPECT, since an ASSERT cannot be used in a function that
    // returns a value, and the caller then compares a shorter vector.
    const std::vector<float> all = testing::captured_floats(rig.host->null);
    EXPECT_GE(all.size(), 2 * to);
    return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(2 * from),
                              all.begin() + static_cast<std::ptrdiff_t>(2 * std::min<std::uint64_t>(to, all.size() / 2)));
}

// `pcm`'s frames [from, from + frames) as interleaved stereo.
std::vector<float> frames_of(const pcm::AudioBuffer& pcm, std::uint64_t from, std::uint64_t frames) {
    // Nothing is clamped here: the buffer must be stereo and hold at least from + frames frames.
    return std::vector<float>(pcm.samples.begin() + static_cast<std::ptrdiff_t>(2 * from),
                              pcm.samples.begin() + static_cast<std::ptrdiff_t>(2 * (from + frames)));
}

TEST(PlaybackEndToEnd, ResumePlaysTheCorrectedRenderBitForBit) {
    PlaybackRig rig;
    auto corrected = shared(stereo_render(144000, 48000, 330.0));
    rig.load(corrected);
    ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));  // paused: silence
    rig.send({Command::Resume{}});
    // The paused blocks do not advance the preview, so its first frame lands at capture frame 1024
    // and its last at 145023. The extra two blocks run past the end and must be silent.
    ASSERT_TRUE(rig.host->null.run_frames(144000 + 2 * kBlock));
    const std::vector<float> before = captured_frames(rig, 0, 2 * kBlock);
    EXPECT_TRUE(std::ranges::all_of(before, [](float x) { return x == 0.0f; }));
    // Exact equality holds because the preview already has the device's rate, and it also rules
    // out any fade-in on resume.
    EXPECT_EQ(captured_frames(rig, 2 * kBlock, 2 * kBlock + 144000), corrected->samples);
    const std::vector<float> after = captured_frames(rig, 2 * kBlock + 144000, 4 * kBlock + 144000);
    EXPECT_TRUE(std::ranges::all_of(after, [](float x) { return x == 0.0f; }));
}

TEST(PlaybackEndToEnd, PreviewAtAnotherRateIsConvertedForTheDevice) {
    PlaybackRig rig;  // offers 48000 Hz only
    auto corrected = shared(stereo_render(44100, 44100, 330.0));
    rig.load(corrected);
    EXPECT_EQ(rig.state.audition->device_rate, 48000u);
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(48000));
    // The expected samples come from the same preparation function, so this checks that the
    // audition plays that conversion frame for frame, not how good the conversion is.
    auto planes = resample::prepare_stream_playback(*corrected, 48000);
    ASSERT_TRUE(planes);
    const std::vector<float> captured = captured_frames(rig, 0, 48000);
    // The bound on the plane size covers a converted length that falls short of 48000 frames; past
    // its end there is nothing to compare.
    for (std::size_t i = 0; i < 48000 && i < planes->left.size(); ++i) {
        ASSERT_EQ(captured[2 * i], planes->left[i]) << "frame " << i;
        ASSERT_EQ(captured[2 * i + 1], planes->right[i]) << "frame " << i;
    }
}

TEST(PlaybackEndToEnd, SignedSixteenBitDeviceGetsTruncatedSamples) {
    PlaybackRig rig(testing::device_at(48000, audio_device::OutputSampleFormat::I16));
    auto corrected = shared(stereo_render(9600, 48000, 330.0));
    rig.load(corrected);
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(9600));
    const auto bytes = rig.host->null.captured();
    // The capture holds raw bytes in the device's format, two per sample here, so the size must be
    // asserted before the loop copies from it.
    ASSERT_GE(bytes.size(), 9600u * 2 * sizeof(std::int16_t));
    for (std::size_t i = 0; i < 9600 * 2; ++i) {
        std::int16_t got = 0;
        std::memcpy(&got, bytes.data() + i * sizeof(got), sizeof(got));
        // Scaling by 32768 maps 1.0 to 32768, one more than 16 bits can hold, hence the upper
        // clamp of 32767. Truncation differs from rounding: 0.35 becomes 11468.8 and must arrive
        // as 11468, not 11469.
        const float scaled = std::clamp(corrected->samples[i] * 32768.0f, -32768.0f, 32767.0f);
        ASSERT_EQ(got, static_cast<std::int16_t>(std::trunc(scaled))) << "sample " << i;
    }
}

TEST(PlaybackEndToEnd, ListeningToTheOriginalGlidesOverToIt) {
    PlaybackRig rig;
    // The two renders differ in pitch, so a capture that still followed the corrected one would
    // miss the tolerance.
    auto original = shared(stereo_render(48000, 48000, 97.0));
    auto corrected = shared(stereo_render(48000, 48000, 330.0));
    rig.send(Command::LoadPreview{1, preview(original), preview(corrected)});
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(4 * kBlock));
    rig.send({Command::SetListenOriginal{true}});
    ASSERT_TRUE(rig.host->null.run_frames(20000));
    const std::uint64_t switched = 4 * kBlock;
    // 9600 frames at 48000 Hz are more than thirteen times the 15 ms of the glide, so what is left
    // of the corrected render is far below the tolerance.
    const std::uint64_t settled = switched + 9600;  // 200 ms
    const std::vector<float> captured = captured_frames(rig, settled, switched + 20000);
    // The switch keeps the position, so capture frame n is compared with frame n of the original.
    const std::vector<float> expected = frames_of(*original, settled, switched + 20000 - settled);
    bool exact = true;
    for (std::size_t i = 0; i < captured.size(); ++i) {
        // Tolerance: the 15 ms gain glide approaches its target without reaching it.
        ASSERT_NEAR(captured[i], expected[i], 1e-4) << "sample " << i;
        exact = exact && captured[i] == expected[i];
    }
    // At least one sample must differ from the original. A hard switch would match it exactly and
    // fail here, which is how the test tells a glide from a jump.
    EXPECT_FALSE(exact);
}

TEST(PlaybackEndToEnd, ReplacementWhilePlayingCrossfadesOver384Frames) {
    PlaybackRig rig;
    auto old_render = shared(stereo_render(96000, 48000, 330.0));
    // The start phase of 1.0 and the other pitch keep the two renders apart, so the blend can be
    // told from either of them.
    auto new_render = shared(stereo_render(96000, 48000, 550.0, 1.0));
    rig.load(old_render);
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(8 * kBlock));
    // The revision must be newer than the loaded one, which is 1 by default in load(); an older
    // one is ignored, as the next test shows.
    rig.send({Command::ReplacePreview{2, preview(new_render)}});
    ASSERT_TRUE(rig.host->null.run_frames(4 * kBlock));
    const std::uint64_t at = 8 * kBlock;
    const std::vector<float> captured = captured_frames(rig, at, at + 4 * kBlock);
    // k counts from 1 because the first frame after the swap already carries 1/384 of the new
    // render. At k = 96 the mix is a quarter new and three quarters old, and at k = 384 the old
    // render has no weight left.
    for (std::uint64_t k = 1; k <= 4 * kBlock; ++k) {
        // Replacing does not move the playhead: the new render enters at frame 4096, where the old
        // one had got to.
        const std::uint64_t frame = at + k - 1;
        for (std::uint64_t c = 0; c < 2; ++c) {
            const float fresh = new_render->samples[2 * frame + c];
            if (k <= 384) {
                const float t = static_cast<float>(k) / 384.0f;
                const float expected = fresh * t + old_render->samples[2 * frame + c] * (1.0f - t);
                // Tolerance: one rounding of the blend.
                ASSERT_NEAR(captured[2 * (k - 1) + c], expected, 1e-7f) << "k " << k;
            } else {
                ASSERT_EQ(captured[2 * (k - 1) + c], fresh) << "k " << k;
            }
        }
    }
}

TEST(PlaybackEndToEnd, SupersededReplacementLeavesTheOldAudioPlaying) {
    PlaybackRig rig;
    auto old_render = shared(stereo_render(48000, 48000, 330.0));
    rig.load(old_render, 5);
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));
    // Revision 4 is older than the loaded 5, so the command must change nothing, and the capture
    // is compared with the old render across the moment it was sent.
    rig.send({Command::ReplacePreview{4, preview(shared(stereo_render(48000, 48000, 550.0)))}});
    ASSERT_TRUE(rig.host->null.run_frames(4 * kBlock));
    EXPECT_EQ(captured_frames(rig, 0, 6 * kBlock), frames_of(*old_render, 0, 6 * kBlock));
}

TEST(PlaybackEndToEnd, SeekLandsOnItsFrameFromEitherRate) {
    struct Case {
        const char* name;
        std::uint32_t preview_rate;
    };
    // Both cases seek to device frame 96000. For the 44100 Hz preview that is its own frame 88200,
    // so a seek that mixed up the two rates would land elsewhere.
    for (const Case c : {Case{"48000 Hz preview", 48000}, Case{"44100 Hz preview", 44100}}) {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        auto corrected = shared(stereo_render(3 * c.preview_rate, c.preview_rate, 330.0));
        rig.load(corrected);
        rig.send({Command::Resume{}});
        ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));
        rig.send({Command::Seek{2.0}});
        ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));
        // The count is in device frames and jumps with the seek: 2.0 s gives 96000, and the 1024
        // frames run since make it 97024. The 1024 played before the seek are not added.
        EXPECT_EQ(rig.output().frames_played, 96000u + 2 * kBlock);
        auto planes = resample::prepare_stream_playback(*corrected, 48000);
        ASSERT_TRUE(planes);
        // The capture records what the device received and is not rewound by a seek, so the sought
        // audio starts at capture frame 1024. It must match from its first frame, with no fade.
        const std::vector<float> captured = captured_frames(rig, 2 * kBlock, 4 * kBlock);
        for (std::uint64_t i = 0; i < 2 * kBlock; ++i) {
            ASSERT_EQ(captured[2 * i], planes->left[96000 + i]) << "frame " << i;
            ASSERT_EQ(captured[2 * i + 1], planes->right[96000 + i]) << "frame " << i;
        }
    }
}

double smoothstep(double x) {
    // Clamping first makes the curve 0 before the fade and 1 after it; in between, 0.25 gives
    // 0.15625 and 0.5 gives 0.5.
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}

TEST(PlaybackEndToEnd, LoopRepeatsItsFramesWithSmoothFades) {
    PlaybackRig rig;
    auto corrected = shared(stereo_render(144000, 48000, 330.0));
    rig.load(corrected);
    rig.send({Command::SetLoop{true, PlaybackRegion{1.0, 2.0}}});
    // Seeking to the loop's start makes capture frame 0 the loop's first frame, which the modulo
    // below relies on.
    rig.send({Command::Seek{1.0}});
    rig.send({Command::Resume{}});
    // Two whole passes of 48000 frames and 2048 frames of a third, so the wrap is crossed twice.
    const std::uint64_t played = 2 * 48000 + 4 * kBlock;
    ASSERT_TRUE(rig.host->null.run_frames(played));
    const std::vector<float> captured = captured_frames(rig, 0, played);
    constexpr double kFade = 192.0;  // 4 ms at 48000 Hz
    for (std::uint64_t j = 0; j < played; ++j) {
        const std::uint64_t frame = 48000 + j % 48000;
        const double position = static_cast<double>(frame);
        // Both ends reach exactly 0: the first frame, 48000, gives 0 / 192, and the last, 95999,
        // gives (96000 - 95999 - 1) / 192. Frames 48192 to 95807 are at full level and are
        // compared exactly.
        const double fade =
            std::min(smoothstep((position - 48000.0) / kFade), smoothstep((96000.0 - position - 1.0) / kFade));
        for (std::uint64_t c = 0; c < 2; ++c) {
            const float source = corrected->samples[2 * frame + c];
            if (fade == 1.0) {
                ASSERT_EQ(captured[2 * j + c], source) << "frame " << j;
            } else {
                // Tolerance: the fade factor is applied in 32-bit float.
                ASSERT_NEAR(captured[2 * j + c], fade * source, 1e-6) << "frame " << j;
            }
        }
    }
}

// What the stream thread does while the controller works: no allocation,
// free, lock or wait inside any callback.
TEST(PlaybackEndToEnd, StreamThreadNeitherAllocatesNorLocks) {
    PlaybackRig rig;
    rig.load(shared(stereo_render(96000, 48000, 330.0)));
    rig.send({Command::Resume{}});
    ASSERT_TRUE(rig.host->null.run_frames(4 * kBlock));
    // The test keeps no reference to these previews, so if the stream thread were the last to let
    // go of a replaced one, the free count would show it. The revisions rise from 2 to 5, each
    // newer than the one before.
    for (int i = 0; i < 4; ++i) {
        rig.send({Command::ReplacePreview{static_cast<std::uint64_t>(2 + i),
                                          preview(shared(stereo_render(96000, 48000, 400.0 + 50 * i)))}});
        ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));
        rig.publish();
    }
    rig.send({Command::Seek{0.5}});
    rig.send({Command::SetLoop{true, PlaybackRegion{0.25, 0.75}}});
    // From 0.5 s the loop's end is 12000 frames away, so a run of 24000 also covers the jump back
    // to 0.25 s.
    ASSERT_TRUE(rig.host->null.run_frames(24000));
    rig.send({Command::PlayReferenceTone{69.0f, 440.0f}});
    // 12000 frames are 250 ms, longer than the tone of about 170 ms, so its end is played as well.
    ASSERT_TRUE(rig.host->null.run_frames(12000));
    rig.send({Command::SetListenOriginal{true}});
    rig.send({Command::Pause{}});
    ASSERT_TRUE(rig.host->null.run_frames(2 * kBlock));
    rig.send({Command::UnloadPreview{}});
    // The zero counts below mean something only if the probed callbacks ran. The runs add up to
    // 43168 frames, a little over 84 blocks of 512.
    EXPECT_GT(rig.host->probe->callbacks.load(), 80u);
    EXPECT_EQ(rig.host->probe->allocations.load(), 0u);
    EXPECT_EQ(rig.host->probe->frees.load(), 0u);
    EXPECT_EQ(rig.host->probe->locks.load(), 0u);
}

// At the real-time pace, with the controller on its own thread: twenty
// replacements in ten seconds leave no silent frame and no click.
TEST(PlaybackEndToEnd, RealTimeReplacementsHaveNoGapAndNoClick) {
    constexpr std::uint64_t kFrames = 12 * 48000;
    std::vector<std::shared_ptr<const pcm::AudioBuffer>> renders;
    for (int i = 0; i <= 20; ++i) renders.push_back(shared(stereo_render(kFrames, 48000, 200.0 + 15.0 * i, 0.3 * i)));
    float own_step = 0.0f;
    for (const auto& render : renders) {
        // Samples are interleaved, so the previous sample of the same channel is two back.
        for (std::size_t i = 2; i < render->samples.size(); ++i) {
            own_step = std::max(own_step, std::abs(render->samples[i] - render->samples[i - 2]));
        }
    }

    // At 8 bytes a stereo frame, 12 MiB hold 1572864 frames, about 32 s, well beyond the length of
    // this run.
    auto config = testing::device_at(48000, audio_device::OutputSampleFormat::F32, std::size_t{12} << 20);
    config.pace = audio_device::NullPace::RealTime;
    auto host = std::make_shared<testing::ProbeHost>(config);
    testing::TestClock clock;
    auto [sender, receiver] = concurrency::make_bounded_channel<PlaybackCommand>(kPlaybackCommandCapacity);
    SharedPlaybackStatus status;
    std::atomic<bool> loaded{false};
    // The receiver moves into the thread, while the host, flag and status are captured by
    // reference and must outlive it; the join below ends that use.
    std::thread audio([&, r = std::move(receiver)]() mutable {
        run_playback_controller(PlaybackEnvironment{host, std::chrono::steady_clock::now, kDefaultOutputStartBudget},
                                r, loaded, status, [] {});
    });
    // Split before playing starts: the 500 ms between replacements stay 500 ms
    // in an instrumented build too, inside the renders' 12 s.
    std::vector<playback::PreviewChannels> previews;
    for (const auto& render : renders) previews.push_back(preview(render));
    ASSERT_TRUE(sender.send({Command::LoadPreview{0, previews[0], previews[0]}}));
    ASSERT_TRUE(sender.send({Command::Resume{}}));
    for (std::uint64_t i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(sender.send({Command::ReplacePreview{i, std::move(previews[i])}}));
    }
    // The last crossfade takes 384 frames, or 8 ms, so it is over before the shutdown.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(sender.send({Command::Shutdown{}}));
    audio.join();

    const std::vector<float> captured = testing::captured_floats(host->null);
    // The renders stay between 0.1 and 0.5, so leading zeros can only come from before playback
    // began, and a later zero is a gap.
    std::size_t first = 0;
    while (first < captured.size() && captured[first] == 0.0f) ++first;
    ASSERT_LT(first, captured.size());
    // Playback runs from its first sound until the shutdown, inside the 12 s
    // renders; a slow start (an instrumented build) shortens it a little.
    const std::size_t end = captured.size();
    ASSERT_GE(end - first, 2u * 8 * 48000);
    // In a crossfade the two renders' own steps are averaged by weight and cannot exceed own_step.
    // The moving weight adds at most their difference over 384, and 2 is the widest difference
    // between samples in [-1, 1].
    const float allowed = own_step + 2.0f / 384.0f;
    for (std::size_t i = first; i < end; ++i) {
        ASSERT_NE(captured[i], 0.0f) << "silent sample " << i;
        if (i >= first + 2) {
            ASSERT_LE(std::abs(captured[i] - captured[i - 2]), allowed) << "step at " << i;
        }
    }
}

}  // namespace
}  // namespace engine
