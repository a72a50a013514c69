/*
 * Brings a hosted plug-in from idle to processing and back again. activate_processor checks the
 * rate, returns at once when the present preparation still fits, and otherwise shuts the plug-in
 * down and runs prepare, which arranges the buses, sends the process setup, activates the buses
 * and calls setActive(1). Buffers are then sized and processing is switched on. The active and
 * processing flags of the plug-in record how far this got, so deactivate_processor can undo the
 * steps that succeeded, both after a failure and for an ordinary stop.
 */
#include "vst3host/runtime/activation.hpp"

#include <fmt/format.h>

#include <cmath>

#include "vst3host/model/bus_arrangement.hpp"

namespace vst3host {

namespace {

// A plug-in that does not implement setActive or setProcessing still counts as having agreed.
// setupProcessing gets no such leeway: prepare compares it with VST3_RESULT_OK directly.
bool accepted(vst3_tresult result) { return result == VST3_RESULT_OK || result == VST3_NOT_IMPLEMENTED; }

// Channel counts of the read-back topology; the bound buses are the active ones.
BusLayout layout_of(const BoundLayout& bound) {
    BusLayout layout;
    for (const AudioBusInfo& bus : bound.topology.inputs)
        layout.inputs.push_back(BusChannels{bus.channel_count, false});
    for (const AudioBusInfo& bus : bound.topology.outputs)
        layout.outputs.push_back(BusChannels{bus.channel_count, false});
    // Buses start out inactive above, and bus_index selects the entry to switch on, so it must be
    // below the bus count of its direction. With two inputs and only index 1 bound, input 0 stays
    // inactive and input 1 becomes active.
    for (const BoundBus& bus : bound.inputs) layout.inputs[bus.bus_index].active = true;
    for (const BoundBus& bus : bound.outputs) layout.outputs[bus.bus_index].active = true;
    return layout;
}

std::expected<void, Vst3HostError> arrange_buses(HostedProcessor& processor) {
    PluginObjects& plugin = *processor.plugin;
    if (const auto* request = std::get_if<AudioLayoutRequest>(&processor.audio_layout)) {
        auto bound = apply_requested_layout(plugin.component(), plugin.audio_processor(), *request);
        if (!bound) return std::unexpected(bound.error());
        // Derived before the move below takes the contents of *bound. The stereo branch leaves
        // bound_layout alone, and prepare uses its presence to decide whether the buses are
        // compared again after activation.
        processor.bus_layout = layout_of(*bound);
        processor.bound_layout = std::move(*bound);
        return {};
    }
    const auto& stereo = std::get<StereoInsertLayout>(processor.audio_layout);
    auto negotiated = negotiate_bus_arrangements(plugin.component(), plugin.audio_processor(), stereo.sidechain_bus);
    if (!negotiated) return std::unexpected(negotiated.error());
    processor.bus_layout = std::move(*negotiated);
    return {};
}

// Steps from the bus arrangement to setActive(1) and the reads after it.
std::expected<void, Vst3HostError> prepare(HostedProcessor& processor, double sample_rate, std::size_t block) {
    PluginObjects& plugin = *processor.plugin;
    Vst3IComponent* component = plugin.component();
    Vst3IAudioProcessor* audio = plugin.audio_processor();
    if (auto arranged = arrange_buses(processor); !arranged) return arranged;

    Vst3ProcessSetup setup{.process_mode = processor.settings.offline ? VST3_PROCESS_OFFLINE : VST3_PROCESS_REALTIME,
                           .symbolic_sample_size = VST3_SAMPLE_32,
                           .max_samples_per_block = static_cast<std::int32_t>(block),
                           .sample_rate = sample_rate};
    // VST3 expects the setup while the component is inactive, so this comes before setActive(1).
    // The block size sent here is the limit that process_block later keeps its chunks within.
    if (const vst3_tresult set_up = audio->vtbl->setup_processing(audio, &setup); set_up != VST3_RESULT_OK) {
        return std::unexpected(Vst3HostError::abi_call_failed("setupProcessing", set_up));
    }
    if (auto buses = activate_audio_buses(processor); !buses) return buses;
    // With an explicit list, a bus that cannot be activated fails the preparation. Without one, an
    // event input is activated with no result examined, so preparation goes on either way.
    if (processor.event_inputs) {
        if (auto events = activate_event_buses(component, BusDirection::Input, *processor.event_inputs); !events) {
            return events;
        }
    } else {
        activate_event_input(component);
    }
    if (processor.output_capture) {
        if (auto outputs = activate_output_event_buses(*processor.output_capture, component); !outputs) return outputs;
    }

    if (const vst3_tresult active = component->vtbl->set_active(component, 1); !accepted(active)) {
        return std::unexpected(Vst3HostError::abi_call_failed("setActive(1)", active));
    }
    // Set as soon as the call succeeds, because the checks below can still fail and
    // deactivate_processor sends setActive(0) only when this flag is true.
    plugin.active = true;

    // The plug-in may not change its buses while activating.
    if (processor.bound_layout) {
        auto checked = check_bound_layout(component, audio, *processor.bound_layout);
        if (!checked) return std::unexpected(checked.error());
    }
    if (processor.output_capture) {
        if (auto installed = install_output_event_buses(*processor.output_capture, component); !installed) {
            return installed;
        }
    }
    if (processor.event_inputs) {
        auto infos =
            event_bus_infos(component, BusDirection::Input, std::span<const std::uint32_t>(*processor.event_inputs));
        if (!infos) return std::unexpected(infos.error());
        processor.event_input_infos = std::move(*infos);
    }
    return {};
}

}  // namespace

std::expected<void, Vst3HostError> activate_processor(HostedProcessor& processor, double sample_rate,
                                                      std::size_t block_frames) {
    // NaN compares false with both limits, so it needs the isfinite test. The limits themselves
    // are valid rates.
    if (!std::isfinite(sample_rate) || sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate) {
        return std::unexpected(Vst3HostError::invalid_audio_configuration(fmt::format("invalid rate {}", sample_rate)));
    }
    const std::size_t block = clamp_block_frames(block_frames);
    PluginObjects& plugin = *processor.plugin;
    HostComponentHandler& handler = processor.handler();
    // A smaller block or a nearly equal rate keeps the current preparation. Prepared for 48000 Hz
    // and 512 frames, a request for 48000.3 Hz and 256 frames returns here, while 44100 Hz or 1024
    // frames prepares again.
    if (plugin.active && plugin.processing && std::abs(processor.prepared_rate - sample_rate) < 0.5 &&
        block <= processor.prepared_max_block && processor.prepared_layout_generation == handler.layout_generation()) {
        return {};
    }

    // A MIDI controller mapping prepared before must be prepared again.
    handler.raise_mapping_generation();
    deactivate_processor(processor);
    if (processor.output_capture) reset_output_capture(*processor.output_capture);
    // Read before prepare so that a layout change reported while the plug-in is being set up shows
    // as a difference further down. Reading it afterwards would hide that change.
    const std::uint32_t generation = handler.layout_generation();

    if (auto prepared = prepare(processor, sample_rate, block); !prepared) {
        // prepare may fail after setActive(1) went through, so the plug-in has to be taken back
        // down here.
        deactivate_processor(processor);
        return prepared;
    }

    processor.prepared_layout_generation = generation;
    // A changed layout needs new buses and a new sidechain choice. With the same layout the
    // existing buses stay and the resize below adjusts their length.
    if (processor.buffers.layout() != processor.bus_layout) {
        processor.buffers = BusBuffers(processor.bus_layout, block);
    }
    processor.buffers.resize(block);

    Vst3IAudioProcessor* audio = plugin.audio_processor();
    if (const vst3_tresult processing = audio->vtbl->set_processing(audio, 1); !accepted(processing)) {
        deactivate_processor(processor);
        return std::unexpected(Vst3HostError::abi_call_failed("setProcessing(1)", processing));
    }
    plugin.processing = true;

    if (handler.layout_generation() != generation) {
        deactivate_processor(processor);
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::AudioLayoutNeedsPreparation));
    }
    // Stored last, so a failed attempt keeps the previous rate and block size, which
    // refresh_latency uses for its own activation.
    processor.prepared_rate = sample_rate;
    processor.prepared_max_block = block;
    return {};
}

void deactivate_processor(HostedProcessor& processor) {
    PluginObjects& plugin = *processor.plugin;
    // Processing stops before the component is deactivated, the reverse of the start order.
    // Clearing both flags makes a second call do nothing.
    if (plugin.processing) {
        plugin.audio_processor()->vtbl->set_processing(plugin.audio_processor(), 0);
        plugin.processing = false;
    }
    if (plugin.active) {
        plugin.component()->vtbl->set_active(plugin.component(), 0);
        plugin.active = false;
    }
}

}  // namespace vst3host
