#pragma once
// What a hosted plug-in reports about its buses: the audio buses of both
// directions with their arrangements, a caller's requested audio layout and
// how it is pushed to the plug-in, and the event buses.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3/component.h"
#include "vst3/processor.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

struct AudioBusInfo {
    std::optional<vst3_speaker_arrangement> arrangement;  // none when getBusArrangement fails
    std::string name;
    std::int32_t channel_count = 0;  // 0..64
    std::uint32_t bus_index = 0;
    std::int32_t bus_type = VST3_BUS_MAIN;  // VST3_BUS_MAIN or VST3_BUS_AUX
    bool default_active = false;
    bool control_voltage = false;

    friend bool operator==(const AudioBusInfo&, const AudioBusInfo&) = default;
};

// At most 16 buses each way.
struct AudioTopology {
    std::vector<AudioBusInfo> inputs;
    std::vector<AudioBusInfo> outputs;

    friend bool operator==(const AudioTopology&, const AudioTopology&) = default;
};

struct EventBusInfo {
    std::string name;
    std::int32_t channel_count = 0;  // at least 0
    std::uint32_t bus_index = 0;
    bool default_active = false;

    friend bool operator==(const EventBusInfo&, const EventBusInfo&) = default;
};

struct BusBinding {
    std::uint32_t bus_index = 0;
    std::optional<vst3_speaker_arrangement> arrangement;  // none or 0: the bus's current one

    friend bool operator==(const BusBinding&, const BusBinding&) = default;
};

struct AudioLayoutRequest {
    std::vector<BusBinding> inputs;
    std::vector<BusBinding> outputs;

    friend bool operator==(const AudioLayoutRequest&, const AudioLayoutRequest&) = default;
};

// A requested layout once bound: each binding with the arrangement it
// settled on, in binding order, and the topology read back afterwards.
struct BoundBus {
    std::uint32_t bus_index = 0;
    vst3_speaker_arrangement arrangement = 0;
};
struct BoundLayout {
    std::vector<BoundBus> inputs;
    std::vector<BoundBus> outputs;
    AudioTopology topology;
};

// [main-thread] Every audio bus, inputs then outputs. Errors: kind 8 for more
// than 16 buses of a direction, a BusInfo of another medium, direction or a
// channel count outside 0..64, an unknown bus type, and a speaker mask whose
// bit count is not the channel count; kind 7 "getBusInfo(audio)".
[[nodiscard]] std::expected<AudioTopology, Vst3HostError> audio_topology(Vst3IComponent* component,
                                                                         Vst3IAudioProcessor* processor);

// [main-thread & !active] Binds `request` to the plug-in's buses and sets
// the arrangements when any bound bus differs, then reads back. Errors:
// kind 36 for a missing bus, kind 37 for a bus bound twice, kind 8 for a bus
// without any arrangement, a changed bus count or an arrangement the plug-in
// did not take, kind 7 "setBusArrangements" for results other than
// kResultOk, kResultFalse and kNotImplemented.
[[nodiscard]] std::expected<BoundLayout, Vst3HostError> apply_requested_layout(Vst3IComponent* component,
                                                                               Vst3IAudioProcessor* processor,
                                                                               const AudioLayoutRequest& request);

// [main-thread] Reads the topology again and checks that the plug-in still
// has the bus counts and bound arrangements of `bound` (kind 8 otherwise).
[[nodiscard]] std::expected<AudioTopology, Vst3HostError> check_bound_layout(Vst3IComponent* component,
                                                                             Vst3IAudioProcessor* processor,
                                                                             const BoundLayout& bound);

// [main-thread] The event buses of one direction: the `selection` (each
// index below the bus count) or every one. Errors: inputs kind 19 for a
// negative count (bus 0) or an unusable bus, kind 22 when the list cannot
// be reserved; outputs kind 14 for a negative count, kind 16 for an
// unusable bus, kind 15 when the list cannot be reserved; kind 7
// "getBusInfo(event input)" or "getBusInfo(event output)".
[[nodiscard]] std::expected<std::vector<EventBusInfo>, Vst3HostError> event_bus_infos(
    Vst3IComponent* component, BusDirection direction, std::optional<std::span<const std::uint32_t>> selection);

// [main-thread & !active] Reads the selected buses' infos, then activates
// each. Errors: those of event_bus_infos; kind 7 "activateBus(event input)"
// or "activateBus(event output)".
[[nodiscard]] std::expected<void, Vst3HostError> activate_event_buses(Vst3IComponent* component, BusDirection direction,
                                                                      std::span<const std::uint32_t> selection);

}  // namespace vst3host
