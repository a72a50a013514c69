// Recording a take through a private PulseAudio daemon: the null sink's
// monitor is the default source, and a file played into the sink is what
// the microphone hears.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>

#include "capture/testing/private_pulse_server.hpp"
#include "recording/recorder_fixture.hpp"

namespace engine {
namespace {

using namespace recording_test;
using capture::testing::PrivatePulseServer;

// What soxi prints for `option` (-e, -b, -c, -r) of `path`, without the line feed.
std::string soxi(const std::string& option, const fs::path& path) {
    const std::string command = "/usr/bin/soxi " + option + " '" + path.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(MicrophonePulseTest, APlayedFileIsRecordedAsTheMeanOfItsChannels) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    const fs::path played = server.folder() / "played.wav";
    const fs::path take = server.folder() / "take.wav";
    // A tone on the left and noise on the right: the mean has one clear alignment.
    ASSERT_EQ(server.run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", played.string(),
                                 "synth", "3", "sine", "440", "whitenoise", "gain", "-9"}),
              0);

    MicrophoneRecorder recorder = create_recorder_state();
    auto started = start_microphone_recording(recorder, take, {}, microphone_consent());
    ASSERT_TRUE(started) << started.error().message();

    auto player = server.start("paplay", {"--device=null", played.string()});
    ASSERT_TRUE(player);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        (void)player->wait();
        done = true;
    });
    float peak = 0.0f;
    bool active = true;
    std::uint32_t rate = 0;
    while (!done) {
        const RecorderStatus status = read_recording_status(recorder);
        peak = std::max(peak, status.peak);
        active = active && status.active;
        rate = status.sample_rate;
        std::this_thread::sleep_for(20ms);
    }
    waiter.join();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(active);
    EXPECT_EQ(rate, 48000u);
    EXPECT_GT(peak, 0.0f);
    auto outcome = stop_microphone_recording(recorder);
    ASSERT_TRUE(outcome) << outcome.error().message();
    ASSERT_EQ(*outcome, take);

    EXPECT_EQ(soxi("-e", take), "Floating Point PCM");
    EXPECT_EQ(soxi("-b", take), "32");
    EXPECT_EQ(soxi("-c", take), "1");
    EXPECT_EQ(soxi("-r", take), "48000");

    auto source = read_take(played);
    auto recorded = read_take(take);
    ASSERT_TRUE(source && recorded);
    std::vector<float> mean(source->samples.size() / 2);
    for (std::size_t i = 0; i < mean.size(); ++i) {
        mean[i] = (source->samples[2 * i] + source->samples[2 * i + 1]) / 2;
    }
    // The delay: where a window from the middle of the file matches best.
    const auto& r = recorded->samples;
    constexpr std::size_t kProbe = 48000, kWindow = 2048;
    ASSERT_GT(r.size(), kWindow);
    std::size_t best = 0;
    double best_error = std::numeric_limits<double>::infinity();
    for (std::size_t p = 0; p + kWindow <= r.size(); ++p) {
        double e = 0;
        for (std::size_t i = 0; i < kWindow && e < best_error; ++i) {
            const double d = r[p + i] - mean[kProbe + i];
            e += d * d;
        }
        if (e < best_error) {
            best_error = e;
            best = p;
        }
    }
    // The server's monitor may leave out the first milliseconds of a stream
    // that joins an idle sink (its own recorder does too), so the delay may be
    // negative; everything after that must be there.
    const std::int64_t delay = static_cast<std::int64_t>(best) - static_cast<std::int64_t>(kProbe);
    const std::size_t from = delay < 0 ? static_cast<std::size_t>(-delay) : 0;
    EXPECT_LT(from, 4800u) << "at most 0.1 s of the file's start is missing";
    ASSERT_GE(static_cast<std::int64_t>(r.size()) - delay, static_cast<std::int64_t>(mean.size()))
        << "the file's end was recorded";
    double error = 0, energy = 0;
    for (std::size_t i = from; i < mean.size(); ++i) {
        const double d = r[static_cast<std::size_t>(delay + static_cast<std::int64_t>(i))] - mean[i];
        error += d * d;
        energy += double(mean[i]) * mean[i];
    }
    EXPECT_LT(10 * std::log10(error / energy + 1e-30), -60.0) << "delay " << delay << " frames";
}

TEST(MicrophonePulseTest, ALostServerEndsTheRecordingWithItsFault) {
    PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    MicrophoneRecorder recorder = create_recorder_state();
    ASSERT_TRUE(start_microphone_recording(recorder, server.folder() / "lost.wav", {}, microphone_consent()));
    ASSERT_TRUE(eventually([&] { return read_recording_status(recorder).recorded_seconds > 0.1; }));
    server.kill();
    std::optional<RecordingOutcome> outcome;
    ASSERT_TRUE(eventually([&] { return (outcome = end_microphone_recording(recorder)).has_value(); }));
    const RecorderStatus status = read_recording_status(recorder);
    ASSERT_TRUE(status.message);
    EXPECT_NE(status.message->find("microphone PulseAudio recovery exhausted after 3 attempts"), std::string::npos)
        << *status.message;
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message(), "invalid input: " + *status.message);
    EXPECT_FALSE(fs::exists(server.folder() / "lost.wav"));
}

}  // namespace
}  // namespace engine
