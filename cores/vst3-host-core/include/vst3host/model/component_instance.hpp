#pragma once
// The live objects of one plug-in class: its component with the audio
// processor of the same object, and its edit controller (the component
// itself, or a separate object connected to it).

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/processor.h"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/com/component_handler.hpp"
#include "vst3host/com/host_application.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/model/plugin_ref.hpp"

namespace vst3host {

// Declared in release order reversed: the processor and component go before
// the host application they were initialised with.
struct ComponentInstance {
    HostRef<HostApplication> host_application;
    PluginRef<Vst3IComponent> component;
    PluginRef<Vst3IAudioProcessor> audio_processor;
};

struct EditController {
    PluginRef<Vst3IEditController> controller;  // empty: the class has no usable controller
    bool separate = false;                      // created from its own class id (else the component itself)
    bool connected = false;                     // the two objects were connected through IConnectionPoint
};

// [main-thread] A new, initialised instance of class `class_id`, with a
// HostApplication of `host_name` as its context. Errors (everything taken so
// far released): kind 7 "HostApplication::new" (out of memory),
// "createInstance(IComponent)" (the factory's result, 0 for a null
// instance), "IPluginBase::initialize" (any result but kResultOk and
// kNotImplemented), "query IAudioProcessor" with kNoInterface after the
// component is terminated.
[[nodiscard]] std::expected<ComponentInstance, Vst3HostError> create_component(const SharedModule& module,
                                                                               const vst3::Tuid& class_id,
                                                                               std::string_view host_name);

// [main-thread] The component itself when it answers IEditController (it
// gets `handler`), else a separate controller of the class the component
// names: initialised with `context`, given `handler`, connected both ways
// when both answer IConnectionPoint, and given the component's state. Never
// fails: a controller that cannot be made leaves `controller` empty, and the
// results of the set-up calls are not examined.
EditController create_edit_controller(const SharedModule& module, Vst3IComponent* component, HostApplication& context,
                                      HostComponentHandler& handler);

// [main-thread] IPluginBase::terminate when the component answers IPluginBase.
void terminate_component(Vst3IComponent* component);

// [main-thread & !active] Activates event input bus 0 when the component has
// one and returns that call's result; nothing otherwise.
std::optional<vst3_tresult> activate_event_input(Vst3IComponent* component);

}  // namespace vst3host
