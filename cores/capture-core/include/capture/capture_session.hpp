#pragma once
// The platform-neutral face of capture: a consent record, a session that
// starts the selected sources on a back end and delivers their packets and
// fault notices through one bounded event queue, and its end.
//
// The queue has many producers (the workers, through the session's sink) and
// one consumer (the thread that owns the session). The fault record and the
// restart records are each behind one lock, held only to copy or compare.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "capture/capture_backend.hpp"
#include "capture/capture_config.hpp"
#include "capture/capture_packet.hpp"
#include "capture/capture_source.hpp"
#include "capture/platform_audio_error.hpp"
#include "sync/channel.hpp"

namespace capture {

// Which sources the user agreed to record. Made only by
// create_capture_consent, from the user's explicit request.
struct CaptureConsent {
    std::chrono::system_clock::time_point created;
    std::uint8_t disclosed = 0;  // kSystemSourceBit | kMicrophoneSourceBit
};

// [any-thread] A consent for `sources`, stamped now. Error: InvalidInput
// "capture consent must disclose at least one track" for an empty set.
[[nodiscard]] std::expected<CaptureConsent, PlatformAudioError> create_capture_consent(std::uint8_t sources);

struct CaptureEvent {
    struct Epoch {
        std::uint64_t epoch = 0;
        std::uint64_t device_position = 0;
    };
    struct Packet {
        CapturePacket packet;
        std::uint64_t cycle = 0;  // the recovery cycle of the stream that captured it
        std::optional<Epoch> epoch;
    };
    // The text of the runtime fault just recorded.
    struct FaultWakeup {
        std::string message;
    };

    std::variant<Packet, FaultWakeup> value;
};

struct FaultRecord {
    std::optional<std::string> message;  // none until the first fault
    std::string backend;
    CaptureSourceKind kind = CaptureSourceKind::System;
    std::uint64_t counter = 0;  // 1 after the first fault, saturating
};

struct RestartRecord {
    std::string backend;
    std::uint64_t cycle = 0;
    CaptureSourceKind kind = CaptureSourceKind::System;
    bool recovered = false;
    bool fault = false;  // false: the default endpoint changed
};

// The records a session shares with its sink.
struct CaptureShared {
    std::array<std::atomic<std::uint64_t>, 2> dropped_packets{};  // per source kind
    std::mutex fault_lock;
    FaultRecord fault;
    std::mutex restart_lock;
    std::array<std::optional<RestartRecord>, 2> restarts;  // per source kind
};

struct CaptureSession {
    concurrency::Receiver<CaptureEvent> events;
    std::vector<std::unique_ptr<CaptureSource>> started_sources;  // in start order
    // Per source kind: the (cycle, recovered) restart the consumer has met.
    std::array<std::optional<std::pair<std::uint64_t, bool>>, 2> acknowledged_restarts;
    std::shared_ptr<CaptureShared> shared;
    std::size_t event_queue_capacity = 0;
    std::uint64_t last_fault_seen = 0;
    bool shutdown_failed = false;
    std::uint8_t sources = 0;

    // Packets of `kind` dropped on a full or closed queue. [any-thread]
    std::uint64_t dropped_packets(CaptureSourceKind kind) const {
        return shared->dropped_packets[source_index(kind)].load(std::memory_order_relaxed);
    }
};

// [caller-thread] Validates `config`, checks the consent and the back end's
// authorization of each selected source (system first), then starts them.
// Errors: validate_capture_config's; AuthorizationRequired for the first
// selected source `consent` does not disclose; the back end's error;
// Unsupported (state 5) or PermissionState (states 1..4); a start failure
// after rolling back the sources already started, or Stream "<start error>;
// native capture startup rollback also failed: <rollback error>" with the
// cleanup unconfirmed. Nothing is started before the checks pass.
[[nodiscard]] std::expected<CaptureSession, StartFailure> open_capture_session(const CaptureConfig& config,
                                                                             const CaptureConsent& consent,
                                                                             CaptureBackend& backend);

struct CaptureNotice {
    std::string message;
    std::string backend;
    CaptureSourceKind kind = CaptureSourceKind::System;
};

// [consumer-thread] The newest fault not handed out yet, once.
std::optional<CaptureNotice> take_capture_fault(CaptureSession& session);

enum class NoCaptureEvent : std::uint8_t { TimedOut, Closed };

// [consumer-thread] The next fault wake-up or accepted packet within
// `timeout`. A packet is accepted when its source has not restarted and it is
// of cycle 0, or when its cycle is that of the source's recovered restart (the
// first such packet acknowledges the restart); other packets are discarded.
std::expected<CaptureEvent, NoCaptureEvent> next_capture_event(CaptureSession& session,
                                                              std::chrono::steady_clock::duration timeout);

// [consumer-thread] Requests every stop, then joins the sources, last started
// first, with one deadline of now + 8 s. Errors: the first join error; Stream
// "capture continuation remains active because native shutdown previously
// failed" after an earlier end failed.
[[nodiscard]] std::expected<void, PlatformAudioError> end_capture_continuation(CaptureSession& session);

}  // namespace capture
