#pragma once
// MIDI controllers of a hosted processor: preparing its controller mapping
// from IMidiMapping2 or IMidiMapping, turning a block's controller events
// into parameter changes, and the checks of a block's event inputs.

#include <cstdint>
#include <expected>
#include <span>

#include "vst3host/host_error.hpp"
#include "vst3host/runtime/automation_lanes.hpp"
#include "vst3host/runtime/block_processing.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/midi_controllers.hpp"

namespace vst3host {

// [main-thread] Reads the controller's assignments for the requested event
// input buses and installs them as the processor's mapping (replacing the
// store of parameter queues when more parameters are mapped than before).
// Errors: kind 30 for a bad request, bus or assignment; kind 31 past the
// limit; kind 7 "getBusInfo(event input)", "getMidi1ControllerAssignments",
// "getMidi2ControllerAssignments" or "getMidiControllerAssignment"; kind 29
// when the plug-in changed its mapping meanwhile. A failure keeps the
// previous mapping.
[[nodiscard]] std::expected<void, Vst3HostError> map_midi_controllers(HostedProcessor& processor,
                                                                      const MidiMappingRequest& request);

// The block's mapped changes in `storage`, sorted by parameter, then offset
// (the latest event at one sample wins); parameters with an automation lane
// are left out. Errors: kind 28 without a mapping, kind 29 for a stale one,
// kind 32 for an event outside the block, of a bad address or value, kind 33
// when `storage` reaches its limit.
[[nodiscard]] std::expected<std::span<const MappedChange>, Vst3HostError> map_controller_events(
    const HostedProcessor& processor, std::span<const MidiControllerEvent> events, std::uint64_t frames,
    const AutomationLanes& lanes, MappedChangeStorage* storage);

// `proposed_end` lowered so that every parameter's first change starts a
// chunk and no parameter needs more than 32 points in one.
std::uint64_t controller_chunk_end(std::span<const MappedChange> changes, std::uint64_t chunk_start,
                                   std::uint64_t proposed_end);

// One queue per parameter with changes in [chunk_start, chunk_end), held as
// steps; the number of queues written, or QueueUnavailable.
[[nodiscard]] std::expected<std::size_t, AutomationError> write_mapped_changes(std::span<const MappedChange> changes,
                                                                               HostParameterChanges& store,
                                                                               std::uint64_t chunk_start,
                                                                               std::uint64_t chunk_end);

// The event inputs of a block before its first chunk. Errors: kind 20 when
// routed events or an event input selection meet unprepared event inputs;
// kinds 26 and 27 for a routed source of another rate or length; kind 22
// when the events do not fit the input list; kind 23 for a note, routed or
// controller event outside its bus, channel or block.
[[nodiscard]] std::expected<void, Vst3HostError> check_event_inputs(const HostedProcessor& processor,
                                                                    const ProcessRequest& request,
                                                                    std::uint64_t frames);

}  // namespace vst3host
