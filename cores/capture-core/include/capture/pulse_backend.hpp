#pragma once
// The one capture back end: PulseAudio, each source on a worker with its own
// main loop and context, reading a float32 little-endian record stream.

#include <memory>

#include "capture/capture_backend.hpp"
#include "capture/capture_stream.hpp"

namespace capture {

inline constexpr const char* kPulseBackendName = "linux-pulseaudio";
inline constexpr const char* kPulseBackendLabel = "PulseAudio";
inline constexpr const char* kPulsePlatformName = "linux";

// The stream provider the PulseAudio workers run on.
CaptureStreamProvider pulse_stream_provider();

// The shared, stateless PulseAudio back end. Its server is the one the
// client library finds (PULSE_SERVER, else the user's); it never spawns one.
std::shared_ptr<CaptureBackend> pulse_capture_backend();

}  // namespace capture
