/*
 * Builds a hosted plug-in instance, brings it to the activated state and takes it down again.
 * create_hosted_processor checks its arguments, creates the component and controller, fills the
 * HostedProcessor record, restores saved state if given, and activates last. From the moment the
 * record owns the plug-in, PluginShutdown is its deleter and undoes whatever stages the flags in
 * PluginObjects say were reached. The remaining functions work on a built processor: they switch
 * its audio buses, check that its prepared layout suits stereo processing, and open its editor
 * view.
 */
#include "vst3host/runtime/hosted_processor.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "vst3/connection.h"
#include "vst3host/model/class_uid.hpp"
#include "vst3host/runtime/activation.hpp"
#include "vst3host/runtime/parameter_store.hpp"

namespace vst3host {

namespace {

// Sorted; an index given twice is kind 21.
std::expected<std::optional<std::vector<std::uint32_t>>, Vst3HostError> sorted_selection(
    std::optional<std::vector<std::uint32_t>> selection) {
    // No selection and an empty selection stay different: the first passes through as nullopt, the
    // second as an empty list.
    if (!selection) return selection;
    // Sorting puts equal indices side by side, which is all adjacent_find can detect: {4, 1, 4}
    // becomes {1, 4, 4} and 4 is reported.
    std::sort(selection->begin(), selection->end());
    const auto repeated = std::adjacent_find(selection->begin(), selection->end());
    if (repeated != selection->end()) return std::unexpected(Vst3HostError::event_input_bus_repeated(*repeated));
    return selection;
}

// Undoes the connection in both directions, component first. If either side offers no connection
// point, neither is touched.
void disconnect_both_ways(Vst3IComponent* component, Vst3IEditController* controller) {
    const auto component_point = query_plugin_interface<Vst3IConnectionPoint>(component, vst3::kIidIConnectionPoint);
    const auto controller_point = query_plugin_interface<Vst3IConnectionPoint>(controller, vst3::kIidIConnectionPoint);
    if (!component_point || !controller_point) return;
    component_point->vtbl->disconnect(component_point.get(), controller_point.get());
    controller_point->vtbl->disconnect(controller_point.get(), component_point.get());
}

}  // namespace

// A size out of range is moved to the nearest bound rather than refused, so 0 gives
// kMinBlockFrames.
std::size_t clamp_block_frames(std::size_t frames) { return std::clamp(frames, kMinBlockFrames, kMaxBlockFrames); }

// Takes the plug-in down in the reverse of the order it was started: editor, processing,
// activation, connection, controller, component. The flags in the record decide which steps apply,
// so a plug-in whose setup stopped halfway gets only the calls it needs. The record, which also
// holds the module, is deleted last because the calls before it run code from that module.
void PluginShutdown::operator()(PluginObjects* plugin) const noexcept {
    if (plugin->close_editor) plugin->close_editor();
    Vst3IComponent* component = plugin->component();
    // VST3 expects processing to stop before the component is deactivated, so these two lines must
    // keep their order.
    if (plugin->processing) plugin->audio_processor()->vtbl->set_processing(plugin->audio_processor(), 0);
    if (plugin->active) component->vtbl->set_active(component, 0);
    if (Vst3IEditController* controller = plugin->controller()) {
        if (plugin->edit_controller.connected) disconnect_both_ways(component, controller);
        // The controller lets go of the host's handler before the record that owns
        // component_handler is deleted.
        controller->vtbl->set_component_handler(controller, nullptr);
        // Only a separate controller is terminated by itself. An object serving as both component
        // and controller is covered by terminate_component, and a call here would terminate it
        // twice.
        if (plugin->edit_controller.separate) {
            if (const auto base = query_plugin_interface<Vst3IPluginBase>(controller, vst3::kIidIPluginBase)) {
                base->vtbl->terminate(base.get());
            }
        }
    }
    terminate_component(component);
    delete plugin;
}

// The full constructor. On failure the caller gets an error and no processor, with the plug-in
// already terminated if it had been created.
std::expected<HostedProcessor, Vst3HostError> create_hosted_processor(
    std::shared_ptr<SharedModule> module, const ClassRecord& class_record, std::string_view host_name,
    AudioLayout audio_layout, ProcessSettings settings, std::optional<OutputCaptureConfig> output_capture,
    std::optional<std::vector<std::uint32_t>> event_inputs, std::optional<PluginStateSnapshot> saved_state) {
    // The class id, the event selection and the capture configuration are settled before the
    // component exists, so errors in them need no plug-in cleanup.
    const auto class_id = parse_uid_text(class_record.uid);
    if (!class_id) return std::unexpected(class_id.error());
    auto selection = sorted_selection(std::move(event_inputs));
    if (!selection) return std::unexpected(selection.error());
    std::optional<OutputCapture> capture;
    if (output_capture) {
        auto made = new_output_capture(*output_capture);
        if (!made) return std::unexpected(made.error());
        capture = std::move(*made);
    }

    auto instance = create_component(*module, *class_id, host_name);
    if (!instance) return std::unexpected(instance.error());
    auto plugin = std::make_unique<PluginObjects>();
    plugin->module = std::move(module);
    plugin->instance = std::move(*instance);
    plugin->component_handler = HostComponentHandler::create();
    if (!plugin->component_handler) {
        // Until the record passes to processor.plugin, its unique_ptr merely frees memory and
        // knows nothing of PluginShutdown, so this path has to terminate the component by hand.
        terminate_component(plugin->component());
        return std::unexpected(Vst3HostError::abi_call_failed("HostComponentHandler::new", VST3_OUT_OF_MEMORY));
    }
    plugin->edit_controller = create_edit_controller(*plugin->module, plugin->component(),
                                                     *plugin->instance.host_application, *plugin->component_handler);

    // From here on a failure drops the record, which shuts the plug-in down.
    HostedProcessor processor;
    // Ownership moves to the pointer whose deleter is PluginShutdown. The failure returns below
    // depend on this and contain no cleanup of their own.
    processor.plugin.reset(plugin.release());
    processor.class_record = class_record;
    // The block size is clamped here, so activation further down and later readers of
    // processor.settings see the size in use and not the one requested.
    processor.settings =
        ProcessSettings{settings.sample_rate, clamp_block_frames(settings.max_block_frames), settings.offline};
    processor.audio_layout = std::move(audio_layout);
    processor.event_inputs = std::move(*selection);
    processor.output_capture = std::move(capture);
    processor.output_capture_config = std::move(output_capture);
    processor.input_changes = new_parameter_store(kParameterQueueCount);
    // A reservation this small failing leaves nothing to go on with: it ends
    // the program ("reserve host parameter queues").
    if (!processor.input_changes) throw std::bad_alloc();
    processor.input_events = new_input_event_list(kInputEventCapacity);
    if (!processor.input_events)
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventInputExceedsStorage));
    // With the room reserved now, up to kPendingEditCapacity edits can be added later without an
    // allocation.
    processor.pending_edits.reserve(kPendingEditCapacity);

    // State goes in before activation, so the plug-in is activated with its restored settings.
    if (saved_state) {
        PluginObjects& objects = *processor.plugin;
        auto restored = restore_processor_state(*saved_state, objects.component(), objects.controller(),
                                                objects.edit_controller.separate);
        if (!restored) return std::unexpected(restored.error());
        // The restore leaves no re-preparation pending.
        processor.handler().clear_restart_flags(VST3_RESTART_IO_CHANGED | VST3_RESTART_LATENCY_CHANGED);
    }
    // Activation comes last because it works on the processor record, which has to be filled by
    // then.
    auto activated = activate_processor(processor, processor.settings.sample_rate, processor.settings.max_block_frames);
    if (!activated) return std::unexpected(activated.error());
    return processor;
}

// Shorthand for the common case: a stereo insert in realtime mode, without output capture, event
// inputs or saved state.
std::expected<HostedProcessor, Vst3HostError> create_hosted_processor(std::shared_ptr<SharedModule> module,
                                                                      const ClassRecord& class_record,
                                                                      std::string_view host_name, double sample_rate,
                                                                      std::size_t block_frames) {
    return create_hosted_processor(std::move(module), class_record, host_name, StereoInsertLayout{},
                                   ProcessSettings{sample_rate, block_frames, false}, std::nullopt, std::nullopt,
                                   std::nullopt);
}

// Switches audio buses on or off in one of two ways. An explicit layout request activates just the
// buses it binds and treats a refusal as an error; otherwise the states in bus_layout are applied
// to all buses.
std::expected<void, Vst3HostError> activate_audio_buses(HostedProcessor& processor) {
    Vst3IComponent* component = processor.plugin->component();
    if (const auto* request = std::get_if<AudioLayoutRequest>(&processor.audio_layout)) {
        for (const BusDirection direction : {BusDirection::Input, BusDirection::Output}) {
            const auto& bindings = direction == BusDirection::Input ? request->inputs : request->outputs;
            for (const BusBinding& binding : bindings) {
                const vst3_tresult activated =
                    component->vtbl->activate_bus(component, VST3_MEDIA_AUDIO, direction_code(direction),
                                                  static_cast<std::int32_t>(binding.bus_index), 1);
                if (activated != VST3_RESULT_OK) {
                    return std::unexpected(Vst3HostError::abi_call_failed("activateBus(audio)", activated));
                }
            }
        }
        return {};
    }
    // Here inactive buses get a call too, with state 0, so a bus the plug-in has on by default is
    // switched off when the layout does not use it.
    const BusLayout& layout = processor.bus_layout;
    for (const BusDirection direction : {BusDirection::Input, BusDirection::Output}) {
        const auto& buses = direction == BusDirection::Input ? layout.inputs : layout.outputs;
        for (std::size_t i = 0; i < buses.size(); ++i) {
            const vst3_tresult activated = component->vtbl->activate_bus(
                component, VST3_MEDIA_AUDIO, direction_code(direction), static_cast<std::int32_t>(i), buses[i].active);
            // Only an active input beyond the first, a sidechain, must accept. If input bus 1
            // refuses, the call fails; if input bus 0 or an output refuses, the result is ignored
            // and the loop goes on.
            if (direction == BusDirection::Input && i > 0 && buses[i].active && activated != VST3_RESULT_OK) {
                return std::unexpected(Vst3HostError::abi_call_failed("activateBus(sidechain)", activated));
            }
        }
    }
    return {};
}

// Decides whether the stereo entry point may run and returns the sidechain's channel count, with 0
// meaning no sidechain.
std::expected<std::int32_t, Vst3HostError> check_stereo_usable(const HostedProcessor& processor) {
    if (std::holds_alternative<AudioLayoutRequest>(processor.audio_layout)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::UsePlanarEntryPoint));
    }
    // A differing generation means the layout changed after preparation, so bus_layout and the
    // buffers no longer describe the plug-in.
    if (processor.prepared_layout_generation != processor.handler().layout_generation()) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::AudioLayoutNeedsPreparation));
    }
    const BusLayout& layout = processor.bus_layout;
    // Looks at the first bus of a direction alone, since that is the main bus; an empty direction
    // fails. Mono and stereo may be mixed, so 1 channel in and 2 out is accepted.
    const auto mono_or_stereo = [](const std::vector<BusChannels>& buses) {
        return !buses.empty() && (buses[0].channels == 1 || buses[0].channels == 2);
    };
    if (!mono_or_stereo(layout.inputs) || !mono_or_stereo(layout.outputs)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::NoMainBusPair));
    }
    const auto sidechain = processor.buffers.sidechain_bus();
    return sidechain ? layout.inputs[*sidechain].channels : 0;
}

std::optional<vst3_speaker_arrangement> bus_speaker_arrangement(const HostedProcessor& processor,
                                                                BusDirection direction, std::uint32_t index) {
    return plugin_speaker_arrangement(processor.plugin->component(), processor.plugin->audio_processor(), direction,
                                      static_cast<std::int32_t>(index));
}

// Returns nullopt both when there is no controller and when the controller offers no editor, so
// callers cannot tell these apart.
std::optional<EditorView> create_editor_view(const HostedProcessor& processor) {
    Vst3IEditController* controller = processor.plugin->controller();
    if (controller == nullptr) return std::nullopt;
    auto* view = static_cast<Vst3IPlugView*>(controller->vtbl->create_view(controller, "editor"));
    if (view == nullptr) return std::nullopt;
    // The view travels with the module because its code lives there and must stay loaded for as
    // long as the view is used.
    return EditorView{PluginRef<Vst3IPlugView>(view), processor.plugin->module};
}

}  // namespace vst3host
