#pragma once
// The platform layer's audio error: every failure of capture and of the
// microphone recording's capture side.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "capture/source_kind.hpp"
#include "platform/io_error.hpp"

namespace capture {

struct PlatformAudioError {
    // "operation cancelled"
    struct Cancelled {};
    // "io error: <error>"
    struct Io {
        platform::IoError error;
    };
    // "decode failed: <text>"
    struct Decode {
        std::string text;
    };
    // "unsupported format: <text>"
    struct UnsupportedFormat {
        std::string text;
    };
    // "unsupported sample rate: <rate>"
    struct UnsupportedSampleRate {
        std::uint32_t rate = 0;
    };
    // "unsupported channel layout: <text>"
    struct UnsupportedChannelLayout {
        std::string text;
    };
    // "invalid input: <text>"
    struct InvalidInput {
        std::string text;
    };
    // "audio allocation failed for <what> (<bytes> bytes requested)"
    struct Allocation {
        std::string what;
        std::uint64_t bytes = 0;
    };
    // "backend unavailable: <text>"
    struct BackendUnavailable {
        std::string text;
    };
    // "audio device error: <text>"
    struct Device {
        std::string text;
    };
    // "audio stream error: <text>"; the runtime faults a worker recovers from.
    struct Stream {
        std::string text;
    };
    // "audio stream start timed out after <ms> ms"
    struct StreamStartTimeout {
        std::uint64_t timeout_ms = 0;
    };
    // "<source> audio stream stop timed out after <ms> ms"
    struct StreamStopTimeout {
        CaptureSourceKind source = CaptureSourceKind::System;
        std::uint64_t timeout_ms = 0;
    };
    // "explicit user authorization is required for <source> audio capture"
    struct AuthorizationRequired {
        CaptureSourceKind source = CaptureSourceKind::System;
    };
    // "<source> audio capture permission is <state>"
    struct PermissionState {
        CaptureSourceKind source = CaptureSourceKind::System;
        std::string state;
    };
    // "<backend> does not support <source> audio capture on <platform>"
    struct Unsupported {
        std::string backend;
        CaptureSourceKind source = CaptureSourceKind::System;
        std::string platform;
    };

    std::variant<Cancelled, Io, Decode, UnsupportedFormat, UnsupportedSampleRate, UnsupportedChannelLayout,
                 InvalidInput, Allocation, BackendUnavailable, Device, Stream, StreamStartTimeout, StreamStopTimeout,
                 AuthorizationRequired, PermissionState, Unsupported>
        value;

    // [any-thread] The case's fixed English text with its payload filled in.
    std::string message() const;

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    static PlatformAudioError decode(std::string text) { return {Decode{std::move(text)}}; }
    static PlatformAudioError invalid_input(std::string text) { return {InvalidInput{std::move(text)}}; }
    static PlatformAudioError device(std::string text) { return {Device{std::move(text)}}; }
    static PlatformAudioError stream(std::string text) { return {Stream{std::move(text)}}; }
    static PlatformAudioError backend_unavailable(std::string text) { return {BackendUnavailable{std::move(text)}}; }
};

}  // namespace capture
