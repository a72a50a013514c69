#pragma once
// Speaker arrangements of a component's audio buses, and the negotiation of
// the stereo insert layout: stereo main buses, every other bus as the
// plug-in has it, with an optional auxiliary bus as sidechain.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "vst3/component.h"
#include "vst3/processor.h"
#include "vst3host/host_error.hpp"

namespace vst3host {

// Buses of either direction beyond this count are refused.
inline constexpr std::int32_t kMaxAudioBuses = 16;
// Channels one bus of the stereo insert layout may have.
inline constexpr std::int32_t kMaxNegotiatedChannels = 8;

// One audio bus of a negotiated layout.
struct BusChannels {
    std::int32_t channels = 0;  // 0..kMaxNegotiatedChannels
    bool active = false;        // the main flag: bus 0, and the sidechain bus in sidechain mode

    friend bool operator==(const BusChannels&, const BusChannels&) = default;
};

// The channel counts of every audio bus in bus order.
struct BusLayout {
    std::vector<BusChannels> inputs;
    std::vector<BusChannels> outputs;

    friend bool operator==(const BusLayout&, const BusLayout&) = default;
};

// VST3_DIRECTION_INPUT or VST3_DIRECTION_OUTPUT.
std::int32_t direction_code(BusDirection direction);

// The mask of `channels` speakers: mono 0x80000, stereo 3, else the lowest
// `channels` bits (at most 63); none for 0 or fewer.
std::optional<vst3_speaker_arrangement> arrangement_for_channels(std::int32_t channels);

// [main-thread] The plug-in's own arrangement of one audio bus:
// getBusArrangement when it answers a nonzero mask, else the mask of the
// BusInfo channel count; none when neither answers.
std::optional<vst3_speaker_arrangement> plugin_speaker_arrangement(Vst3IComponent* component,
                                                                   Vst3IAudioProcessor* processor,
                                                                   BusDirection direction, std::int32_t index);

// [main-thread & !active] Requests stereo main buses (and every other bus as
// the plug-in has it); a plug-in that refuses gets its own lists back. With
// `sidechain` the input bus of that index must be auxiliary and have 1 or 2
// channels. Errors: kind 8 for more than 16 buses, a missing or non-auxiliary
// sidechain bus, a bus above 8 channels and a sidechain of another width;
// kind 7 "getBusInfo(sidechain)".
[[nodiscard]] std::expected<BusLayout, Vst3HostError> negotiate_bus_arrangements(
    Vst3IComponent* component, Vst3IAudioProcessor* processor, std::optional<std::uint32_t> sidechain);

// The arrangements of one direction's buses in bus order. Error: kind 8
// "plugin omitted the speaker arrangement for {direction} bus {index}" at
// the first missing one.
[[nodiscard]] std::expected<std::vector<vst3_speaker_arrangement>, Vst3HostError> collect_bus_arrangements(
    BusDirection direction, std::span<const std::optional<vst3_speaker_arrangement>> arrangements);

}  // namespace vst3host
