/*
 * Opens a capture session, feeds its bounded event queue from the source workers and shuts them
 * down again. Workers write through one shared sink: packets go into the queue, while the latest
 * fault and restart are kept in locked records that survive a full queue. The consumer pulls
 * events, and packets from a stream that has since been replaced are filtered out against the
 * restart record. Opening goes through validation, consent and authorization before a worker
 * starts, and a failed start rolls back the sources already running.
 */
#include "capture/capture_session.hpp"

#include <limits>

#include <fmt/format.h>

namespace capture {

using Clock = std::chrono::steady_clock;
using E = PlatformAudioError;

namespace {

// The session's sink: the sending end of the event queue and the shared records.
class SessionSink final : public CaptureSink {
public:
    SessionSink(concurrency::Sender<CaptureEvent> events, std::shared_ptr<CaptureShared> shared)
        : events_(std::move(events)), shared_(std::move(shared)) {}

    // Goes out as cycle 0 without an epoch, so the consumer takes it only until this source's
    // first restart is recorded.
    void deliver_packet(CapturePacket packet) override { put(std::move(packet), 0, std::nullopt); }

    // The device position is dropped, because without an epoch there is no clock it could be
    // compared on.
    void deliver_packet_in_cycle(CapturePacket packet, std::uint64_t cycle, std::uint64_t) override {
        put(std::move(packet), cycle, std::nullopt);
    }

    void deliver_packet_with_epoch(CapturePacket packet, std::uint64_t epoch, std::uint64_t device_position,
                                   std::uint64_t cycle) override {
        put(std::move(packet), cycle, CaptureEvent::Epoch{epoch, device_position});
    }

    void report_fault(std::string message, std::string backend, CaptureSourceKind kind) override {
        {
            std::lock_guard guard(shared_->fault_lock);
            FaultRecord& record = shared_->fault;
            record.message = message;
            record.backend = std::move(backend);
            record.kind = kind;
            // Saturates at the maximum, since wrapping round could make a new fault match a
            // counter the session has already seen.
            if (record.counter != std::numeric_limits<std::uint64_t>::max()) ++record.counter;
        }
        (void)events_.try_send(CaptureEvent{CaptureEvent::FaultWakeup{std::move(message)}});
    }

    void report_restart(std::string backend, std::uint64_t cycle, CaptureSourceKind kind, bool recovered,
                        bool fault) override {
        std::lock_guard guard(shared_->restart_lock);
        std::optional<RestartRecord>& slot = shared_->restarts[source_index(kind)];
        // Lets a record move forward only: to a higher cycle, or within one cycle from restarting
        // to recovered. A late "restarting" report for cycle 2 can't undo "recovered" for cycle 2.
        if (!slot || cycle > slot->cycle || (cycle == slot->cycle && !slot->recovered && recovered)) {
            slot = RestartRecord{std::move(backend), cycle, kind, recovered, fault};
        }
    }

private:
    void put(CapturePacket packet, std::uint64_t cycle, std::optional<CaptureEvent::Epoch> epoch) {
        const std::size_t kind = source_index(packet.kind);
        // A packet the queue doesn't take is dropped and counted under its source, so a slow
        // consumer loses audio and doesn't stall the worker.
        if (!events_.try_send(CaptureEvent{CaptureEvent::Packet{std::move(packet), cycle, epoch}})) {
            shared_->dropped_packets[kind].fetch_add(1, std::memory_order_relaxed);
        }
    }

    concurrency::Sender<CaptureEvent> events_;
    std::shared_ptr<CaptureShared> shared_;
};

// Requests every stop, then joins the last started first; the first error wins.
std::expected<void, E> stop_sources(std::vector<std::unique_ptr<CaptureSource>> sources) {
    // Asking all the sources first lets them wind down in parallel. They then share one deadline,
    // so the total wait is about one stop budget and not one per source.
    for (auto& source : sources) source->request_stop();
    const auto deadline = Clock::now() + kCaptureStopBudget;
    std::expected<void, E> first;
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        auto joined = join_capture_worker(**it, deadline);
        // Later sources are still joined after a failure, but their errors are discarded.
        if (!joined && first) first = std::move(joined);
    }
    return first;
}

StartFailure refused(E error) { return StartFailure{std::move(error), false}; }

// Whether a packet of `packet.kind` in `cycle` is one the consumer takes; a
// first packet of a recovered restart acknowledges it.
bool accept_packet(CaptureSession& session, const CaptureEvent::Packet& packet) {
    const std::size_t kind = source_index(packet.packet.kind);
    std::lock_guard guard(session.shared->restart_lock);
    const std::optional<RestartRecord>& slot = session.shared->restarts[kind];
    // Before the first restart only packets of the original stream, cycle 0, are valid.
    if (!slot) return packet.cycle == 0;
    // Rejects packets still queued from before the restart. With cycle 1 recovered, a leftover
    // packet of cycle 0 is skipped, and while cycle 1 is still restarting nothing from this source
    // passes.
    if (!slot->recovered || packet.cycle != slot->cycle) return false;
    session.acknowledged_restarts[kind] = std::pair{slot->cycle, slot->recovered};
    return true;
}

}  // namespace

std::string_view authorization_state_name(AuthorizationState state) {
    switch (state) {
    case AuthorizationState::Authorized: return "authorized";
    case AuthorizationState::NotDetermined: return "not determined";
    case AuthorizationState::Denied: return "denied";
    case AuthorizationState::Restricted: return "restricted";
    case AuthorizationState::NotGranted: return "not granted";
    case AuthorizationState::Unsupported: return "unsupported";
    }
    // Reached for a value outside the enumeration.
    return "unsupported";
}

std::expected<CaptureConsent, PlatformAudioError> create_capture_consent(std::uint8_t sources) {
    if (sources == 0) return std::unexpected(E::invalid_input("capture consent must disclose at least one track"));
    return CaptureConsent{std::chrono::system_clock::now(), sources};
}

// Opens in a fixed order, from checks without side effects to starting workers. Failures up to the
// first start carry cleanup_unconfirmed as false, because nothing is running yet.
std::expected<CaptureSession, StartFailure> open_capture_session(const CaptureConfig& config,
                                                                const CaptureConsent& consent,
                                                                CaptureBackend& backend) {
    if (auto valid = validate_capture_config(config); !valid) return std::unexpected(refused(std::move(valid.error())));
    for (CaptureSourceKind kind : kSourceOrder) {
        // Each selected source must have been disclosed. Consent may cover more than the request:
        // consent to both kinds allows a capture of the system alone.
        if ((config.sources & source_bit(kind)) && !(consent.disclosed & source_bit(kind))) {
            return std::unexpected(refused(E{E::AuthorizationRequired{kind}}));
        }
    }
    // Authorization for all selected sources is checked before one starts, so a denied microphone
    // doesn't leave system capture to be rolled back.
    for (CaptureSourceKind kind : kSourceOrder) {
        if (!(config.sources & source_bit(kind))) continue;
        auto state = backend.authorization_state(kind);
        if (!state) return std::unexpected(refused(std::move(state.error())));
        if (*state == AuthorizationState::Authorized) continue;
        if (*state == AuthorizationState::Unsupported) {
            return std::unexpected(
                refused(E{E::Unsupported{std::string(backend.name()), kind, std::string(backend.platform())}}));
        }
        return std::unexpected(
            refused(E{E::PermissionState{kind, std::string(authorization_state_name(*state))}}));
    }

    auto [sender, receiver] = concurrency::make_bounded_channel<CaptureEvent>(config.event_queue_capacity);
    auto shared = std::make_shared<CaptureShared>();
    CaptureSession session{std::move(receiver), {}, {}, shared, config.event_queue_capacity, 0, false, config.sources};
    // Only the workers keep the sink: the queue closes when the last one ends.
    auto sink = std::make_shared<SessionSink>(std::move(sender), shared);
    for (CaptureSourceKind kind : kSourceOrder) {
        if (!(config.sources & source_bit(kind))) continue;
        auto started = backend.start_capture_worker(kind, config, sink);
        if (started) {
            session.started_sources.push_back(std::move(*started));
            continue;
        }
        // Sources started earlier in this loop are stopped and joined before the error is
        // returned. If that works, the start error passes through as it is. If not, both texts are
        // merged and the cleanup is marked unconfirmed, since a worker may still be running.
        auto rolled_back = stop_sources(std::move(session.started_sources));
        if (rolled_back) return std::unexpected(std::move(started.error()));
        return std::unexpected(StartFailure{
            E::stream(fmt::format("{}; native capture startup rollback also failed: {}",
                                  started.error().error.message(), rolled_back.error().message())),
            true});
    }
    return session;
}

// Returns a fault once. The record holds just the latest one, so two faults between calls yield a
// single notice with the second message.
std::optional<CaptureNotice> take_capture_fault(CaptureSession& session) {
    std::lock_guard guard(session.shared->fault_lock);
    const FaultRecord& record = session.shared->fault;
    if (!record.message || record.counter == session.last_fault_seen) return std::nullopt;
    session.last_fault_seen = record.counter;
    return CaptureNotice{*record.message, record.backend, record.kind};
}

// Skips stale packets without extending the wait, because the deadline is fixed on entry. Fault
// wakeups pass unfiltered, and their details come from take_capture_fault.
std::expected<CaptureEvent, NoCaptureEvent> next_capture_event(CaptureSession& session, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        auto received = session.events.recv_before(deadline);
        if (!received) {
            return std::unexpected(received.error() == concurrency::RecvError::Timeout ? NoCaptureEvent::TimedOut
                                                                                       : NoCaptureEvent::Closed);
        }
        auto* packet = std::get_if<CaptureEvent::Packet>(&received->value);
        if (!packet || accept_packet(session, *packet)) return std::move(*received);
        // Ends the call on time even when the queue keeps supplying packets that are rejected.
        if (Clock::now() >= deadline) return std::unexpected(NoCaptureEvent::TimedOut);
    }
}

std::expected<void, PlatformAudioError> end_capture_continuation(CaptureSession& session) {
    // The sources leave the session whatever the result, so a second call finds nothing to stop.
    auto stopped = stop_sources(std::move(session.started_sources));
    session.started_sources.clear();
    if (!stopped) {
        session.shutdown_failed = true;
        return stopped;
    }
    // Without this flag that second call would report success although an earlier shutdown failed.
    // Once set, the flag makes each later call fail.
    if (session.shutdown_failed) {
        return std::unexpected(
            E::stream("capture continuation remains active because native shutdown previously failed"));
    }
    return {};
}

}  // namespace capture
