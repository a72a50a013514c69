#pragma once
// Offline bounce: how a live processor was made (ProcessorRecipe), a frozen
// copy of it with its plug-in state (InsertSnapshot), and stereo audio run
// through an offline instance with latency compensation and the tail after
// the input.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/channel_view.hpp"
#include "vst3host/com/event_list.hpp"
#include "vst3host/com/output_capture.hpp"
#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"
#include "vst3host/plugin_state.hpp"
#include "vst3host/runtime/automation_lanes.hpp"
#include "vst3host/runtime/hosted_processor.hpp"
#include "vst3host/runtime/midi_controllers.hpp"
#include "vst3host/runtime/process_clock.hpp"

namespace vst3host {

// Everything needed to create an instance equal to a live one.
struct ProcessorRecipe {
    std::string host_name;  // what the live instance's IHostApplication::getName answers
    std::shared_ptr<SharedModule> module;
    ClassRecord class_record;
    AudioLayout audio_layout;
    std::optional<std::vector<std::uint32_t>> event_inputs;
    std::optional<OutputCaptureConfig> output_capture;
    std::optional<MidiMappingRequest> midi_mapping;
};

struct InsertSnapshot {
    ProcessorRecipe recipe;
    PluginStateSnapshot state;
};

// Borrowed for one bounce; positions are frames from the input's start.
struct BounceRequest {
    std::optional<ChannelView> sidechain;
    ProcessClock clock;
    std::span<const NoteRecord> notes;
    AutomationLanes lanes;
    std::uint64_t max_tail_frames = 0;
};

enum class TailKind : std::uint8_t { None = 0, Finite = 1, Infinite = 2 };

struct BounceResult {
    std::vector<float> left;  // input frames + tail_frames
    std::vector<float> right;
    TailKind tail_kind = TailKind::None;
    std::uint32_t reported_tail = 0;  // getTailSamples
    std::uint64_t tail_frames = 0;    // rendered after the input
    std::uint32_t latency = 0;        // samples dropped from the start
};

// [main-thread] The live processor's recipe. Error: kind 7
// "IHostApplication::getName".
[[nodiscard]] std::expected<ProcessorRecipe, Vst3HostError> capture_processor_recipe(const HostedProcessor& live);

// [main-thread] The recipe with the component state, and the controller's
// when it is a separate object. Errors: those of the recipe and the state.
[[nodiscard]] std::expected<InsertSnapshot, Vst3HostError> snapshot_processor(const HostedProcessor& live);

// [job-thread] `left` and `right` through an offline processor in place, the
// first `latency` output samples dropped and the tail (up to the request's
// maximum; kInfiniteTail gives the maximum) appended. Errors: kind 11 for a
// realtime processor; those of check_stereo_usable; kind 41 for unequal
// sides; those of refresh_latency and processing; kind 7
// "setProcessing(0)"/"setProcessing(1)" (the processor is left deactivated);
// kind 12 when the plug-in changes its latency or asks for a restart at any
// point; kind 13 when the tail does not fit in memory.
[[nodiscard]] std::expected<BounceResult, Vst3HostError> bounce_stereo(HostedProcessor& processor,
                                                                       std::vector<float> left,
                                                                       std::vector<float> right,
                                                                       const BounceRequest& request);

// [job-thread] Renders `frames` frames of silence after an input of
// `input_frames` frames (the clock continuing after it) and appends the
// answer to `left` and `right`, without what still falls within the first
// `latency` samples of the stream. Kind 12 when the latency changes or a
// restart is asked for; processing errors.
[[nodiscard]] std::expected<void, Vst3HostError> render_silence(HostedProcessor& processor, std::vector<float>& left,
                                                                std::vector<float>& right, const ProcessClock& clock,
                                                                std::uint64_t input_frames, std::uint64_t frames,
                                                                std::uint32_t latency);

}  // namespace vst3host
