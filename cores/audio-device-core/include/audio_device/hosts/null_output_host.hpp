#pragma once
// An output host without a device, for tests and the soak program. Its
// devices, formats, buffer sizes, latency and failures are all given; its
// stream drives the data callback on a thread of its own at one of three
// paces, captures what the callback wrote into a bounded buffer made when the
// stream is built, and times every callback. The host must outlive its streams.

#include "audio_device/device/output_host.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace audio_device {

struct NullDevice {
    std::optional<std::string> name = "Null Output";  // none: the name cannot be read
    std::expected<OutputFormat, std::string> default_format = OutputFormat{2, 48000, std::nullopt, OutputSampleFormat::F32};
    // An error text: the listing of ranges fails.
    std::expected<std::vector<OutputFormatRange>, std::string> ranges = std::vector<OutputFormatRange>{};
    // Frames per callback with the device's default buffer.
    std::uint32_t default_buffer_frames = 1024;
    // Samples per callback whatever the buffer asked for; need not be a
    // multiple of the channel count.
    std::optional<std::size_t> callback_samples;
    // Playback instant minus callback instant; negative puts playback first.
    std::chrono::nanoseconds latency{0};
    // Error texts of refused steps.
    std::optional<std::string> refuse_fixed_buffer;
    std::optional<std::string> refuse_default_buffer;
    std::optional<std::string> refuse_start;
    // How long start() takes before it answers.
    std::chrono::milliseconds start_delay{0};
};

enum class NullPace : std::uint8_t {
    RealTime,  // one callback per buffer period
    Fast,      // `speed` times real time; 0 or less: no waiting at all
    Step,      // only the frames that run_frames asks for
};

struct NullHostConfig {
    std::vector<NullDevice> devices = {NullDevice{}};
    std::optional<std::uint32_t> default_device = 0;
    std::optional<std::string> enumeration_error;
    NullPace pace = NullPace::Step;
    double speed = 0.0;
    std::size_t capture_bytes = std::size_t{1} << 20;
};

// The callback timings of the current stream.
struct NullStreamTimings {
    std::uint64_t callbacks = 0;
    std::chrono::nanoseconds worst{0};
    std::uint64_t overruns = 0;  // calls longer than their buffer's period
};

// A stream build as the host was asked for it.
struct NullBuild {
    std::uint32_t device = 0;
    StreamConfig config;
    OutputSampleFormat format = OutputSampleFormat::F32;
    bool built = false;
};

class NullOutputHost final : public OutputHost {
public:
    explicit NullOutputHost(NullHostConfig config = {});
    ~NullOutputHost() override;

    std::expected<std::vector<OutputDeviceId>, HostError> output_devices() override;
    std::optional<OutputDeviceId> default_output_device() override;
    std::optional<std::string> device_name(OutputDeviceId device) override;
    std::expected<OutputFormat, HostError> default_output_format(OutputDeviceId device) override;
    std::expected<std::vector<OutputFormatRange>, HostError> supported_output_formats(OutputDeviceId device) override;
    std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
        OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
        std::unique_ptr<OutputCallbacks> callbacks) override;

    // Every build asked for, in order.
    const std::vector<NullBuild>& builds() const { return builds_; }

    // Step pace: lets the running stream call back until at least `frames`
    // more frames were asked for, and waits for them. False without a running
    // stream.
    bool run_frames(std::uint64_t frames);
    // Other paces: waits until the running stream has asked for `frames`
    // frames in all, at most `timeout`. False on time-out.
    bool wait_for_frames(std::uint64_t frames, std::chrono::milliseconds timeout);
    // Reports `fault` to the current stream's error callback, on the calling
    // thread as a library thread would.
    void raise_stream_error(StreamFault fault);
    // Streams built from now on fail to start with `text`, whatever their
    // device says; none: the devices' own refusals again. [any-thread]
    void set_start_refusal(std::optional<std::string> text);

    // What the current stream's callbacks wrote, in order, up to the capture
    // capacity. Read between steps or once the stream is dropped.
    std::span<const std::byte> captured() const;
    NullStreamTimings timings() const;

    struct StreamRecord;

private:
    NullHostConfig config_;
    std::vector<NullBuild> builds_;
    std::shared_ptr<StreamRecord> current_;
    std::mutex start_refusal_lock_;
    std::optional<std::string> start_refusal_;
};

}  // namespace audio_device
