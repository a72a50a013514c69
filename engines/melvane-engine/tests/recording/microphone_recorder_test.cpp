// The microphone recorder over the scripted capture back end.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

#include "recording/recorder_fixture.hpp"

namespace engine {
namespace {

using namespace recording_test;

// Feeds 300 interleaved stereo frames, one of them with a NaN, plus one leftover sample, then
// follows the take from the live status through the stop to the decoded file. A written frame is
// the sum of its finite channels over 2, so an ordinary one is (0.5 - 0.25) / 2 = 0.125.
TEST_F(Recorder, AStereoTakeIsWrittenAsTheMeanOfItsChannels) {
    take_ = dir_ / "take.wav";
    ASSERT_TRUE(start());
    const RecorderStatus started = read_recording_status(recorder_);
    EXPECT_TRUE(started.active);
    EXPECT_EQ(started.sample_rate, 48000u);
    EXPECT_TRUE(is_microphone_recording(recorder_));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples;
    for (int i = 0; i < 300; ++i) {
        samples.push_back(0.5f);
        // Frame 7 loses its right channel. Only the left 0.5 counts, but the divisor stays 2,
        // which gives 0.25; dividing by the number of finite channels would give 0.5.
        samples.push_back(i == 7 ? nan : -0.25f);
    }
    // This sample has no partner, so the take must stay at 300 frames and 0.9 must reach neither
    // the peak nor the file.
    samples.push_back(0.9f);  // a partial frame
    record(samples, 300);
    // The peak is taken after mixing to mono: 0.25 comes from frame 7, while the other frames
    // reach 0.125. A peak over the raw channels would read 0.5.
    EXPECT_FLOAT_EQ(read_recording_status(recorder_).peak, 0.25f);

    auto outcome = stop_microphone_recording(recorder_);
    ASSERT_TRUE(outcome) << outcome.error().message();
    // The outcome has two layers. The outer one tells whether the stop failed, the inner one holds
    // a path only when a take was written.
    ASSERT_EQ(*outcome, take_);
    const RecorderStatus stopped = read_recording_status(recorder_);
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(stopped.peak, 0.0f);
    EXPECT_FALSE(stopped.message);

    auto written = read_take(take_);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->layout, pcm::ChannelLayout::mono());
    EXPECT_EQ(written->sample_rate, 48000u);
    ASSERT_EQ(written->samples.size(), 300u);
    EXPECT_FLOAT_EQ(written->samples[0], 0.125f);
    EXPECT_FLOAT_EQ(written->samples[7], 0.25f) << "the NaN is left out, the sum still divided by 2";
}

// The take is a 32-bit float WAV with the extensible format header, the
// bytes an exported float file has: its peers read its format and length,
// and its samples come back as recorded.
TEST_F(Recorder, ATakeIsAnExtensibleFloatWavThatReadsBackEqual) {
    // The skip comes before anything is recorded, so without the two peers the header and
    // read-back checks are left out as well.
    if (std::system("command -v sndfile-info >/dev/null && command -v soxi >/dev/null") != 0) {
        GTEST_SKIP() << "sndfile-info or soxi missing";
    }
    take_ = dir_ / "take.wav";
    ASSERT_TRUE(start());
    std::vector<float> samples;
    for (int i = 0; i < 2400; ++i) {
        const float v = 0.5f * std::sin(0.05f * static_cast<float>(i));
        // Both channels carry the same value, so the mean (v + v) / 2 is exactly v and the
        // read-back can be compared without a tolerance.
        samples.push_back(v);
        samples.push_back(v);
    }
    record(samples, 2400);
    auto outcome = stop_microphone_recording(recorder_);
    ASSERT_TRUE(outcome) << outcome.error().message();

    std::ifstream file(take_, std::ios::binary);
    std::vector<unsigned char> head(40);
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(head.data()), 40));
    // WAV fields are little-endian, so the low byte comes first. The chunk size of 40 is made of
    // 16 basic format bytes, 2 for the extension size and 22 for the extension itself.
    EXPECT_EQ(head[16] | head[17] << 8, 40) << "fmt chunk size";
    EXPECT_EQ(head[20] | head[21] << 8, 0xFFFE) << "extensible format tag";
    EXPECT_EQ(head[36] | head[37] << 8, 22) << "extension size";

    const struct Peer {
        const char* name;
        std::string command;
        std::vector<std::string> expected;  // lines the peer prints for this file
    } peers[] = {
        {"sndfile-info", "sndfile-info " + take_.string(),
         {"Format        : 0xFFFE => WAVE_FORMAT_EXTENSIBLE", "format : IEEE float", "Frames      : 2400"}},
        {"soxi", "soxi " + take_.string(), {"32-bit Floating Point PCM", "= 2400 samples"}},
    };
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.name);
        const fs::path report = dir_ / "peer.txt";
        // Both output streams go into one report, which each peer overwrites. The peer must also
        // exit with 0, so a file it rejects fails here before its text is searched.
        ASSERT_EQ(std::system((peer.command + " >" + report.string() + " 2>&1").c_str()), 0);
        std::ifstream in(report);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& line : peer.expected) EXPECT_NE(text.find(line), std::string::npos) << text;
    }

    const auto written = read_take(take_);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->samples.size(), 2400u);
    // Index 2 * i is the left channel of frame i in the interleaved input.
    for (std::size_t i = 0; i < 2400; ++i) ASSERT_EQ(written->samples[i], samples[2 * i]) << "frame " << i;
}

// A take of 255 frames is too short to keep: the stop succeeds, but with no path and no file.
// Stopping again gives the same empty success, and end_microphone_recording then has no outcome to
// hand over.
TEST_F(Recorder, ShortTakesAndRepeatedStops) {
    take_ = dir_ / "short.wav";
    ASSERT_TRUE(start());
    record(std::vector<float>(2 * 255, 0.1f), 255);
    auto outcome = stop_microphone_recording(recorder_);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome) << "255 frames are no take";
    EXPECT_FALSE(fs::exists(take_));
    auto again = stop_microphone_recording(recorder_);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    EXPECT_FALSE(end_microphone_recording(recorder_));
}

// A start is refused for consent that discloses nothing, for consent to system audio alone, and
// while a recording is running. A refusal must not change whether the recorder is active.
TEST_F(Recorder, RefusedStarts) {
    take_ = dir_ / "refused.wav";
    struct Case {
        const char* name;
        std::uint8_t disclosed;
        const char* text;
    };
    const Case cases[] = {
        {"no consent", 0, "invalid input: invalid input: capture consent must disclose at least one track"},
        {"consent for system audio only", capture::kSystemSourceBit,
         "invalid input: explicit user authorization is required for microphone audio capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture::CaptureConsent consent = microphone_consent();
        // Only the disclosed bits of an otherwise valid consent are replaced, so the refusal can
        // come from nothing else.
        consent.disclosed = c.disclosed;
        auto started = start_microphone_recording(recorder_, take_, {}, consent, backend_);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message(), c.text);
        EXPECT_FALSE(is_microphone_recording(recorder_));
    }

    ASSERT_TRUE(start());
    record(std::vector<float>(2 * 10, 0.1f), 10);
    auto second = start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "invalid input: microphone recording is already active");
    EXPECT_TRUE(is_microphone_recording(recorder_)) << "the running recording is untouched";
    // The wait is for 20 frames because it counts the whole take: 10 from before the refused start
    // and 10 from this packet. This shows that the first recording still takes in audio.
    record(std::vector<float>(2 * 10, 0.1f), 20);
}

// A device error sent in place of a packet ends the recording without a stop call. The outcome
// carries the text behind an "invalid input: " prefix, the status carries it bare, and no file is
// left.
TEST_F(Recorder, AFaultEndsTheRecordingWithItsText) {
    take_ = dir_ / "fault.wav";
    int repaints = 0;
    ASSERT_TRUE(start([&] { ++repaints; }));
    microphone().push(capture::PlatformAudioError::decode("the device broke"));
    std::optional<RecordingOutcome> outcome;
    // The predicate stores what it polled, so the outcome found by the successful call is still at
    // hand for the checks below.
    ASSERT_TRUE(eventually([&] { return (outcome = end_microphone_recording(recorder_)).has_value(); }));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message(), "invalid input: decode failed: the device broke");
    EXPECT_EQ(read_recording_status(recorder_).message, "decode failed: the device broke");
    EXPECT_GE(repaints, 2) << "at the start and at the end";
    EXPECT_FALSE(fs::exists(take_));
}

// Records 0.1 s at 48000 Hz and then 0.1 s at 44100 Hz into one take. The take keeps its first
// rate, so the second run's 4410 frames become 4410 * 48000 / 44100 = 4800.
TEST_F(Recorder, PacketsAtAnotherRateAreConvertedToTheTakesRate) {
    take_ = dir_ / "mixed.wav";
    microphone().channels = 1;
    ASSERT_TRUE(start());
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 48000.0);
    record(tone, 4800);
    microphone().sample_rate = 44100;
    std::vector<float> later(4410);
    for (std::size_t i = 0; i < later.size(); ++i) later[i] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 44100.0);
    // This packet bypasses record(), which would turn the seconds of the whole take into frames at
    // the device's new rate. The wait below is in seconds, which hold for both runs.
    microphone().push(capture::testing::raw_packet(later, 1));
    ASSERT_TRUE(eventually([&] { return read_recording_status(recorder_).recorded_seconds >= 0.2 - 1e-9; }));
    EXPECT_EQ(read_recording_status(recorder_).sample_rate, 48000u);
    auto outcome = stop_microphone_recording(recorder_);
    ASSERT_TRUE(outcome && *outcome);
    auto written = read_take(take_);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->sample_rate, 48000u);
    EXPECT_EQ(written->samples.size(), 9600u) << "0.1 s at 44100 Hz is 4800 frames at 48000 Hz";
    // Inside the converted run (away from its edges) the tone keeps its 440 Hz;
    // the converter places its output a small fraction of a frame off the
    // source grid, a phase error of up to about 0.003 at this level.
    for (std::size_t i = 4800 + 600; i < 9600 - 600; i += 97) {
        SCOPED_TRACE(i);
        // The second run began its own sine at phase zero, so frame i is compared with frame i -
        // 4800 of a 48000 Hz tone.
        EXPECT_NEAR(written->samples[i], 0.5 * std::sin(2 * M_PI * 440.0 * (i - 4800) / 48000.0), 5e-3);
    }
}

// Holds the first worker inside its last repaint, after its status has turned inactive, and then
// starts a second take. That start must block until the worker has ended, which shows in
// `released` being true by the time it returns.
TEST_F(Recorder, AStartWaitsForAWorkerStillFinishingItsFile) {
    take_ = dir_ / "first.wav";
    std::mutex lock;
    std::condition_variable changed;
    bool finishing = false;
    bool released = false;
    // The first worker's last repaint comes after its status turned inactive: hold it there.
    auto repaint = [&, first = true]() mutable {
        // Repaints during the active recording pass straight through. The first one after it is
        // held, and `first` makes sure that no later one is.
        if (!first || read_recording_status(recorder_).active) return;
        first = false;
        std::unique_lock guard(lock);
        finishing = true;
        changed.notify_all();
        // Waiting gives up the mutex, so the test thread can see `finishing` and the releaser can
        // set `released`.
        changed.wait(guard, [&] { return released; });
    };
    ASSERT_TRUE(start(repaint));
    microphone().push(capture::PlatformAudioError::decode("the device broke"));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 5s, [&] { return finishing; }));
    }
    // The recorder already reads as inactive while its worker thread still runs, so this flag
    // alone cannot tell a start that the worker is gone.
    EXPECT_FALSE(is_microphone_recording(recorder_));
    // The release needs a thread of its own because start() is expected to block this one. A start
    // that did not wait would return within the 100 ms and find `released` still false.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    });
    take_ = dir_ / "second.wav";
    auto second = start();
    bool joined_first = false;
    {
        // The flag is read before the releaser is joined; after the join it would be true in any
        // case and prove nothing.
        std::lock_guard guard(lock);
        joined_first = released;
    }
    releaser.join();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_TRUE(joined_first) << "the start returned only after the first worker had ended";
    EXPECT_TRUE(is_microphone_recording(recorder_));
    EXPECT_FALSE(read_recording_status(recorder_).message) << "the first outcome was discarded";
}

// Reads the status from a second thread while the worker adds packets, and checks that the
// recorded time never goes back.
TEST_F(Recorder, TheStatusIsReadWhileTheWorkerWrites) {
    take_ = dir_ / "threads.wav";
    std::atomic<int> repaints{0};
    ASSERT_TRUE(start([&] { ++repaints; }));
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        double last = 0;
        while (reading) {
            const RecorderStatus status = read_recording_status(recorder_);
            EXPECT_GE(status.recorded_seconds, last);
            last = status.recorded_seconds;
        }
    });
    // 50 packets of 480 stereo frames make 24000 frames, the 0.5 s at 48000 Hz awaited below.
    for (int i = 0; i < 50; ++i) microphone().push(capture::testing::raw_packet(std::vector<float>(2 * 480, 0.2f), 2));
    ASSERT_TRUE(eventually([&] { return read_recording_status(recorder_).recorded_seconds >= 0.5 - 1e-9; }));
    auto outcome = stop_microphone_recording(recorder_);
    // The reader runs on through the stop, so the change to inactive is read concurrently too, and
    // the recorded time must not fall there either.
    reading = false;
    reader.join();
    ASSERT_TRUE(outcome && *outcome);
    // One repaint for each of the 50 packets and at least one more. The counter is atomic because
    // the callback runs outside the test's thread.
    EXPECT_GE(repaints.load(), 51);
}

}  // namespace
}  // namespace engine
