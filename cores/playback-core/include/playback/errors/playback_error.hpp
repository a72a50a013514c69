/*
 * Carries any failure of the playback layer as one tagged value, which functions hand back through
 * std::expected for callers to branch on or print.
 */
#pragma once
// Failures of the playback and output layer; each case prints one fixed text.

#include <platform/io_error.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace playback {

struct PlaybackError {
    struct DeviceError {
        std::string text;
    };
    struct StreamError {
        std::string text;
    };
    struct StreamStartTimeout {
        // The whole budget the wait was given, not the time that actually passed.
        std::uint64_t timeout_ms;
    };
    struct InvalidInput {
        std::string text;
    };
    struct IoError {
        // Qualified because the enclosing case has the same name and would hide it.
        platform::IoError error;
    };
    struct UnsupportedChannelLayout {
        std::string layout;
    };
    struct UnsupportedSampleRate {
        std::uint32_t rate;
    };
    struct ResampleError {
        std::string text;
    };
    struct AllocationFailed {
        std::string context;
        // 128 bits hold the product of two 64-bit sizes without wrapping.
        unsigned __int128 requested_bytes;
    };
    struct BackendUnavailable {
        std::string text;
    };

    // A default-constructed error holds the first alternative, DeviceError with empty text.
    std::variant<DeviceError, StreamError, StreamStartTimeout, InvalidInput, IoError, UnsupportedChannelLayout,
                 UnsupportedSampleRate, ResampleError, AllocationFailed, BackendUnavailable>
        value;

    std::string message() const;
};

}  // namespace playback
