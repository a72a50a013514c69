#pragma once
// Where capture workers put their packets and report faults and restarts.
// One sink is shared by reference count between a session and every worker it
// started; every operation may be called from several workers at once and
// never blocks.

#include <cstdint>
#include <string>

#include "capture/capture_packet.hpp"
#include "capture/source_kind.hpp"

namespace capture {

class CaptureSink {
public:
    virtual ~CaptureSink() = default;

    // [any-thread] A packet of recovery cycle 0 without clock epoch.
    virtual void deliver_packet(CapturePacket packet) = 0;
    // [any-thread] A packet of `cycle` without clock epoch; the position is not kept.
    virtual void deliver_packet_in_cycle(CapturePacket packet, std::uint64_t cycle, std::uint64_t device_position) = 0;
    // [any-thread] A packet of `cycle` on clock `epoch` (not 0) at `device_position` frames.
    virtual void deliver_packet_with_epoch(CapturePacket packet, std::uint64_t epoch, std::uint64_t device_position,
                                           std::uint64_t cycle) = 0;
    // [any-thread] A fault that ended a worker.
    virtual void report_fault(std::string message, std::string backend, CaptureSourceKind kind) = 0;
    // [any-thread] A stream restart of `cycle` began (`recovered` false) or
    // succeeded (true); `fault` is false when the default endpoint changed.
    virtual void report_restart(std::string backend, std::uint64_t cycle, CaptureSourceKind kind, bool recovered,
                                bool fault) = 0;
};

}  // namespace capture
