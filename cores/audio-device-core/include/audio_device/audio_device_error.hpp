#pragma once
// Failures of the output-device wrappers; each case prints one fixed text.

#include <cstdint>
#include <string>
#include <variant>

namespace audio_device {

struct AudioDeviceError {
    // The device could not be found, opened or queried; `text` is the library's reason.
    struct DeviceError {
        std::string text;
    };
    // The stream could not be built, started or kept running.
    struct StreamError {
        std::string text;
    };
    // The stream did not report itself running in time.
    struct StreamStartTimeout {
        std::uint64_t timeout_ms = 0;
    };

    std::variant<DeviceError, StreamError, StreamStartTimeout> value;

    // "audio device error: <text>", "audio stream error: <text>",
    // "audio stream start timed out after <timeout_ms> ms". [any-thread]
    std::string message() const;
};

}  // namespace audio_device
