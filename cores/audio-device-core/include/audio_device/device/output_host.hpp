#pragma once
// The audio device library as the device layer sees it: output devices, their
// formats, and streams that call back for every device buffer. Two hosts
// implement it: PortAudio and a null device for tests.

#include "audio_device/device/output_format.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio_device {

// A failure as the library words it.
struct HostError {
    std::string text;
};

// A device of one host, valid for that host's life.
struct OutputDeviceId {
    std::uint32_t index = 0;

    friend bool operator==(const OutputDeviceId&, const OutputDeviceId&) = default;
};

// The library's two instants of one device buffer, on its own clock: when the
// callback was called and when the buffer's first frame will be heard. Only
// their difference counts.
struct BufferInstants {
    std::chrono::nanoseconds callback{0};
    std::chrono::nanoseconds playback{0};
};

// The errors a running stream reports.
enum class StreamFault : std::uint8_t { DeviceNotAvailable, Backend };

// What a stream calls. Both run on the library's stream thread, one call at a
// time, and must not allocate, lock or wait.
class OutputCallbacks {
public:
    virtual ~OutputCallbacks() = default;
    // Fills `samples` interleaved samples of the stream's sample type at `buffer`.
    virtual void on_data(void* buffer, std::size_t samples, BufferInstants instants) noexcept = 0;
    virtual void on_error(StreamFault fault) noexcept = 0;
};

// A built stream. Dropping it stops it; the callbacks are destroyed by the
// dropping thread, after their last call.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    [[nodiscard]] virtual std::expected<void, HostError> start() = 0;
};

class OutputHost {
public:
    virtual ~OutputHost() = default;

    // The output devices in the library's order.
    [[nodiscard]] virtual std::expected<std::vector<OutputDeviceId>, HostError> output_devices() = 0;
    virtual std::optional<OutputDeviceId> default_output_device() = 0;
    // None: the name cannot be read.
    virtual std::optional<std::string> device_name(OutputDeviceId device) = 0;
    [[nodiscard]] virtual std::expected<OutputFormat, HostError> default_output_format(OutputDeviceId device) = 0;
    [[nodiscard]] virtual std::expected<std::vector<OutputFormatRange>, HostError> supported_output_formats(
        OutputDeviceId device) = 0;
    // A stream, not yet started, of `format` samples whose buffers `callbacks` fill.
    [[nodiscard]] virtual std::expected<std::unique_ptr<OutputStream>, HostError> build_output_stream(
        OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
        std::unique_ptr<OutputCallbacks> callbacks) = 0;
};

}  // namespace audio_device
