#pragma once
// Whether each requested source would start, in the user's terms: a stable
// code and a sentence that says what to do. The codes and texts are fixed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/source_kind.hpp"

namespace capture {

enum class ReadinessOutcome : std::uint8_t {
    Ready,
    ComUnavailable,
    ProcessLoopbackUnavailable,
    LoopbackInitializationFailed,
    SystemDeviceUnavailable,
    SystemInitializationFailed,
    MicrophoneDeviceUnavailable,
    MicrophoneInitializationFailed,
};

struct ReadinessEntry {
    std::optional<std::string> message;  // none for a ready source, else the code's user text
    std::string code;                    // "ready" or one of the seven failure codes
    CaptureSourceKind kind = CaptureSourceKind::System;
    bool ready = false;
    bool requires_user_action = false;  // not produced by this back end
    bool retryable = false;             // not produced by this back end
    std::uint8_t category = 0;          // 0 ready, 4 initialisation, 5 device unavailable, 6 loopback unsupported
};

struct CaptureReadinessReport {
    std::vector<ReadinessEntry> entries;  // one per selected source, system first
    std::string platform;
    std::string backend;
};

// [any-thread] The entry of `outcome` for `kind`, from the fixed table.
ReadinessEntry readiness_entry(ReadinessOutcome outcome, CaptureSourceKind kind);

}  // namespace capture
