/*
 * Runs one block of audio through the plug-in, in place. process_block first validates the whole
 * request, then cuts the block into chunks; for each it fills the parameter store, the event list
 * and the bus buffers, makes the process call and copies the result back over the caller's
 * samples. check_ready compares the plug-in's state and layout generation with those of the last
 * activation, both before and after each call, so a change made by the plug-in ends the block with
 * an error. refresh_latency and reset_processor_state handle the work between blocks.
 */
#include "vst3host/runtime/block_processing.hpp"

#include <algorithm>

#include "vst3/controller.h"
#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/midi_mapping.hpp"
#include "vst3host/runtime/parameter_store.hpp"

namespace vst3host {

namespace {

// Restart requests that end an offline run. check_ready tests them only when the settings say
// offline; in realtime the layout generation decides.
constexpr std::uint32_t kBounceRestarts =
    VST3_RESTART_RELOAD_COMPONENT | VST3_RESTART_IO_CHANGED | VST3_RESTART_LATENCY_CHANGED;

const ProcessClock kDefaultClock;

bool has_mapped_change(std::span<const MappedChange> changes, std::uint32_t id) {
    // Needs the changes sorted by parameter_id; in another order the search could miss an entry
    // and let a pending edit compete with it.
    const auto at = std::lower_bound(changes.begin(), changes.end(), id,
                                     [](const MappedChange& c, std::uint32_t v) { return c.parameter_id < v; });
    return at != changes.end() && at->parameter_id == id;
}

// Pending edits on the first chunk: automation and mapped controllers win,
// every other edit at its own offset inside the chunk.
void write_pending_edits(HostedProcessor& processor, const AutomationLanes& lanes,
                         std::span<const MappedChange> mapped, std::uint64_t chunk_frames, std::size_t mapped_queues) {
    // Room for the queues already written for lanes and mapped controllers, plus the usual limit
    // for edits, so automation does not use up the space meant for edits.
    const std::size_t budget = lanes.size() + mapped_queues + kParameterLaneLimit;
    const auto last = static_cast<std::int64_t>(chunk_frames) - 1;
    for (const ParameterEdit& edit : processor.pending_edits) {
        // An edit that loses to automation or a controller is dropped, not postponed, since the
        // list is cleared below.
        if (lanes.has_lane(edit.parameter_id) || has_mapped_change(mapped, edit.parameter_id)) continue;
        // In a chunk of 64 frames, an offset of 100 becomes 63 and -5 becomes 0. The chunk needs
        // at least one frame, or the upper bound would fall below the lower one.
        const auto offset = static_cast<std::int32_t>(std::clamp<std::int64_t>(edit.sample_offset, 0, last));
        write_parameter_edit(*processor.input_changes, edit, offset, budget);
    }
    processor.pending_edits.clear();
}

// One IAudioProcessor::process call for the chunk set up in the buffers.
std::expected<void, Vst3HostError> process_call(HostedProcessor& processor, std::uint64_t frames,
                                                Vst3ProcessContext& context) {
    // Repeated for each chunk, because the layout may have changed since the block began or since
    // the previous chunk ended.
    if (auto ready = check_ready(processor); !ready) return ready;
    BusBuffers& buffers = processor.buffers;
    const OutputCapture* capture = processor.output_capture ? &*processor.output_capture : nullptr;
    Vst3ProcessData data{};
    data.process_mode = processor.settings.offline ? VST3_PROCESS_OFFLINE : VST3_PROCESS_REALTIME;
    data.symbolic_sample_size = VST3_SAMPLE_32;
    data.num_samples = static_cast<std::int32_t>(frames);
    data.num_inputs = static_cast<std::int32_t>(buffers.inputs().size());
    // A direction without buses is passed as a null pointer with a count of 0.
    data.inputs = buffers.inputs().empty() ? nullptr : buffers.inputs().data();
    data.num_outputs = static_cast<std::int32_t>(buffers.outputs().size());
    data.outputs = buffers.outputs().empty() ? nullptr : buffers.outputs().data();
    data.input_parameter_changes = processor.input_changes->changes_if_any();
    data.output_parameter_changes = capture != nullptr ? capture->parameter_changes() : nullptr;
    data.input_events = events_if_any(*processor.input_events);
    data.output_events = capture != nullptr ? capture->event_list() : nullptr;
    data.process_context = &context;
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    if (const vst3_tresult result = audio->vtbl->process(audio, &data); result != VST3_RESULT_OK) {
        return std::unexpected(Vst3HostError::abi_call_failed("IAudioProcessor::process", result));
    }
    // A restart the plug-in requested during the call fails this block.
    return check_ready(processor);
}

std::expected<void, Vst3HostError> check_block_audio(const HostedProcessor& processor, std::size_t frames,
                                                     const ChannelView& audio, const ProcessRequest& request) {
    // The view reports fewer frames than the block needs, so the error should name the channel at
    // fault: channel 0 if its length equals the reported one, otherwise channel 1.
    if (audio.frames() < frames) {
        const std::size_t shorter = audio.channel(0).size() == audio.frames() ? 0 : 1;
        return std::unexpected(
            Vst3HostError::bus_frame_mismatch(BusDirection::Input, 0, shorter, audio.frames(), frames));
    }
    const std::optional<std::uint32_t> bus = processor.buffers.sidechain_bus();
    // The sidechain is measured against the channel count of the bus that will receive it. Without
    // an active sidechain bus there is nothing to compare, and write_sidechain ignores the signal.
    if (request.sidechain && bus) {
        const auto channels = static_cast<std::size_t>(processor.bus_layout.inputs[*bus].channels);
        return check_sidechain_view(*request.sidechain, channels, frames);
    }
    return {};
}

}  // namespace

std::expected<void, Vst3HostError> check_ready(const HostedProcessor& processor) {
    const HostComponentHandler& handler = processor.handler();
    // Tested first, so an offline run reports the changed layout even if the processor has been
    // stopped in the meantime.
    if (processor.settings.offline && (handler.restart_flags() & kBounceRestarts) != 0) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::BounceLayoutChanged));
    }
    if (!processor.plugin->processing) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::SharedProcessorUnavailable));
    }
    if (processor.prepared_layout_generation == handler.layout_generation()) return {};
    // The generation differs from the prepared one. The error names the part the caller has to
    // prepare again: explicit event inputs come first, then captured output events, then the audio
    // layout.
    if (processor.event_inputs) return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventInputsNeedPreparation));
    if (processor.output_capture && processor.output_capture->events) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventOutputsNeedPreparation));
    }
    return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::AudioLayoutNeedsPreparation));
}

std::expected<std::uint32_t, Vst3HostError> refresh_latency(HostedProcessor& processor) {
    HostComponentHandler& handler = processor.handler();
    const bool changed = (handler.clear_restart_flags(VST3_RESTART_LATENCY_CHANGED) & VST3_RESTART_LATENCY_CHANGED) != 0;
    // Latency is asked for after a fresh activation when the plug-in announced a change or is not
    // running. The explicit deactivate matters: activate_processor would otherwise see a matching
    // rate and block size and return without doing anything.
    if (changed || !processor.plugin->processing) {
        deactivate_processor(processor);
        if (auto activated = activate_processor(processor, processor.prepared_rate, processor.prepared_max_block);
            !activated) {
            deactivate_processor(processor);
            // The flag was cleared above, so the change is announced again and the failed attempt
            // does not lose it.
            handler.restart_component(VST3_RESTART_LATENCY_CHANGED);
            return std::unexpected(activated.error());
        }
    }
    Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
    return audio->vtbl->get_latency_samples(audio);
}

std::expected<void, Vst3HostError> process_block(HostedProcessor& processor, std::size_t frames,
                                                 const ChannelView& audio, const ProcessRequest& request) {
    // All checks on the request run before the first chunk, so a malformed request is refused
    // before the plug-in is called or the audio is altered.
    if (auto ready = check_ready(processor); !ready) return ready;
    auto lanes = check_automation_lanes(request.lanes, frames, processor.parameter_lane_limit);
    if (!lanes) return std::unexpected(Vst3HostError::automation(lanes.error()));
    if (auto fits = check_block_audio(processor, frames, audio, request); !fits) return fits;
    if (auto events = check_event_inputs(processor, request, frames); !events) return events;
    auto mapped = map_controller_events(processor, request.controllers, frames, *lanes, request.mapped_changes);
    if (!mapped) return std::unexpected(mapped.error());
    // An empty block is still validated, but returns before the pending edits are drained and so
    // leaves them for a block with frames.
    if (frames == 0) return {};
    // Mapped changes were computed from one state of the controller mapping. If the handler's
    // generation has moved on, they may address the wrong parameters. A block without mapped
    // changes does not depend on the mapping and passes.
    const auto mapping_current = [&]() -> std::expected<void, Vst3HostError> {
        if (mapped->empty() || processor.midi_mapping->generation == processor.handler().mapping_generation()) return {};
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::MidiMappingChanged));
    };

    processor.handler().drain_parameter_edits(processor.pending_edits);
    const ProcessClock& clock = request.clock != nullptr ? *request.clock : kDefaultClock;
    const ClockCallback* callback = clock.clock_callback();
    // Dereferences callback without a test, so it is handed to queue_note_events only when the
    // clock has a callback.
    const QuarterNoteClock note_clock = [callback](std::int32_t frame) -> std::expected<double, Vst3HostError> {
        return (*callback)(static_cast<std::uint64_t>(frame), 1).position_quarter_notes;
    };
    HostParameterChanges& store = *processor.input_changes;
    HostEventList& events = *processor.input_events;
    const auto n = static_cast<std::uint64_t>(frames);
    for (std::uint64_t s = 0; s < n;) {
        // The chunk length starts from the prepared maximum and is then limited by the lanes and
        // the controllers. With 1200 frames, a maximum of 512 and no lanes or controller changes,
        // the chunks are [0, 512), [512, 1024) and [1024, 1200).
        const std::uint64_t e = controller_chunk_end(
            *mapped, s, automation_chunk_end(*lanes, s, s + std::min<std::uint64_t>(processor.prepared_max_block, n - s)));
        const std::uint64_t m = e - s;
        auto context = chunk_process_context(clock, processor.prepared_rate, s, m);
        if (!context) return std::unexpected(context.error());

        // The store is reused between chunks. Entries left from the previous one would be sent
        // again at offsets that no longer apply.
        clear_parameter_store(store);
        if (auto written = write_automation_chunk(*lanes, store, s, e); !written) {
            return std::unexpected(Vst3HostError::automation(written.error()));
        }
        auto mapped_queues = write_mapped_changes(*mapped, store, s, e);
        if (!mapped_queues) return std::unexpected(Vst3HostError::automation(mapped_queues.error()));
        // Comes after the automation and the mapped changes, whose queue count feeds the budget
        // for edits.
        if (s == 0) write_pending_edits(processor, *lanes, *mapped, m, *mapped_queues);

        clear_input_events(events);
        auto notes = queue_note_events(events, request.notes, static_cast<std::int64_t>(s),
                                       static_cast<std::int64_t>(e), static_cast<std::int64_t>(n),
                                       callback != nullptr ? &note_clock : nullptr);
        if (!notes) return std::unexpected(notes.error());
        // Checked before the call, so parameters from an outdated mapping do not reach the
        // plug-in, and again after it, since the plug-in may change its mapping while processing.
        if (auto current = mapping_current(); !current) return current;
        if (request.routed) {
            if (auto routed = queue_chunk_events(events, request.routed->events, s, e); !routed) return routed;
        }

        const bool mono = audio.channel_count() == 1;
        const ChannelView chunk = slice_channel_view(audio, s, e);
        // A mono view serves as both left and right. A mono bus then receives the unchanged
        // signal, because the average of two equal samples is the sample itself.
        processor.buffers.write_stereo_input(chunk.channel(0), chunk.channel(mono ? 0 : 1));
        // Has to follow write_stereo_input, which zeroes the input buses after the first and would
        // erase the sidechain.
        if (request.sidechain) processor.buffers.write_sidechain(slice_channel_view(*request.sidechain, s, e));
        processor.buffers.set_up_chunk(request.sidechain.has_value());
        if (processor.output_capture) prepare_output_capture(*processor.output_capture, s, m);
        auto called = process_call(processor, m, *context);
        // Done before the result is examined, so routed events leave the list even when the call
        // failed.
        if (request.routed) clear_input_events(events);
        if (!called) return called;
        // The capture's positions are block-relative: what it holds covers [0, e).
        if (processor.output_capture) finish_output_capture(*processor.output_capture, e);
        // Overwrites the caller's samples for this chunk. If a later chunk fails, the chunks
        // before it keep their processed audio.
        processor.buffers.read_stereo_output(chunk.channel(0), chunk.channel(mono ? 0 : 1));
        if (auto current = mapping_current(); !current) return current;
        s = e;
    }
    return {};
}

std::expected<void, Vst3HostError> process_stereo_block(HostedProcessor& processor, std::span<float> left,
                                                        std::span<float> right, std::span<const NoteRecord> notes,
                                                        const AutomationLanes& lanes, const ProcessClock& clock) {
    // An explicitly requested layout may have buses that a left and right pair cannot describe, so
    // such processors are refused here.
    if (std::holds_alternative<AudioLayoutRequest>(processor.audio_layout)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::UsePlanarEntryPoint));
    }
    // process_block prepares and finishes the capture chunk by chunk but does not empty it, so
    // this is done here. It is emptied again on failure, so the output of a half-finished block is
    // not taken for a result.
    if (processor.output_capture) reset_output_capture(*processor.output_capture);
    // Channels of unequal length are processed up to the shorter one; the rest of the longer one
    // stays untouched.
    const std::size_t frames = std::min(left.size(), right.size());
    ProcessRequest request;
    request.lanes = lanes;
    request.notes = notes;
    request.clock = &clock;
    auto processed = process_block(processor, frames, ChannelView::stereo(left, right), request);
    if (!processed && processor.output_capture) reset_output_capture(*processor.output_capture);
    return processed;
}

void reset_processor_state(HostedProcessor& processor) {
    if (processor.output_capture) reset_output_capture(*processor.output_capture);
    // Switching processing off and on asks the plug-in to drop running state such as tails,
    // without a new activation. The processing flag stays true, since the plug-in ends up running
    // again.
    if (processor.plugin->processing) {
        Vst3IAudioProcessor* audio = processor.plugin->audio_processor();
        audio->vtbl->set_processing(audio, 0);
        audio->vtbl->set_processing(audio, 1);
    }
}

}  // namespace vst3host
