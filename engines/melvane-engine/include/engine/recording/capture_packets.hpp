#pragma once
// The recorder's view of an open capture session: its fault notices and its
// packets of captured samples.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture_session.hpp"

namespace engine {

struct CapturedSamples {
    std::vector<float> samples;  // interleaved
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

struct CaptureWaitTimedOut {};

// The capture ended: with the text of the fault that ended it, or none when
// every source was gone.
struct CaptureEnded {
    std::optional<std::string> message;
};

using CaptureReceipt = std::variant<CapturedSamples, CaptureWaitTimedOut, CaptureEnded>;

// [consumer-thread] The capture's newest notice (text, back end, source) when
// it changed since the last call, else none.
std::optional<capture::CaptureNotice> take_capture_notice(capture::CaptureSession& session);

// [consumer-thread] The next packet within `timeout`, a time-out, or the end
// of the capture (a fault wake-up carries its message; a closed queue none).
CaptureReceipt receive_capture_packet(capture::CaptureSession& session, std::chrono::milliseconds timeout);

}  // namespace engine
