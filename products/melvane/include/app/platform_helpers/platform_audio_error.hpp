#pragma once
// The failures of microphone recording and capture as the user sees them.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/io_error.hpp"

namespace app {

struct PlatformAudioError {
    enum class Kind : std::uint8_t {
        Cancelled,                 // –
        Io,                        // io
        Decode,                    // first: what failed
        UnsupportedFormat,         // first
        UnsupportedSampleRate,     // number: the rate in Hz
        UnsupportedChannelLayout,  // first
        InvalidInput,              // first
        Allocation,                // first: label; number: bytes requested
        BackendUnavailable,        // first
        Device,                    // first
        Stream,                    // first
        StreamStartTimeout,        // number: milliseconds
        StreamStopTimeout,         // first: label; number: milliseconds
        AuthorizationRequired,     // first: source
        PermissionState,           // first: source; second: state
        Unsupported,               // first: platform; second: source; third: version
    };

    Kind kind = Kind::Cancelled;
    platform::IoError io;
    std::string first;
    std::string second;
    std::string third;
    std::uint64_t number = 0;

    static PlatformAudioError of(Kind kind, std::string first = {}, std::string second = {},
                                 std::string third = {}) {
        PlatformAudioError error;
        error.kind = kind;
        error.first = std::move(first);
        error.second = std::move(second);
        error.third = std::move(third);
        return error;
    }
    static PlatformAudioError io_error(platform::IoError io) {
        PlatformAudioError error;
        error.kind = Kind::Io;
        error.io = std::move(io);
        return error;
    }
    // The cases that carry a number (and Allocation and StreamStopTimeout a label).
    static PlatformAudioError counted(Kind kind, std::uint64_t number, std::string label = {}) {
        PlatformAudioError error = of(kind, std::move(label));
        error.number = number;
        return error;
    }

    // The fixed English sentence of the case (format_platform_audio_error).
    std::string message() const;
};

inline constexpr std::size_t kPlatformAudioErrorKinds = 16;

// The case's sentence with its values, numbers in decimal without grouping:
// "unsupported sample rate: 7000".
std::string format_platform_audio_error(const PlatformAudioError& error);

}  // namespace app
