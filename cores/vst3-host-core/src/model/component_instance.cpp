/*
 * Builds the live objects of a plug-in class: the component with its audio processor, then the
 * edit controller that belongs to it. A component that cannot be created or initialized, or that
 * has no audio processor, is an error, while a missing controller just leaves the result without
 * one. A separate controller is initialized, given the handler, connected to the component and
 * brought to the component's state, in that order. The remaining functions terminate a component
 * and switch on its event input.
 */
#include "vst3host/model/component_instance.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "vst3/connection.h"
#include "vst3host/com/host_stream.hpp"

namespace vst3host {

namespace {

// VST3 passes the host context as a plain FUnknown. Each VST3 interface begins with the FUnknown
// methods, so the cast pointer can still be queried and reference counted.
Vst3FUnknown* as_context(HostApplication& application) {
    return reinterpret_cast<Vst3FUnknown*>(application.host_application());
}

// A new instance of `class_id` answered as `iid`: the factory's result and
// the instance (null on failure).
template <class Interface>
std::pair<vst3_tresult, PluginRef<Interface>> create_instance(const SharedModule& module, const vst3::Tuid& class_id,
                                                              const vst3::Tuid& iid) {
    Vst3IPluginFactory* factory = module.factory();
    void* out = nullptr;
    const vst3_tresult result = factory->vtbl->create_instance(factory, reinterpret_cast<const char*>(class_id.data()),
                                                               reinterpret_cast<const char*>(iid.data()), &out);
    if (result != VST3_RESULT_OK) {
        // An instance handed out with a failure is not ours to keep.
        return {result, PluginRef<Interface>()};
    }
    return {result, PluginRef<Interface>(static_cast<Interface*>(out))};
}

void connect_both_ways(Vst3IComponent* component, Vst3IEditController* controller, EditController& result) {
    const auto component_point = query_plugin_interface<Vst3IConnectionPoint>(component, vst3::kIidIConnectionPoint);
    const auto controller_point = query_plugin_interface<Vst3IConnectionPoint>(controller, vst3::kIidIConnectionPoint);
    // Messages need a connection point on both sides. If either is missing, neither side is
    // connected and the flag stays as it was.
    if (!component_point || !controller_point) return;
    component_point->vtbl->connect(component_point.get(), controller_point.get());
    controller_point->vtbl->connect(controller_point.get(), component_point.get());
    result.connected = true;
}

// The component's state, read into a stream and handed to the controller.
void transfer_component_state(Vst3IComponent* component, Vst3IEditController* controller) {
    const HostRef<HostStream> written = empty_stream();
    // The transfer is best effort: if the component cannot give its state, the controller keeps
    // the values it started with and no error is reported.
    if (!written || component->vtbl->get_state(component, written->stream()) != VST3_RESULT_OK) return;
    // The controller gets a second stream over the same bytes, because the component's writes have
    // moved the position of the first one.
    const HostRef<HostStream> state = stream_from_bytes(stream_bytes(*written));
    if (state) controller->vtbl->set_component_state(controller, state->stream());
}

}  // namespace

std::expected<ComponentInstance, Vst3HostError> create_component(const SharedModule& module, const vst3::Tuid& class_id,
                                                                 std::string_view host_name) {
    ComponentInstance instance;
    // Created before the component, since initialize receives it as the context, and kept in the
    // instance so that it stays available beside the component.
    instance.host_application = HostApplication::create(host_name);
    if (!instance.host_application) {
        return std::unexpected(Vst3HostError::abi_call_failed("HostApplication::new", VST3_OUT_OF_MEMORY));
    }
    auto [created, component] = create_instance<Vst3IComponent>(module, class_id, vst3::kIidIComponent);
    // A factory may report success and still hand out nothing, so the pointer is tested as well as
    // the result.
    if (created != VST3_RESULT_OK || !component) {
        return std::unexpected(Vst3HostError::abi_call_failed("createInstance(IComponent)", created));
    }
    instance.component = std::move(component);

    if (const auto base = query_plugin_interface<Vst3IPluginBase>(instance.component.get(), vst3::kIidIPluginBase)) {
        const vst3_tresult initialized = base->vtbl->initialize(base.get(), as_context(*instance.host_application));
        // A component that does not implement initialize is accepted. Any other failure ends the
        // creation.
        if (initialized != VST3_RESULT_OK && initialized != VST3_NOT_IMPLEMENTED) {
            return std::unexpected(Vst3HostError::abi_call_failed("IPluginBase::initialize", initialized));
        }
    }

    instance.audio_processor =
        query_plugin_interface<Vst3IAudioProcessor>(instance.component.get(), vst3::kIidIAudioProcessor);
    if (!instance.audio_processor) {
        // The component has been through initialize by now, so it must be terminated before the
        // early return lets go of it.
        terminate_component(instance.component.get());
        return std::unexpected(Vst3HostError::abi_call_failed("query IAudioProcessor", VST3_NO_INTERFACE));
    }
    return instance;
}

EditController create_edit_controller(const SharedModule& module, Vst3IComponent* component, HostApplication& context,
                                      HostComponentHandler& handler) {
    EditController result;
    // Here component and controller are one object. It has already been initialized and shares its
    // own state, so it only needs the handler: no second initialize, no connection and no state
    // transfer.
    if (auto own = query_plugin_interface<Vst3IEditController>(component, vst3::kIidIEditController)) {
        own->vtbl->set_component_handler(own.get(), handler.component_handler());
        result.controller = std::move(own);
        return result;
    }

    vst3_tuid controller_class{};
    // A component that names no controller class is still usable, so this returns a result with no
    // controller and not an error. The same goes for a class that cannot be created.
    if (component->vtbl->get_controller_class_id(component, controller_class) != VST3_RESULT_OK) return result;
    vst3::Tuid class_id{};
    std::copy(std::begin(controller_class), std::end(controller_class), class_id.begin());
    auto [created, controller] = create_instance<Vst3IEditController>(module, class_id, vst3::kIidIEditController);
    if (created != VST3_RESULT_OK || !controller) return result;

    if (const auto base = query_plugin_interface<Vst3IPluginBase>(controller.get(), vst3::kIidIPluginBase)) {
        base->vtbl->initialize(base.get(), as_context(context));
    }
    // The handler is set before connecting and before the state transfer, so that a controller
    // that reports edits during those steps already has it.
    controller->vtbl->set_component_handler(controller.get(), handler.component_handler());
    connect_both_ways(component, controller.get(), result);
    transfer_component_state(component, controller.get());
    // Moved last, because the steps above still use the local reference.
    result.controller = std::move(controller);
    result.separate = true;
    return result;
}

void terminate_component(Vst3IComponent* component) {
    // A component without IPluginBase has nothing to terminate and is left alone.
    if (const auto base = query_plugin_interface<Vst3IPluginBase>(component, vst3::kIidIPluginBase)) {
        base->vtbl->terminate(base.get());
    }
}

std::optional<vst3_tresult> activate_event_input(Vst3IComponent* component) {
    // No value means that there is no event input bus. Otherwise the caller gets the plug-in's own
    // result for switching on the first bus, index 0, and can tell the two cases apart.
    if (component->vtbl->get_bus_count(component, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT) < 1) return std::nullopt;
    return component->vtbl->activate_bus(component, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT, 0, 1);
}

}  // namespace vst3host
