/*
 * Starts studio output workers against a scripted null audio device and checks what the caller
 * gets back, either a running stream or an error with an exact text. A device config sets how the
 * device answers, the probe host around it logs stream starts and drops, and the environment
 * passes that host and a test clock to the worker. Tests that need audio pull it with run_frames
 * and compare the captured samples. The start budget runs in real time on another thread, so the
 * time-out test measures with the steady clock and polls the log.
 */
#include "engine/playback/output_worker.hpp"

#include "playback/tracks/shared_pcm_source.hpp"
#include "playback/playback_fixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::ProbeHost;

// The transport is already playing, so the first block pulled from the device carries samples
// without a further command. The buffer moves into the track's source, and a test that keeps its
// own pointer can compare samples or count owners afterwards.
StudioOutputInput studio_of(std::shared_ptr<const pcm::AudioBuffer> buffer) {
    StudioOutputInput input;
    input.tracks.push_back(PlaybackTrack{"Track", 1.0f, playback::make_shared_pcm_source(std::move(buffer)), {}});
    input.transport.playing = true;
    return input;
}

// The 512 is the fixed buffer size that the worker asks for in its first build.
OutputRequest request_at(std::uint32_t rate) { return OutputRequest{std::nullopt, rate, 512, false}; }

TEST(OutputWorker, RefusedFixedBufferPlaysWithTheDefaultBuffer) {
    auto config = testing::device_at(48000);
    config.devices[0].refuse_fixed_buffer = "fixed buffers are not offered";
    auto host = std::make_shared<ProbeHost>(config);
    testing::TestClock clock;
    auto buffer = testing::shared(testing::stereo_render(4096, 48000, 440.0));
    auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000), studio_of(buffer));
    ASSERT_TRUE(output) << output.error().message();
    // An empty value tells the caller that the stream runs with the device's own buffer size, not
    // the 512 frames requested.
    EXPECT_EQ(output->stream.buffer_frames, std::nullopt);
    ASSERT_EQ(host->null.builds().size(), 2u);
    EXPECT_EQ(host->null.builds()[0].config.buffer_frames, 512u);
    EXPECT_FALSE(host->null.builds()[0].built);
    EXPECT_TRUE(host->null.builds()[1].built);

    // 2048 stereo frames give 4096 interleaved samples, well inside the 4096-frame render, so no
    // silence after the end enters the comparison. Render, request and device share 48000 Hz,
    // which lets the samples match exactly.
    ASSERT_TRUE(host->null.run_frames(2048));
    const std::vector<float> captured = testing::captured_floats(host->null);
    ASSERT_GE(captured.size(), 4096u);
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(captured[i], buffer->samples[i]) << "sample " << i;
    stop_output(std::move(*output));
}

TEST(OutputWorker, StartFailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(audio_device::NullHostConfig&)> setup;
        const char* text;
    };
    const Case cases[] = {
        {"both builds refused",
         [](audio_device::NullHostConfig& c) {
             // Two different reasons show which refusal lands in which half of the combined
             // message.
             c.devices[0].refuse_fixed_buffer = "A";
             c.devices[0].refuse_default_buffer = "B";
         },
         "audio stream error: output stream failed with fixed buffer (audio stream error: A); default buffer also "
         "failed: audio stream error: B"},
        {"start refused", [](audio_device::NullHostConfig& c) { c.devices[0].refuse_start = "busy"; },
         "audio stream error: could not start the output stream: busy"},
        {"no default device", [](audio_device::NullHostConfig& c) { c.default_device.reset(); },
         "audio device error: no default output device available"},
        {"unreadable format",
         [](audio_device::NullHostConfig& c) { c.devices[0].default_format = std::unexpected("gone"); },
         "audio device error: could not read the default output format: gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The config is built anew for each case, so one case's refusal cannot leak into the next.
        auto config = testing::device_at(48000);
        c.setup(config);
        auto host = std::make_shared<ProbeHost>(config);
        testing::TestClock clock;
        auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000),
                                                 studio_of(testing::shared(testing::stereo_render(64, 48000, 100.0))));
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().message(), c.text);
    }
}

TEST(OutputWorker, DeviceHangingPastTheBudgetTimesOutAndTheWorkerDropsItsStreamLater) {
    // The default is checked on a fresh environment because the test shortens its own budget
    // below.
    EXPECT_EQ(PlaybackEnvironment{}.start_budget, 5000ms);

    auto config = testing::device_at(48000);
    // The device answers long after the 50 ms budget. The wide gap lets the test tell a return at
    // the deadline from a return at the device's answer, even on a slow machine.
    config.devices[0].start_delay = 400ms;
    auto host = std::make_shared<ProbeHost>(config);
    testing::TestClock clock;
    PlaybackEnvironment env = testing::environment_of(host, clock);
    env.start_budget = 50ms;
    auto buffer = testing::shared(testing::stereo_render(4096, 48000, 440.0));

    const auto before = std::chrono::steady_clock::now();
    auto output = spawn_studio_output_worker(env, request_at(48000), studio_of(buffer));
    const auto waited = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message(), "audio stream start timed out after 50 ms");
    EXPECT_GE(waited, 50ms);
    EXPECT_LT(waited, 400ms);  // returned at its deadline, not when the device answered

    // The released worker answers later, finds nobody waiting and drops its stream.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    std::vector<std::string> events;
    // The abandoned worker finishes on its own thread, so the log is polled until both events are
    // in. If they never come, the loop ends after 5 s and the comparison below shows what was
    // logged.
    while (std::chrono::steady_clock::now() < deadline) {
        events = host->log->snapshot();
        if (events.size() == 2) break;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"start 0", "drop 0"}));
    EXPECT_EQ(host->probe->callbacks.load(), 0u);
}

TEST(OutputWorker, UnreadableNameReadsDefaultAndZeroChannelsOpenAsOne) {
    auto config = testing::device_at(48000);
    config.devices[0].name.reset();
    // The format itself stays readable and only its channel count is zero, so this takes another
    // path than the unreadable format, which fails the start.
    config.devices[0].default_format->channels = 0;
    auto host = std::make_shared<ProbeHost>(config);
    testing::TestClock clock;
    auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000),
                                             studio_of(testing::shared(testing::stereo_render(64, 48000, 100.0))));
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(output->stream.device_label, "default");
    EXPECT_EQ(output->stream.channels, 1u);
    EXPECT_EQ(host->null.builds().at(0).config.channels, 1u);
}

// Code 4 gives no text, just like 0, so a nonzero code alone does not mean an error to show. Codes
// outside the known set, here 5 and 9, share one general text.
TEST(OutputWorker, HealthCodesAndTheirTexts) {
    struct Case {
        std::uint8_t code;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {1, "audio output device is no longer available"},
        {2, "audio output backend reported a stream error"},
        {3, "audio output device is consuming samples without a playback clock"},
        {4, std::nullopt},
        {5, "audio output stream reported an unknown error"},
        {9, "audio output stream reported an unknown error"},
    };
    for (const Case& c : cases) {
        // Without the cast the 8-bit code would print as a character.
        SCOPED_TRACE(static_cast<int>(c.code));
        audio_device::OutputStreamStatus health;
        health.status.store(c.code);
        EXPECT_EQ(stream_health_text(health), c.text);
    }
}

// The two refusals come at different stages. An empty track list fails before a device is opened,
// while a track without samples is found after the stream has started, so that stream must be
// taken down again.
TEST(OutputWorker, StudioVariantRefusesMissingOrEmptyTracks) {
    testing::TestClock clock;
    {
        auto host = std::make_shared<ProbeHost>(testing::device_at(48000));
        auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000), {});
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().message(), "invalid input: playback needs at least one track");
        EXPECT_TRUE(host->null.builds().empty());
        EXPECT_EQ(host->opening_thread_name(), "");  // no worker ever asked for a device
    }
    {
        auto host = std::make_shared<ProbeHost>(testing::device_at(48000));
        // Layout and rate are valid and only the samples are missing.
        pcm::AudioBuffer empty{pcm::ChannelLayout::stereo(), {}, 48000, false};
        auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000),
                                                 studio_of(testing::shared(std::move(empty))));
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().message(), "invalid input: the playback tracks contained no playable samples");
        EXPECT_EQ(host->log->snapshot(), (std::vector<std::string>{"start 0", "drop 0"}));  // stopped, joined
    }
}

TEST(OutputWorker, WorkerThreadCarriesTheCutName) {
    auto host = std::make_shared<ProbeHost>(testing::device_at(48000));
    testing::TestClock clock;
    auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000),
                                             studio_of(testing::shared(testing::stereo_render(64, 48000, 100.0))));
    ASSERT_TRUE(output) << output.error().message();
    // The name is 15 characters long, the most that Linux keeps for a thread name besides the
    // terminating null.
    EXPECT_EQ(host->opening_thread_name(), "audio-core outp");
}

TEST(OutputWorker, StoppingJoinsAfterTheStreamIsDropped) {
    auto host = std::make_shared<ProbeHost>(testing::device_at(48000));
    testing::TestClock clock;
    auto buffer = testing::shared(testing::stereo_render(64, 48000, 100.0));
    auto output = spawn_studio_output_worker(testing::environment_of(host, clock), request_at(48000), studio_of(buffer));
    ASSERT_TRUE(output) << output.error().message();
    // The running output holds a share of the buffer. Without this check, the count of 1 at the
    // end could also mean that the worker never held it.
    EXPECT_GT(buffer.use_count(), 1);
    stop_output(std::move(*output));
    EXPECT_EQ(host->log->snapshot(), (std::vector<std::string>{"start 0", "drop 0"}));
    // The exact count can be relied on because the worker has been joined, so no other thread is
    // still releasing a reference.
    EXPECT_EQ(buffer.use_count(), 1);  // the renderer and its tracks are gone
}

}  // namespace
}  // namespace engine
