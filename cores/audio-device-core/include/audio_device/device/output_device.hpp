#pragma once
// Opening an output: the device by name or the default, the format to open it
// with, the buffer size, and one stream per sample format whose data callback
// is the output data callback. [worker-thread] unless tagged otherwise.

#include "audio_device/audio_device_error.hpp"
#include "audio_device/callback/output_callback.hpp"
#include "audio_device/device/output_format.hpp"
#include "audio_device/device/output_host.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace audio_device {

inline constexpr std::uint32_t kDefaultBufferFrames = 512;
inline constexpr std::uint32_t kMinBufferFrames = 16;
inline constexpr std::uint32_t kMaxBufferFrames = 16384;

// The host's default output device without a name; with one, the first
// enumerated device whose name equals it byte for byte. Errors: DeviceError
// "no default output device available", "could not enumerate output devices:
// <library text>", "output device not found: <name>[; available output
// devices: <up to 8 readable names>]".
[[nodiscard]] std::expected<OutputDeviceId, AudioDeviceError> select_output_device(
    OutputHost& host, const std::optional<std::string>& name);

// How an opened device is reported: its own name; when that cannot be read,
// the configured name, else "default".
std::string output_device_label(OutputHost& host, OutputDeviceId device, const std::optional<std::string>& configured);

// The device's default output format, or a supported range at
// `preferred_rate` (same format and channels first). The preferred rate is
// never a reason to fail. Error: DeviceError "could not read the default
// output format: <library text>".
[[nodiscard]] std::expected<OutputFormat, AudioDeviceError> default_output_config(
    OutputHost& host, OutputDeviceId device, std::optional<std::uint32_t> preferred_rate);

// Frames per device buffer: 0 asks for 512; otherwise the request within
// 16..=16384, then within the device's range when it has a usable one.
std::uint32_t choose_output_buffer_frames(std::uint32_t requested, std::optional<BufferRange> range) noexcept;

// [audio-thread] The stream error callback: a lost device sets status 1, any
// other error 2.
void record_stream_error(OutputStreamStatus& status, StreamFault fault) noexcept;

// The callbacks of a stream of `T` samples whose buffers `R` renders.
template <OutputSample T, BlockRenderer R>
class OutputStreamCallbacks final : public OutputCallbacks {
public:
    OutputStreamCallbacks(std::shared_ptr<CallbackStateCell<R>> cell, std::shared_ptr<OutputStreamStatus> status)
        : closure_{std::move(cell), std::nullopt}, status_(std::move(status)) {}

    void on_data(void* buffer, std::size_t samples, BufferInstants instants) noexcept override {
        receive_output_buffer(std::span<T>(static_cast<T*>(buffer), buffer ? samples : 0), closure_, instants);
    }
    void on_error(StreamFault fault) noexcept override { record_stream_error(*status_, fault); }

private:
    OutputClosure<R> closure_;
    std::shared_ptr<OutputStreamStatus> status_;
};

// A stream of `T` samples over `cell`, not yet started, or the library's
// build error as StreamError. A failed build gives its references back; the
// cell stays usable for another attempt.
template <OutputSample T, BlockRenderer R>
[[nodiscard]] std::expected<std::unique_ptr<OutputStream>, AudioDeviceError> build_output_stream(
    OutputHost& host, OutputDeviceId device, const StreamConfig& config, std::shared_ptr<CallbackStateCell<R>> cell,
    std::shared_ptr<OutputStreamStatus> status) {
    auto stream = host.build_output_stream(
        device, config, kSampleFormatOf<T>,
        std::make_unique<OutputStreamCallbacks<T, R>>(std::move(cell), std::move(status)));
    if (!stream) return std::unexpected(AudioDeviceError{AudioDeviceError::StreamError{stream.error().text}});
    return std::move(*stream);
}

// The builder of `format`'s sample type. Error: StreamError "unsupported
// output sample format <code>" for a code outside 0..=9, or the build error.
template <BlockRenderer R>
[[nodiscard]] std::expected<std::unique_ptr<OutputStream>, AudioDeviceError> build_output_stream_for_format(
    OutputHost& host, OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
    std::shared_ptr<CallbackStateCell<R>> cell, std::shared_ptr<OutputStreamStatus> status);

// AudioDeviceError StreamError "unsupported output sample format <code>".
AudioDeviceError unsupported_sample_format(OutputSampleFormat format);

// StreamError "output stream failed with fixed buffer (<first>); default
// buffer also failed: <second>", each error as its full text.
AudioDeviceError both_builds_failed(const AudioDeviceError& fixed, const AudioDeviceError& fallback);

// Builds the stream with `frames` per buffer, and again with the device's
// default buffer when that fails; both attempts share `cell`.
template <BlockRenderer R>
[[nodiscard]] std::expected<std::unique_ptr<OutputStream>, AudioDeviceError> open_output_stream(
    OutputHost& host, OutputDeviceId device, const OutputFormat& format, std::uint32_t frames,
    const std::shared_ptr<CallbackStateCell<R>>& cell, const std::shared_ptr<OutputStreamStatus>& status) {
    if (static_cast<std::uint8_t>(format.sample_format) >= kOutputSampleFormatCount) {
        return std::unexpected(unsupported_sample_format(format.sample_format));
    }
    StreamConfig config{std::max<std::uint16_t>(format.channels, 1), format.sample_rate, frames};
    auto fixed = build_output_stream_for_format<R>(host, device, config, format.sample_format, cell, status);
    if (fixed) return fixed;
    config.buffer_frames.reset();
    auto fallback = build_output_stream_for_format<R>(host, device, config, format.sample_format, cell, status);
    if (fallback) return fallback;
    return std::unexpected(both_builds_failed(fixed.error(), fallback.error()));
}

// Starts a built stream. Error: StreamError "could not start the output
// stream: <library text>".
[[nodiscard]] std::expected<void, AudioDeviceError> start_output_stream(OutputStream& stream);

template <BlockRenderer R>
std::expected<std::unique_ptr<OutputStream>, AudioDeviceError> build_output_stream_for_format(
    OutputHost& host, OutputDeviceId device, const StreamConfig& config, OutputSampleFormat format,
    std::shared_ptr<CallbackStateCell<R>> cell, std::shared_ptr<OutputStreamStatus> status) {
    using F = OutputSampleFormat;
    auto build = [&]<OutputSample T>() {
        return build_output_stream<T, R>(host, device, config, std::move(cell), std::move(status));
    };
    switch (format) {
    case F::I8: return build.template operator()<std::int8_t>();
    case F::I16: return build.template operator()<std::int16_t>();
    case F::I32: return build.template operator()<std::int32_t>();
    case F::I64: return build.template operator()<std::int64_t>();
    case F::U8: return build.template operator()<std::uint8_t>();
    case F::U16: return build.template operator()<std::uint16_t>();
    case F::U32: return build.template operator()<std::uint32_t>();
    case F::U64: return build.template operator()<std::uint64_t>();
    case F::F32: return build.template operator()<float>();
    case F::F64: return build.template operator()<double>();
    }
    return std::unexpected(unsupported_sample_format(format));
}

}  // namespace audio_device
