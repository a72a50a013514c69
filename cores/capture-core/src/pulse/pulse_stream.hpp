#pragma once
// The PulseAudio record stream of one endpoint.

#include <expected>
#include <memory>

#include "capture/capture_endpoint.hpp"
#include "capture/capture_stream.hpp"

namespace capture {

// [worker-thread] Connects a float32 little-endian record stream to the
// endpoint's source and waits until it runs (`corked`: connected but not
// started, for a readiness probe). Errors: capture errors of "initialize"
// and "start".
[[nodiscard]] std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> open_pulse_stream(
    CaptureEndpoint endpoint, CaptureSourceKind kind, bool corked = false);

// [worker-thread] The endpoint of `kind` for `config`, then its started stream.
[[nodiscard]] std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError> open_capture_stream(
    CaptureSourceKind kind, const CaptureConfig& config);

}  // namespace capture
