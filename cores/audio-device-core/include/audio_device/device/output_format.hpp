#pragma once
// What an output device is opened with: its sample format, the output format,
// the stream configuration handed to the device library, and the status byte
// that the stream's error callback writes.

#include <atomic>
#include <cstdint>
#include <optional>

namespace audio_device {

// The device's sample format as one byte. The codes are fixed: the stream
// builder is chosen by them. Other byte values are unknown formats.
enum class OutputSampleFormat : std::uint8_t {
    I8 = 0,
    I16 = 1,
    I32 = 2,
    I64 = 3,
    U8 = 4,
    U16 = 5,
    U32 = 6,
    U64 = 7,
    F32 = 8,
    F64 = 9,
};

inline constexpr std::uint8_t kOutputSampleFormatCount = 10;

// Frames per buffer that a device accepts; `minimum` may exceed `maximum` (a
// reversed range is read as its two bounds).
struct BufferRange {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;

    friend bool operator==(const BufferRange&, const BufferRange&) = default;
};

// The format a device is opened with. `buffer_range` none: the device does not
// say which buffer sizes it takes.
struct OutputFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<BufferRange> buffer_range;
    OutputSampleFormat sample_format = OutputSampleFormat::F32;

    friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// One supported output configuration range of a device: every rate in
// `min_rate..=max_rate` with these channels and this format.
struct OutputFormatRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    std::optional<BufferRange> buffer_range;
    OutputSampleFormat sample_format = OutputSampleFormat::F32;
};

// What a stream is built with. `buffer_frames` none: the device's default
// buffer size.
struct StreamConfig {
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> buffer_frames;

    friend bool operator==(const StreamConfig&, const StreamConfig&) = default;
};

// Status codes the device layer writes.
inline constexpr std::uint8_t kStreamStatusOk = 0;
inline constexpr std::uint8_t kStreamStatusDeviceLost = 1;
inline constexpr std::uint8_t kStreamStatusBackendError = 2;

// Shared by reference count between the control side, which reads it, and the
// stream's error callback, which writes it. 0 until an error is reported.
struct OutputStreamStatus {
    std::atomic<std::uint8_t> status{kStreamStatusOk};
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
};

}  // namespace audio_device
