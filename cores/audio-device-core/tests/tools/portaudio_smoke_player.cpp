// Plays a known signal through PortAudio's default output device (48000 Hz,
// stereo, 32-bit float) and stops as soon as it has been rendered. Prints the
// reason and exits 1 when the output cannot be opened.

#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/portaudio_host.hpp"

#include "device/fixtures.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace audio_device;

// Runs one output stream from start to finish: main picks a device and format, wraps a
// SignalRenderer in a shared callback cell, starts the stream and polls until the renderer raises
// `played`. That atomic flag is how the renderer tells main that all signal frames are rendered.
// Each failed step returns through fail. The 12000 frames last 250 ms at 48000 Hz.
constexpr std::uint64_t kSignalFrames = 12000;

// The ramp for its first frames, then silence.
struct SignalRenderer {
    std::shared_ptr<std::atomic<bool>> played;
    testing::RampRenderer ramp;

    void render(std::span<float> left, std::span<float> right) noexcept {
        const std::size_t n = std::min(left.size(), right.size());
        // Caps the ramp at the frames still owed. With 512-frame blocks, 23 blocks give 11776
        // frames, so the next takes 224 of ramp and 288 of silence. The subtraction is unsigned,
        // so ramp.frame must not pass kSignalFrames.
        const std::size_t signal = static_cast<std::size_t>(std::min<std::uint64_t>(n, kSignalFrames - ramp.frame));
        ramp.render(left.first(signal), right.first(signal));
        std::fill(left.begin() + signal, left.begin() + n, 0.0f);
        std::fill(right.begin() + signal, right.begin() + n, 0.0f);
        // Later silent blocks store true again, which is harmless. The release store pairs with
        // the acquire load in main.
        if (ramp.frame >= kSignalFrames) played->store(true, std::memory_order_release);
    }
    void set_block_time(BlockTime) noexcept {}
};

int fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

}  // namespace

int main() {
    PortAudioHost host;
    auto device = select_output_device(host, std::nullopt);
    if (!device) return fail(device.error().message());
    auto format = default_output_config(host, *device, 48000);
    if (!format) return fail(format.error().message());
    if (format->sample_rate != 48000 || format->channels != 2 || format->sample_format != OutputSampleFormat::F32) {
        return fail("the default device does not offer 48000 Hz stereo float");
    }
    const std::uint32_t frames = choose_output_buffer_frames(512, format->buffer_range);
    auto played = std::make_shared<std::atomic<bool>>(false);
    auto cell = std::make_shared<CallbackStateCell<SignalRenderer>>(
        new_output_callback_state(SignalRenderer{played, {}}, format->channels, format->sample_rate, frames, false));
    auto status = std::make_shared<OutputStreamStatus>();
    auto stream = open_output_stream(host, *device, *format, frames, cell, status);
    if (!stream) return fail(stream.error().message());
    if (auto started = start_output_stream(**stream); !started) return fail(started.error().message());
    // Bounds the wait, so a stream whose callback never runs ends in exit code 1 instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!played->load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) return fail("the signal was not played in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Resets the stream pointer held inside the expected, before the final status is read;
    // `status` has its own shared owner and outlives it.
    stream->reset();
    return status->status.load() == kStreamStatusOk ? 0 : fail("the stream reported an error");
}
