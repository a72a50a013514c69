#pragma once
// HostedProcessor: one running instance of a VST3 audio class, with its host
// objects, buses, buffers and parameter and event stores; how it is created
// (ending active and processing) and how it shuts down when dropped.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vst3/view.h"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/com/component_handler.hpp"
#include "vst3host/com/event_list.hpp"
#include "vst3host/com/output_capture.hpp"
#include "vst3host/com/parameter_changes.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"
#include "vst3host/model/component_instance.hpp"
#include "vst3host/plugin_state.hpp"
#include "vst3host/runtime/bus_buffers.hpp"
#include "vst3host/runtime/bus_topology.hpp"
#include "vst3host/runtime/midi_controllers.hpp"

namespace vst3host {

inline constexpr std::size_t kMinBlockFrames = 64;
inline constexpr std::size_t kMaxBlockFrames = 8192;
inline constexpr std::size_t kParameterQueueCount = 256;
inline constexpr std::size_t kInputEventCapacity = 256;
inline constexpr std::size_t kPendingEditCapacity = 4096;
inline constexpr std::uint16_t kParameterLaneLimit = 128;

// A requested block clamped to kMinBlockFrames..kMaxBlockFrames.
std::size_t clamp_block_frames(std::size_t frames);

struct ProcessSettings {
    double sample_rate = 48000.0;
    std::size_t max_block_frames = 4096;  // clamped at creation
    bool offline = false;
};

// Stereo main buses negotiated with the plug-in, with an optional auxiliary
// input bus as sidechain.
struct StereoInsertLayout {
    std::optional<std::uint32_t> sidechain_bus;
};
using AudioLayout = std::variant<StereoInsertLayout, AudioLayoutRequest>;

// The plug-in's live objects and what they were made with. Dropping them
// (PluginShutdown) closes the editor, deactivates, disconnects both ways,
// clears the controller's handler, terminates the controller and then the
// component, and releases the references, the host objects and the module
// last.
struct PluginObjects {
    std::shared_ptr<SharedModule> module;
    HostRef<HostComponentHandler> component_handler;
    ComponentInstance instance;
    EditController edit_controller;
    bool active = false;      // setActive(1) succeeded
    bool processing = false;  // setProcessing(1) succeeded
    // Set by an open editor; the first step of the shutdown.
    std::function<void()> close_editor;

    Vst3IComponent* component() const { return instance.component.get(); }
    Vst3IAudioProcessor* audio_processor() const { return instance.audio_processor.get(); }
    Vst3IEditController* controller() const { return edit_controller.controller.get(); }
    // The controller when it is a separate object, else null.
    Vst3IEditController* separate_controller() const { return edit_controller.separate ? controller() : nullptr; }
};
struct PluginShutdown {
    void operator()(PluginObjects* plugin) const noexcept;
};

// Owned by one track insert and used under its lock; moved, never copied.
struct HostedProcessor {
    ClassRecord class_record;
    ProcessSettings settings;
    AudioLayout audio_layout;
    // A requested layout as bound at the last activation, with its topology.
    std::optional<BoundLayout> bound_layout;
    // Channel counts and active flags of every audio bus as last arranged.
    BusLayout bus_layout;
    BusBuffers buffers;  // remade on activation when bus_layout changed
    // Sorted event input bus indices, and their infos after activation.
    std::optional<std::vector<std::uint32_t>> event_inputs;
    std::vector<EventBusInfo> event_input_infos;
    std::optional<OutputCapture> output_capture;
    std::optional<OutputCaptureConfig> output_capture_config;  // what output_capture was made from
    HostRef<HostParameterChanges> input_changes;  // kParameterQueueCount queues
    HostRef<HostEventList> input_events;          // room for kInputEventCapacity events
    std::vector<ParameterEdit> pending_edits;     // capacity kPendingEditCapacity
    std::optional<MidiControllerMapping> midi_mapping;  // none until map_midi_controllers succeeds
    std::uint16_t parameter_lane_limit = kParameterLaneLimit;
    std::uint32_t prepared_layout_generation = 0;
    double prepared_rate = 0.0;
    std::size_t prepared_max_block = 0;
    // Declared last, so that it shuts down before everything above is freed.
    std::unique_ptr<PluginObjects, PluginShutdown> plugin;

    HostComponentHandler& handler() const { return *plugin->component_handler; }
};

// [main-thread] A new instance of `class_record` from `module`, created,
// restored from `saved_state` (decoded by the caller) and activated at the
// settings' rate and block: active and processing.
// Errors: kind 6 for a class id text that does not parse, kind 21 for an
// event input selected twice, those of the output capture, component,
// restore and activation. A failure leaves nothing behind: an instance that
// was initialised is shut down as on drop.
[[nodiscard]] std::expected<HostedProcessor, Vst3HostError> create_hosted_processor(
    std::shared_ptr<SharedModule> module, const ClassRecord& class_record, std::string_view host_name,
    AudioLayout audio_layout, ProcessSettings settings, std::optional<OutputCaptureConfig> output_capture,
    std::optional<std::vector<std::uint32_t>> event_inputs, std::optional<PluginStateSnapshot> saved_state);

// The stereo insert layout without sidechain, realtime, at `sample_rate`
// with blocks of `block_frames`, without capture, event selection or state.
[[nodiscard]] std::expected<HostedProcessor, Vst3HostError> create_hosted_processor(
    std::shared_ptr<SharedModule> module, const ClassRecord& class_record, std::string_view host_name,
    double sample_rate, std::size_t block_frames);

// [main-thread & !active] Activates the audio buses of the layout: the bound
// buses of a requested layout in binding order (kind 7
// "activateBus(audio)"), or every negotiated bus with its active flag (only
// an auxiliary input that does not activate is an error, kind 7
// "activateBus(sidechain)").
[[nodiscard]] std::expected<void, Vst3HostError> activate_audio_buses(HostedProcessor& processor);

// Whether stereo blocks can pass the processor: kind 9 for a requested
// layout, kind 34 after the plug-in changed its layout, kind 40 unless the
// main input and output buses have 1 or 2 channels each. The channel count
// of the sidechain bus (0 without one).
[[nodiscard]] std::expected<std::int32_t, Vst3HostError> check_stereo_usable(const HostedProcessor& processor);

// [main-thread] The arrangement of one audio bus (see plugin_speaker_arrangement).
std::optional<vst3_speaker_arrangement> bus_speaker_arrangement(const HostedProcessor& processor,
                                                                BusDirection direction, std::uint32_t index);

// An editor view of the controller with a reference to the module that
// keeps the view's code loaded.
struct EditorView {
    PluginRef<Vst3IPlugView> view;
    std::shared_ptr<SharedModule> module;
};

// [main-thread] IEditController::createView("editor"); none without a
// controller or when the plug-in gives no view.
std::optional<EditorView> create_editor_view(const HostedProcessor& processor);

}  // namespace vst3host
