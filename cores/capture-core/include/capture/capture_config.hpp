#pragma once
// The capture request and its check.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "capture/platform_audio_error.hpp"

namespace capture {

struct CaptureConfig {
    // Description of the microphone to open; none: the default source.
    std::optional<std::string> microphone_device_name;
    std::size_t event_queue_capacity = 128;  // events the session's queue holds, 1..=4096
    std::uint32_t sample_rate = 48000;       // Hz, 8000..=192000; the rate of system capture
    std::uint32_t buffer_frames = 0;         // microphone buffer in frames; 0: 20 ms
    std::uint16_t channels = 2;              // 1 or 2; the channel count of system capture
    std::uint8_t exclude_own_process = 0;    // system capture without this process's own audio
    std::uint8_t sources = 0;                // kSystemSourceBit | kMicrophoneSourceBit
};

// [any-thread] Checks in this order, stopping at the first failure:
// InvalidInput "audio capture requires at least one track" (no source);
// UnsupportedSampleRate with the rate; UnsupportedChannelLayout "system capture
// supports mono or stereo, requested <n> channels" (whatever the sources);
// InvalidInput "capture event queue capacity must be within 1..=4096";
// InvalidInput "microphone device name cannot be blank" (empty or white space).
[[nodiscard]] std::expected<void, PlatformAudioError> validate_capture_config(const CaptureConfig& config);

}  // namespace capture
