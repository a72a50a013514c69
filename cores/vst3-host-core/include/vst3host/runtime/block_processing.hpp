#pragma once
// Host blocks through a running hosted processor: the readiness check, the
// chunk loop (one IAudioProcessor::process call per chunk, each with its
// context, parameter queues and events), latency refresh and reset.
//
// Every entry runs under the track insert's lock on whichever thread holds
// it. Processing neither allocates nor waits: the only lock taken is a
// try-lock of the component handler's edit queue.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "vst3host/channel_view.hpp"
#include "vst3host/com/event_list.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/runtime/automation_lanes.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/midi_controllers.hpp"
#include "vst3host/runtime/process_clock.hpp"

namespace vst3host {

// Another processor's output events for this block, at absolute positions
// sorted ascending.
struct RoutedEventSource {
    double sample_rate = 0.0;
    std::uint64_t frames = 0;
    std::span<const RoutedEvent> events;
};

// Everything of one host block besides its audio, borrowed for the call.
struct ProcessRequest {
    std::optional<ChannelView> sidechain;
    AutomationLanes lanes;
    std::span<const NoteRecord> notes;  // block-relative frames, for event input bus 0
    std::optional<RoutedEventSource> routed;
    std::span<const MidiControllerEvent> controllers;  // through the prepared mapping
    MappedChangeStorage* mapped_changes = nullptr;     // the caller's storage for them
    const ProcessClock* clock = nullptr;  // the default transport when null
};

// Whether blocks may pass: kind 12 in offline mode after a reload, I/O or
// latency restart; kind 47 when not processing; after a layout change kind
// 20 (with an event input selection), 17 (with captured event outputs) or 34.
[[nodiscard]] std::expected<void, Vst3HostError> check_ready(const HostedProcessor& processor);

// [main-thread] After a latency restart (or when not processing) activates
// again at the prepared rate and block, then answers getLatencySamples.
// A failed activation leaves the processor deactivated with the latency
// restart still pending, and returns its error.
[[nodiscard]] std::expected<std::uint32_t, Vst3HostError> refresh_latency(HostedProcessor& processor);

// Runs `frames` frames of `audio` (mono or stereo, processed in place)
// through the plug-in in chunks of at most the prepared block, cut further
// at automation boundaries. Errors: those of check_ready; kind 46 for lanes
// that fail their check (before anything is processed) or a queue that runs
// out; kind 39 when `audio` holds fewer than `frames` frames; kinds 42 and
// 43 for a sidechain that does not fit its bus; clock errors (44, 45);
// kind 7 "IAudioProcessor::process"; a readiness failure after a call (a
// restart requested during it). Chunks before a failure stay processed.
[[nodiscard]] std::expected<void, Vst3HostError> process_block(HostedProcessor& processor, std::size_t frames,
                                                               const ChannelView& audio,
                                                               const ProcessRequest& request);

// The stereo insert entry: min(left, right) frames with notes, lanes and a
// clock. Kind 9 for a requested layout. The output capture is reset before
// the block and again when the block fails.
[[nodiscard]] std::expected<void, Vst3HostError> process_stereo_block(HostedProcessor& processor,
                                                                      std::span<float> left, std::span<float> right,
                                                                      std::span<const NoteRecord> notes,
                                                                      const AutomationLanes& lanes,
                                                                      const ProcessClock& clock);

// [main-thread] Resets the output capture and, when processing, calls
// setProcessing(0) then setProcessing(1); results are ignored and the
// active and processing flags stay.
void reset_processor_state(HostedProcessor& processor);

}  // namespace vst3host
