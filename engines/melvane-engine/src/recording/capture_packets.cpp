/*
 * Turns capture session events into receipts: samples, a wait that timed out, or an end.
 */
#include "engine/recording/capture_packets.hpp"

namespace engine {

std::optional<capture::CaptureNotice> take_capture_notice(capture::CaptureSession& session) {
    return capture::take_capture_fault(session);
}

CaptureReceipt receive_capture_packet(capture::CaptureSession& session, std::chrono::milliseconds timeout) {
    auto event = capture::next_capture_event(session, timeout);
    if (!event) {
        // Only a timeout means that waiting again makes sense. Any other reason for having no
        // event ends the capture.
        if (event.error() == capture::NoCaptureEvent::TimedOut) return CaptureWaitTimedOut{};
        return CaptureEnded{};
    }
    if (auto* wakeup = std::get_if<capture::CaptureEvent::FaultWakeup>(&event->value)) {
        return CaptureEnded{std::move(wakeup->message)};
    }
    // An event is either a wakeup or a packet, and std::get would throw otherwise.
    auto& packet = std::get<capture::CaptureEvent::Packet>(event->value).packet;
    return CapturedSamples{std::move(packet.samples), packet.sample_rate, packet.channels};
}

}  // namespace engine
