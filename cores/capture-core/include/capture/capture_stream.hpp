#pragma once
// The seam between the platform-neutral capture worker and a back end's
// native stream: a back end supplies an opener of streams; the worker owns
// each opened stream on its own thread, drains it, converts its packets and
// restarts it after a runtime fault.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_config.hpp"
#include "capture/platform_audio_error.hpp"
#include "capture/source_kind.hpp"

namespace capture {

// One packet as the native stream gave it.
struct RawCapturePacket {
    std::vector<std::byte> bytes;  // interleaved float32 little-endian; unused when `silent`
    std::uint64_t frames = 0;
    std::uint64_t device_position = 0;  // frames since the stream started
    bool silent = false;                // the packet is `frames` frames of silence
    bool discontinuity = false;         // data was lost before this packet
    bool timestamp_error = false;       // the position is not reliable
};

enum class EndpointPoll : std::uint8_t { Unchanged, Changed };

// An open, started native stream. All calls [worker-thread].
class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    virtual std::uint32_t sample_rate() const = 0;
    virtual std::uint16_t channels() const = 0;
    // Polls the default-endpoint watch (at most every 500 ms; Unchanged
    // without a watch). Errors are capture errors of "poll the default endpoint for".
    virtual std::expected<EndpointPoll, PlatformAudioError> poll_default_endpoint(
        std::chrono::steady_clock::time_point now) = 0;
    // Waits at most `timeout` for captured data; a time-out is no error.
    virtual std::expected<void, PlatformAudioError> wait_for_data(std::chrono::milliseconds timeout) = 0;
    // The next packet already captured, or none once the stream is drained.
    virtual std::expected<std::optional<RawCapturePacket>, PlatformAudioError> read_packet() = 0;
    // Stops the stream; the object is released after.
    virtual std::expected<void, PlatformAudioError> stop() = 0;
};

using CaptureStreamOpener = std::function<std::expected<std::unique_ptr<CaptureStream>, PlatformAudioError>(
    CaptureSourceKind, const CaptureConfig&)>;

// What the worker needs of a back end.
struct CaptureStreamProvider {
    std::string backend_name;   // reported with faults and restarts ("linux-pulseaudio")
    std::string backend_label;  // the back end in texts ("PulseAudio")
    CaptureStreamOpener open;   // called on the worker thread
    std::chrono::milliseconds startup_budget{8000};  // the starter's wait for the first open
    std::chrono::milliseconds restart_waits[3] = {std::chrono::milliseconds(100), std::chrono::milliseconds(300),
                                                  std::chrono::milliseconds(900)};
};

}  // namespace capture
