#pragma once
// Resolving what a capture stream records, over PulseAudio: the monitor of
// the default sink for system audio, a named or the default source for the
// microphone; the watch that notices a new default; and the one rule by which
// a platform failure becomes a PlatformAudioError.
//
// Every call here runs on the thread that owns the endpoint's connection (one
// PulseAudio main loop and context per capture worker or probe).

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture_stream.hpp"
#include "capture/platform_audio_error.hpp"
#include "capture/source_kind.hpp"

namespace capture {

// A failure as the platform reports it.
struct PlatformFailure {
    enum class Class : std::uint8_t {
        Operational,  // a call failed, a named device is missing, the server went away
        TimedOut,     // a bounded wait ran out
        Invariant,    // anything the platform should never report
    };
    Class failure_class = Class::Operational;
    std::string text;
};

// "could not <phrase> <kind> PulseAudio device: <text>": Device for an
// operational failure, else Decode "local PulseAudio device invariant
// failed: " and that text.
PlatformAudioError device_error(CaptureSourceKind kind, std::string_view phrase, const PlatformFailure& failure);

// "could not <phrase> <kind> PulseAudio capture: <text>": Stream for an
// operational failure (recovered by the worker); Decode "unexpected
// PulseAudio event timeout outside the bounded wait path: " or "local
// PulseAudio capture invariant failed: " and that text for the others.
PlatformAudioError capture_error(CaptureSourceKind kind, std::string_view phrase, const PlatformFailure& failure);

// One PulseAudio main loop and context; opaque outside the back end.
class PulseConnection;

// The default endpoint a stream was resolved from: the default sink (system)
// or the default source (microphone), polled every 500 ms.
struct DefaultEndpointWatch {
    std::string endpoint_name;
    std::chrono::steady_clock::time_point next_poll;
    std::shared_ptr<PulseConnection> connection;
    CaptureSourceKind direction = CaptureSourceKind::System;
};

struct CaptureEndpoint {
    std::shared_ptr<PulseConnection> connection;
    std::string source_name;  // the source the record stream reads
    std::optional<DefaultEndpointWatch> default_watch;
    std::uint32_t sample_rate = 0;        // Hz, of the float32 stream
    std::uint16_t channels = 0;
    std::int64_t buffer_duration = 0;     // 100-nanosecond units
};

// The buffer of `buffer_frames` frames at `rate` in 100 ns: 200000 for 0,
// else trunc(frames x (10^7 / rate) + 0.5) saturated (NaN 0), at least 1.
std::int64_t capture_buffer_duration(std::uint32_t buffer_frames, std::uint32_t rate);

// [worker-thread] The default sink's monitor at `rate` Hz and `channels`.
// With `exclude_own_process`: BackendUnavailable (PulseAudio has no
// process-excluding loopback). Errors: device errors of the steps "create an
// enumerator for", "resolve the default render", "identify the default
// render", "open the default render".
[[nodiscard]] std::expected<CaptureEndpoint, PlatformAudioError> resolve_loopback_endpoint(std::uint32_t rate,
                                                                                        std::uint16_t channels,
                                                                                        bool exclude_own_process);

// [worker-thread] The source whose description is `name` exactly, else the
// default source, at its own rate and channel count. Errors: device errors of
// "create an enumerator for", "resolve the explicitly selected microphone
// (<name>) from", "resolve the default", "identify the default", "open the
// selected", "read the selected format from"; Decode "PulseAudio microphone
// reported an invalid native format" for 0 channels or rate 0.
[[nodiscard]] std::expected<CaptureEndpoint, PlatformAudioError> resolve_capture_device(
    const std::optional<std::string>& name, std::uint32_t buffer_frames);

// [worker-thread] Unchanged before the next poll instant; else asks the
// server for the default of the watch's direction (capture errors of "poll
// the default endpoint for") and compares it with the stored name.
[[nodiscard]] std::expected<EndpointPoll, PlatformAudioError> poll_default_endpoint(
    DefaultEndpointWatch& watch, CaptureSourceKind kind, std::chrono::steady_clock::time_point now);

}  // namespace capture
