/*
 * Runs auditions, which play an original and a corrected render of each track, against a probe
 * host and a test clock instead of real audio hardware. The device runs at 48000 Hz, and callers
 * give positions at their own rate, so several tests use 44100 Hz material to make the conversion
 * visible. The tests start an audition, then seek, loop, replace audio or change gains through
 * free functions, and read the outcome from the audition value. Refused calls are also checked for
 * leaving the earlier state in place.
 */
#include "engine/playback/audition.hpp"

#include "playback/playback_fixtures.hpp"

#include <gtest/gtest.h>

#include "resample/offline_resample.hpp"

#include <limits>

namespace engine {
namespace {

using AuditionValue = engine::Audition;

using testing::preview;
using testing::shared;
using testing::stereo_render;

// Both renders get the same length and rate, so a test that alters one of them breaks just the
// rule it is after.
AuditionTrack track_of(std::uint64_t frames, std::uint32_t rate, float gain = 1.0f) {
    return AuditionTrack{"Vocal Mix", gain, false, false, preview(shared(stereo_render(frames, rate, 220.0))),
                         preview(shared(stereo_render(frames, rate, 330.0)))};
}

// GoogleTest needs this class to bear the suite's name, which hides engine::Audition in this
// namespace. Tests therefore write AuditionValue for the real type.
class Audition : public ::testing::Test {
protected:
    // Shared with the environment, so a test can push frames through the device and raise stream
    // errors while an audition holds it.
    std::shared_ptr<testing::ProbeHost> host = std::make_shared<testing::ProbeHost>(testing::device_at(48000));
    testing::TestClock clock;
    // Built from host and clock, so it has to stay declared after them: members are initialised in
    // declaration order.
    PlaybackEnvironment env = testing::environment_of(host, clock);

    // For tracks that are meant to start. EXPECT is used because the ASSERT macros return without
    // a value, which a function with a result cannot do.
    AuditionValue started(std::vector<AuditionTrack> tracks, AuditionOptions options = {}) {
        auto audition = start_audition(env, std::move(tracks), std::move(options));
        EXPECT_TRUE(audition) << audition.error().message();
        return std::move(*audition);
    }
};

TEST_F(Audition, StartRefusesBadTracks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<AuditionTrack> tracks;
        std::size_t live_track;
        std::optional<std::string> error;  // none: starts
    };
    const std::string count_text = "invalid input: audition requires 1 to 64 tracks and a valid live track index";
    const std::string gain_text = "invalid input: preview gain must be in 0..=4";
    const std::string pcm_text = "invalid input: audition tracks require nonempty PCM at a shared rate";
    auto other_rate = track_of(64, 48000);
    // Only the corrected render changes rate, so the two renders of a single track must already
    // agree.
    other_rate.corrected_pcm = preview(shared(stereo_render(64, 44100, 330.0)));
    auto empty = track_of(64, 48000);
    empty.corrected_pcm = preview(shared(pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, 48000, false}));
    auto right_alone = track_of(64, 48000);
    right_alone.corrected_pcm.left = nullptr;
    auto unheard = track_of(64, 48000);
    // The corrected render has finite samples, yet the start is refused: both renders are checked,
    // not just the one to be heard.
    unheard.original_pcm = preview(shared(pcm::AudioBuffer{pcm::ChannelLayout::mono(), {0.1f, std::nanf("")}, 48000}));
    auto uneven = track_of(64, 48000);
    uneven.corrected_pcm.right = preview(shared(stereo_render(63, 48000, 330.0))).right;
    auto mono = track_of(64, 48000);
    // A left channel alone counts as mono and starts, while right_alone, the reverse, is refused.
    mono.corrected_pcm.right = nullptr;
    std::vector<Case> cases;
    cases.push_back({"no tracks", {}, 0, count_text});
    cases.push_back({"65 tracks", std::vector<AuditionTrack>(65, track_of(64, 48000)), 0, count_text});
    // 64 tracks are the most allowed, and 63 is then the last valid live index. An index equal to
    // the track count is refused.
    cases.push_back({"64 tracks", std::vector<AuditionTrack>(64, track_of(64, 48000)), 63, std::nullopt});
    cases.push_back({"live index at the count", {track_of(64, 48000), track_of(64, 48000)}, 2, count_text});
    // The upper gain limit is inclusive. 4.0001 is still distinct from 4 as a float, so the next
    // row really lies above it.
    cases.push_back({"gain 4", {track_of(64, 48000, 4.0f)}, 0, std::nullopt});
    cases.push_back({"gain 4.0001", {track_of(64, 48000, 4.0001f)}, 0, gain_text});
    cases.push_back({"gain NaN", {track_of(64, 48000, nan)}, 0, gain_text});
    cases.push_back({"another rate", {other_rate}, 0, pcm_text});
    cases.push_back({"empty corrected", {empty}, 0, pcm_text});
    cases.push_back({"a NaN in the original", {unheard}, 0, "PCM contains a nonfinite sample"});
    const std::string shape_text = "invalid input: preview channels must be mono buffers of one rate and length";
    cases.push_back({"a right channel alone", {right_alone}, 0, pcm_text});
    cases.push_back({"channels of two lengths", {uneven}, 0, shape_text});
    cases.push_back({"a mono corrected preview", {mono}, 0, std::nullopt});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto audition = start_audition(env, std::move(c.tracks), AuditionOptions{std::nullopt, c.live_track, 0, true});
        if (c.error) {
            ASSERT_FALSE(audition);
            EXPECT_EQ(audition.error().message(), *c.error);
        } else {
            ASSERT_TRUE(audition) << audition.error().message();
        }
    }
}

TEST_F(Audition, DeviceClockConversion) {
    struct Case {
        std::uint32_t source_rate;
        std::uint64_t frames;
        std::uint32_t device_rate;
        std::optional<std::uint64_t> expected;  // none: not representable
    };
    // The result is frames * device rate / source rate, rounded to nearest: 88200 * 48000 / 44100
    // is 96000, and 1 * 2 / 3 becomes 1. Doubling 2^63 gives 2^64, which does not fit. Doubling
    // 2^62 does fit, although 2^62 * 96000 overflows 64 bits on the way, so the product needs a
    // wider type.
    const Case cases[] = {
        {44100, 44100, 48000, 48000},
        {3, 1, 2, 1},  // 0.67 rounds up
        {48000, 88200, 48000, 88200},
        {44100, 88200, 48000, 96000},
        {48000, std::uint64_t{1} << 63, 96000, std::nullopt},
        {48000, std::uint64_t{1} << 62, 96000, std::uint64_t{1} << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        auto converted = to_device_clock(c.source_rate, c.frames, c.device_rate);
        if (c.expected) {
            ASSERT_TRUE(converted);
            EXPECT_EQ(*converted, *c.expected);
        } else {
            ASSERT_FALSE(converted);
            EXPECT_EQ(converted.error().message(),
                      "invalid input: playback timeline cannot be represented on the device clock");
        }
    }
}

TEST_F(Audition, SeeksAndLoopsStayInsideThePlayableRegion) {
    // 44100 Hz preview on a 48000 Hz device: 4410 preview frames are 4800 device frames.
    AuditionValue audition = started({track_of(4410, 44100)});
    // The frame counts below hold only for a 48000 Hz stream, so the test stops here if the device
    // opened otherwise.
    ASSERT_EQ(audio_device::OutputSampleFormat::F32, audition.output.stream.sample_format);
    ASSERT_EQ(audition.device_rate, 48000u);
    EXPECT_EQ(audition_playable_frames(audition), 4800u);

    EXPECT_TRUE(seek_audition(audition, 4410, 44100));  // exactly the playable length
    // 4411 frames convert to about 4801.1, rounded to 4801, one past the 4800 playable frames.
    auto outside = seek_audition(audition, 4411, 44100);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "invalid input: audition seek is outside the playable region");

    // Start and end are equal, so the loop would hold no frames. As no loop was set before, none
    // is set afterwards.
    auto empty_loop = set_audition_loop(audition, std::pair<std::uint64_t, std::uint64_t>{100, 100}, 44100);
    ASSERT_FALSE(empty_loop);
    EXPECT_EQ(empty_loop.error().message(), "invalid input: invalid audition loop region");
    EXPECT_FALSE(audition.mix.loop_range);
    // The end is exclusive and may equal the playable length. The range is kept on the device
    // clock, so 4410 is stored as 4800.
    ASSERT_TRUE(set_audition_loop(audition, std::pair<std::uint64_t, std::uint64_t>{0, 4410}, 44100));
    EXPECT_EQ(audition.mix.loop_range, (pcm::FrameRange{0, 4800}));
    auto past = set_audition_loop(audition, std::pair<std::uint64_t, std::uint64_t>{0, 4411}, 44100);
    ASSERT_FALSE(past);
    EXPECT_EQ(audition.mix.loop_range, (pcm::FrameRange{0, 4800}));  // a rejected loop keeps the previous one
    ASSERT_TRUE(set_audition_loop(audition, std::nullopt, 44100));
    EXPECT_FALSE(audition.mix.loop_range);
}

TEST_F(Audition, ReplacementsFollowTheirRules) {
    AuditionValue audition = started({track_of(9600, 48000)}, AuditionOptions{std::nullopt, 0, 5, true});
    // A copy of the channels in use at the start, to tell later whether a replacement took their
    // place.
    const auto first = audition.corrected_buffers[0];
    struct Case {
        const char* name;
        playback::PreviewChannels pcm;
        std::uint64_t revision;
        std::optional<std::string> error;
    };
    // The audition starts at revision 5, so 4 is out of date, while the other rows offer 6 and
    // fail on the audio alone.
    const Case refusals[] = {
        {"lower revision", preview(shared(stereo_render(9600, 48000, 500.0))), 4,
         "invalid input: preview revision has been superseded"},
        {"rate 7999", preview(shared(stereo_render(800, 7999, 500.0))), 6,
         "invalid input: invalid replacement preview PCM"},
        {"rate 192001", preview(shared(stereo_render(800, 192001, 500.0))), 6,
         "invalid input: invalid replacement preview PCM"},
        {"empty", preview(shared(pcm::AudioBuffer{pcm::ChannelLayout::stereo(), {}, 48000, false})), 6,
         "invalid input: invalid replacement preview PCM"},
        {"non-finite", preview(shared(pcm::AudioBuffer{pcm::ChannelLayout::mono(), {0.1f, std::nanf("")}, 48000, false})),
         6, "PCM contains a nonfinite sample"},
        {"a right channel alone", {nullptr, preview(shared(stereo_render(9600, 48000, 500.0))).right}, 6,
         "invalid input: invalid replacement preview PCM"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        auto replaced = replace_audition_preview(audition, c.pcm, c.revision);
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().message(), *c.error);
        EXPECT_EQ(audition.corrected_buffers[0], first);  // the old audio still plays
        EXPECT_EQ(audition.revision, 5u);
    }

    // The same revision.
    ASSERT_TRUE(replace_audition_preview(audition, preview(shared(stereo_render(9600, 48000, 500.0))), 5));
    EXPECT_NE(audition.corrected_buffers[0], first);

    // 44100 Hz into the 48000 Hz stream is converted before the hand-over.
    // Each channel is converted alone, to what the interleaved render gave.
    auto at_44100 = shared(stereo_render(4410, 44100, 500.0));
    // Revision 7 follows 5 directly: revisions must not go back, but they may skip numbers.
    ASSERT_TRUE(replace_audition_preview(audition, preview(at_44100), 7));
    const playback::PreviewChannels& converted = audition.corrected_buffers[0];
    EXPECT_EQ(converted.sample_rate(), 48000u);
    EXPECT_EQ(audition.revision, 7u);
    EXPECT_EQ(audition.track_lengths[0].second, converted.frame_count());
    // 4410 frames at 44100 Hz last as long as 4800 at 48000 Hz. The tolerance leaves the converter
    // two frames either way.
    EXPECT_NEAR(static_cast<double>(audition.track_lengths[0].second), 4800.0, 2.0);
    const auto today = resample::convert_sample_rate(*at_44100, 48000);
    ASSERT_TRUE(today);
    ASSERT_TRUE(converted.split());
    // Compared for exact equality, so converting a channel alone must give the same samples as
    // converting the stereo buffer and splitting it afterwards.
    EXPECT_EQ(*preview(shared(*today)).left, *converted.left);
    EXPECT_EQ(*preview(shared(*today)).right, *converted.right);
}

TEST_F(Audition, ShorterReplacementDropsALoopEndingPastIt) {
    auto track = track_of(9600, 48000);
    // The playable length follows the longer render. With the original cut to 4800 frames, the
    // corrected one decides it, and replacing that one can shorten the region.
    track.original_pcm = preview(shared(stereo_render(4800, 48000, 220.0)));
    AuditionValue audition = started({track});
    ASSERT_TRUE(set_audition_loop(audition, std::pair<std::uint64_t, std::uint64_t>{1000, 9600}, 48000));
    // The region shrinks from 9600 to 6000 frames, so a loop ending at 9600 no longer fits. It is
    // dropped, not trimmed to the new end.
    ASSERT_TRUE(replace_audition_preview(audition, preview(shared(stereo_render(6000, 48000, 500.0))), 1));
    EXPECT_EQ(audition_playable_frames(audition), 6000u);
    EXPECT_FALSE(audition.mix.loop_range);

    ASSERT_TRUE(set_audition_loop(audition, std::pair<std::uint64_t, std::uint64_t>{1000, 4000}, 48000));
    ASSERT_TRUE(replace_audition_preview(audition, preview(shared(stereo_render(5000, 48000, 500.0))), 2));
    EXPECT_EQ(audition.mix.loop_range, (pcm::FrameRange{1000, 4000}));  // still inside
}

TEST_F(Audition, SoloAndMuteGiveThePairGains) {
    struct Case {
        const char* name;
        std::vector<AuditionTrackEntry> entries;
        std::vector<float> gains;
    };
    // Entries hold gain, mute and solo in that order. One soloed track silences those that are not
    // soloed, and mute wins over solo: muting the soloed track leaves both silent, because its
    // solo still holds the other one back.
    const Case cases[] = {
        {"plain", {{1.0f, false, false}, {0.5f, false, false}}, {1.0f, 0.5f}},
        {"solo the first", {{1.0f, false, true}, {0.5f, false, false}}, {1.0f, 0.0f}},
        {"mute the soloed", {{1.0f, true, true}, {0.5f, false, false}}, {0.0f, 0.0f}},
        {"mute the other", {{1.0f, false, false}, {0.5f, true, false}}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audition_audible_gains(c.entries), c.gains);
    }
}

TEST_F(Audition, PlayerGainsFollowTheAudibleRender) {
    auto soloed = track_of(64, 48000, 0.5f);
    soloed.solo = true;
    AuditionValue audition = started({track_of(64, 48000), soloed}, AuditionOptions{std::nullopt, 1, 0, true});
    // Each track has two gains, for the original and then the corrected render, and only the
    // audible one is nonzero. The solo on the second track silences the first, so its 0.5 stands
    // alone at index 3 and moves to index 2 when the original is chosen.
    EXPECT_EQ(audition.mix.track_gains, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f}));
    set_audition_corrected(audition, false);
    EXPECT_EQ(audition.mix.track_gains, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f}));
}

TEST_F(Audition, PollShowsALostDeviceWhilePlaybackGoesOn) {
    AuditionValue audition = started({track_of(48000, 48000)});
    resume_audition(audition);
    // The probe device renders only when told to, so the played frames and the meter move here and
    // not with real time.
    ASSERT_TRUE(host->null.run_frames(2048));
    AuditionStatus status = poll_audition(audition);
    EXPECT_TRUE(status.rendering);
    EXPECT_EQ(status.error, std::nullopt);
    EXPECT_GT(status.meter_left, 0.0f);
    const std::uint64_t before = status.frames_played;

    // The fault is reported by the next poll but does not stop rendering: frames_played still
    // grows afterwards.
    host->null.raise_stream_error(audio_device::StreamFault::DeviceNotAvailable);
    ASSERT_TRUE(host->null.run_frames(2048));
    status = poll_audition(audition);
    EXPECT_EQ(status.error, "audio output device is no longer available");
    EXPECT_TRUE(status.rendering);
    EXPECT_GT(status.frames_played, before);
    // Takes the audition over by move, so it must not be used after this call.
    stop_audition(std::move(audition));
}

}  // namespace
}  // namespace engine
