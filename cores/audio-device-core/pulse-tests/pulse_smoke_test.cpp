// The PortAudio host against a private PulseAudio daemon with a null sink:
// a tone played through ALSA's default device (routed to the daemon) is read
// back from the sink's monitor. A daemon that starts after the library, and
// one that died and came back, are reached by the next play without a new
// host.

#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/portaudio_host.hpp"
#include "capture/testing/private_pulse_server.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace audio_device {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 48000;
constexpr double kToneHz = 440.0;
constexpr float kToneLevel = 0.5f;
constexpr std::uint64_t kToneFrames = kRate / 2;

// Half a second of the tone on both channels, then silence.
struct ToneRenderer {
    std::shared_ptr<std::atomic<bool>> played;
    std::uint64_t frame = 0;

    void render(std::span<float> left, std::span<float> right) noexcept {
        const std::size_t n = std::min(left.size(), right.size());
        for (std::size_t i = 0; i < n; ++i, ++frame) {
            const float value =
                frame < kToneFrames
                    ? kToneLevel * static_cast<float>(std::sin(2.0 * std::numbers::pi * kToneHz * frame / kRate))
                    : 0.0f;
            left[i] = value;
            right[i] = value;
        }
        if (frame >= kToneFrames) played->store(true, std::memory_order_release);
    }
    void set_block_time(BlockTime) noexcept {}
};

// Plays the tone on the default device; the first failure's text, or none.
std::optional<std::string> play_tone(OutputHost& host) {
    auto device = select_output_device(host, std::nullopt);
    if (!device) return device.error().message();
    auto format = default_output_config(host, *device, kRate);
    if (!format) return format.error().message();
    if (format->sample_rate != kRate) return "the default device runs at " + std::to_string(format->sample_rate);
    const std::uint32_t frames = choose_output_buffer_frames(512, format->buffer_range);
    auto played = std::make_shared<std::atomic<bool>>(false);
    auto cell = std::make_shared<CallbackStateCell<ToneRenderer>>(
        new_output_callback_state(ToneRenderer{played}, format->channels, format->sample_rate, frames, false));
    auto status = std::make_shared<OutputStreamStatus>();
    auto stream = open_output_stream(host, *device, *format, frames, cell, status);
    if (!stream) return stream.error().message();
    if (auto started = start_output_stream(**stream); !started) return started.error().message();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!played->load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) return "the tone was not played in time";
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);  // the last buffers reach the sink
    stream->reset();
    if (status->status.load() != kStreamStatusOk) return "the stream reported an error";
    return std::nullopt;
}

// The left channel of a float32 stereo recording.
std::vector<float> left_channel(const fs::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> left(bytes.size() / (2 * sizeof(float)));
    for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], &bytes[i * 2 * sizeof(float)], sizeof(float));
    return left;
}

// The magnitude of `hz` in `samples` (Goertzel), per sample.
double magnitude_at(std::span<const float> samples, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    double s1 = 0.0, s2 = 0.0;
    for (const float x : samples) {
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / static_cast<double>(samples.size());
}

// Records the sink's monitor while `play` runs and checks that it heard the tone.
void expect_tone_recorded(const capture::testing::PrivatePulseServer& server, const fs::path& raw,
                          const std::function<std::optional<std::string>()>& play) {
    auto recorder = server.start("parec", {"-d", "null.monitor", "--format=float32le", "--rate=48000", "--channels=2",
                                           "--latency-msec=20", raw.string()});
    ASSERT_TRUE(recorder);
    std::this_thread::sleep_for(500ms);  // connected before the tone starts
    const std::optional<std::string> failure = play();
    ::kill(recorder->pid(), SIGTERM);
    (void)recorder->wait();
    ASSERT_EQ(failure, std::nullopt) << *failure;

    const std::vector<float> left = left_channel(raw);
    ASSERT_GE(left.size(), kToneFrames) << "the monitor recorded " << left.size() << " frames";
    float peak = 0.0f;
    std::size_t first = left.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, std::abs(left[i]));
        if (std::abs(left[i]) >= kToneLevel / 2) {
            first = std::min(first, i);
            last = i;
        }
    }
    EXPECT_NEAR(peak, kToneLevel, 0.02f);
    // The monitor's recording begins partway into the tone (about 0.19 s in,
    // from one run to the next), so what it heard is measured, not assumed.
    ASSERT_LT(first, last);
    EXPECT_GE(last - first, kRate / 5) << "a fifth of a second of the tone at least";
    EXPECT_LE(last - first, kToneFrames) << "the tone once";
    // A tenth of a second from the middle of what was heard. Every cycle
    // peaks at nearly the same level, so the loudest sample may lie at either
    // end of it, and a window around that sample would take in silence.
    const std::size_t from = (first + last) / 2 - 2400;
    const std::span<const float> window = std::span<const float>(left).subspan(from, 4800);
    EXPECT_NEAR(magnitude_at(window, kToneHz), kToneLevel, 0.1);
    EXPECT_LT(magnitude_at(window, 2.0 * kToneHz), 0.02);
}

TEST(PulseSmoke, ATonePlaysThroughTheDefaultDeviceAndReachesEachDaemonThatCameLater) {
    // No sound server when the library starts: ALSA's default is not routed
    // to PulseAudio, and nothing plays.
    std::optional<PortAudioHost> host;
    {
        capture::testing::AbsentPulseServer absent;
        host.emplace();
        EXPECT_NE(play_tone(*host), std::nullopt) << "a play without a daemon fails";
    }
    capture::testing::PrivatePulseServer server;
    ASSERT_TRUE(server.ok());
    expect_tone_recorded(server, server.folder() / "first.raw", [&] { return play_tone(*host); });

    server.kill();
    EXPECT_NE(play_tone(*host), std::nullopt) << "a play after the daemon died fails";

    ASSERT_TRUE(server.restart());
    expect_tone_recorded(server, server.folder() / "second.raw", [&] { return play_tone(*host); });
}

}  // namespace
}  // namespace audio_device
