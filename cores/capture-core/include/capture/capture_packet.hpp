#pragma once
// What a capture worker hands on: packets of float frames, their clock, and
// the conversion of raw float32 little-endian bytes into them.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "capture/platform_audio_error.hpp"
#include "capture/source_kind.hpp"

namespace capture {

// Time since the worker started; it never decreases.
struct CaptureTime {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // 0..999999999

    friend auto operator<=>(const CaptureTime&, const CaptureTime&) = default;
};

struct CapturePacket {
    std::vector<float> samples;  // interleaved, frames x channels, each in [-1, 1]
    CaptureTime capture_time;
    std::uint64_t sequence = 0;  // this worker's packets from 0, across restarts
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    CaptureSourceKind kind = CaptureSourceKind::System;
};

// [any-thread] Interleaved float32 little-endian samples of `frames` frames of
// `channels` channels: NaN and infinities become 0, the rest is clamped to
// [-1, 1]. Errors (Decode): "PCM channel layout mismatch: buffers contain 0,
// format declares 0" for no channels; "PCM buffer size overflow" beyond
// 2^62 - 1 samples; "truncated PCM buffer: <n> bytes required, <m> bytes
// available". Allocation "captured PCM output".
[[nodiscard]] std::expected<std::vector<float>, PlatformAudioError> decode_capture_pcm(std::span<const std::byte> bytes,
                                                                                    std::uint64_t frames,
                                                                                    std::uint16_t channels);

// [any-thread] The next epoch of the process-wide capture clock counter: 1
// first, 0 never. Error: Stream "capture clock epoch overflowed" once the
// counter is at its maximum.
[[nodiscard]] std::expected<std::uint64_t, PlatformAudioError> next_capture_epoch();

}  // namespace capture
