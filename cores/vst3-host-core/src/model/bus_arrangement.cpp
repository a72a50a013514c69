/*
 * Agrees with a plug-in on the speaker arrangement of its audio buses. The plug-in's own
 * arrangements are read first, then stereo is requested for the first input and output while the
 * other buses keep theirs. If that is refused, the plug-in's own arrangements are offered back.
 * Whatever was answered, the layout is built by reading the buses again, so it reflects what the
 * plug-in reports and not what was asked for. An optional sidechain bus is checked before
 * negotiation and activated after it.
 */
#include "vst3host/model/bus_arrangement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace vst3host {

namespace {

struct DirectionCounts {
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
};

std::int32_t arrangement_channels(vst3_speaker_arrangement arrangement) {
    // Each speaker is one bit, so the number of set bits is the number of channels; stereo has two
    // bits and gives 2.
    return static_cast<std::int32_t>(std::popcount(arrangement));
}

// Own arrangements of one direction, none counted as stereo.
std::vector<vst3_speaker_arrangement> own_arrangements(Vst3IComponent* component, Vst3IAudioProcessor* processor,
                                                       BusDirection direction, std::int32_t count) {
    std::vector<vst3_speaker_arrangement> own;
    own.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Every bus gets an entry, so position i in the list stays bus i; skipping a silent bus
        // would shift the ones after it.
        own.push_back(plugin_speaker_arrangement(component, processor, direction, i).value_or(VST3_SPEAKER_STEREO));
    }
    return own;
}

// The channel count a bus reports after the arrangement was set.
std::int32_t read_back_channels(Vst3IComponent* component, Vst3IAudioProcessor* processor, BusDirection direction,
                                std::int32_t index, vst3_speaker_arrangement own) {
    // Tries three sources in order: the arrangement now in force, the channel count in the bus
    // info, and last the arrangement known before negotiation. An arrangement of 0 counts as no
    // answer, but a channel count of 0 is accepted.
    vst3_speaker_arrangement arrangement = 0;
    if (processor->vtbl->get_bus_arrangement(processor, direction_code(direction), index, &arrangement) ==
            VST3_RESULT_OK &&
        arrangement != 0) {
        return arrangement_channels(arrangement);
    }
    Vst3BusInfo info{};
    if (component->vtbl->get_bus_info(component, VST3_MEDIA_AUDIO, direction_code(direction), index, &info) ==
            VST3_RESULT_OK &&
        info.channel_count >= 0) {
        return info.channel_count;
    }
    return arrangement_channels(own);
}

std::expected<std::vector<BusChannels>, Vst3HostError> read_back_direction(
    Vst3IComponent* component, Vst3IAudioProcessor* processor, BusDirection direction,
    std::span<const vst3_speaker_arrangement> own) {
    std::vector<BusChannels> buses;
    buses.reserve(own.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        const std::int32_t channels = read_back_channels(component, processor, direction, index, own[i]);
        // One bus above the limit fails the whole negotiation, so the returned layout has no bus
        // with more than kMaxNegotiatedChannels channels.
        if (channels > kMaxNegotiatedChannels) {
            return std::unexpected(Vst3HostError::invalid_audio_configuration(fmt::format(
                "audio {} bus {} requires {} channels (max {})", direction == BusDirection::Input ? "input" : "output",
                i, channels, kMaxNegotiatedChannels)));
        }
        // Only the first bus of a direction starts active; the sidechain is switched on later by
        // negotiate_bus_arrangements.
        buses.push_back(BusChannels{.channels = channels, .active = i == 0});
    }
    return buses;
}

std::expected<void, Vst3HostError> check_sidechain_bus(Vst3IComponent* component, std::uint32_t sidechain,
                                                       std::int32_t input_count) {
    // Bus 0 is the main input and cannot be a sidechain. With 2 inputs only index 1 passes. The
    // cast needs input_count to be non-negative, which the caller ensures.
    if (sidechain == 0 || sidechain >= static_cast<std::uint32_t>(input_count)) {
        return std::unexpected(
            Vst3HostError::invalid_audio_configuration(fmt::format("no auxiliary audio input bus {}", sidechain)));
    }
    Vst3BusInfo info{};
    const vst3_tresult read = component->vtbl->get_bus_info(component, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT,
                                                            static_cast<std::int32_t>(sidechain), &info);
    if (read != VST3_RESULT_OK) return std::unexpected(Vst3HostError::abi_call_failed("getBusInfo(sidechain)", read));
    if (info.bus_type != VST3_BUS_AUX) {
        return std::unexpected(
            Vst3HostError::invalid_audio_configuration(fmt::format("audio input bus {} is not auxiliary", sidechain)));
    }
    return {};
}

}  // namespace

std::int32_t direction_code(BusDirection direction) {
    return direction == BusDirection::Input ? VST3_DIRECTION_INPUT : VST3_DIRECTION_OUTPUT;
}

std::optional<vst3_speaker_arrangement> arrangement_for_channels(std::int32_t channels) {
    if (channels <= 0) return std::nullopt;
    if (channels == 1) return VST3_SPEAKER_MONO;
    if (channels == 2) return VST3_SPEAKER_STEREO;
    // Sets the lowest bits, one per channel: 6 channels give 0x3F. The cap of 63 keeps the shift
    // below the 64-bit width, where it would be undefined, so 70 channels yield 63 bits. The mask
    // carries the count, not the real speaker positions.
    const std::int32_t bits = std::min(channels, 63);
    return (vst3_speaker_arrangement{1} << bits) - 1;
}

std::optional<vst3_speaker_arrangement> plugin_speaker_arrangement(Vst3IComponent* component,
                                                                   Vst3IAudioProcessor* processor,
                                                                   BusDirection direction, std::int32_t index) {
    vst3_speaker_arrangement arrangement = 0;
    if (processor->vtbl->get_bus_arrangement(processor, direction_code(direction), index, &arrangement) ==
            VST3_RESULT_OK &&
        arrangement != 0) {
        // A zero arrangement is not trusted as an answer; the channel count from the bus info then
        // decides, and a count of 0 or less ends in nullopt.
        return arrangement;
    }
    Vst3BusInfo info{};
    if (component->vtbl->get_bus_info(component, VST3_MEDIA_AUDIO, direction_code(direction), index, &info) !=
        VST3_RESULT_OK) {
        return std::nullopt;
    }
    return arrangement_for_channels(info.channel_count);
}

std::expected<BusLayout, Vst3HostError> negotiate_bus_arrangements(Vst3IComponent* component,
                                                                   Vst3IAudioProcessor* processor,
                                                                   std::optional<std::uint32_t> sidechain) {
    const std::int32_t inputs_read = component->vtbl->get_bus_count(component, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT);
    const std::int32_t outputs_read =
        component->vtbl->get_bus_count(component, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT);
    // Checked before any list is sized by these counts, so an absurd count cannot cause a huge
    // allocation.
    if (inputs_read > kMaxAudioBuses || outputs_read > kMaxAudioBuses) {
        return std::unexpected(Vst3HostError::invalid_audio_configuration(
            fmt::format("plugin declares unsupported audio bus count ({} in, {} out)", inputs_read, outputs_read)));
    }
    // A negative count is treated as no buses, which the later size casts rely on.
    const DirectionCounts counts{std::max(inputs_read, 0), std::max(outputs_read, 0)};
    if (sidechain) {
        if (auto checked = check_sidechain_bus(component, *sidechain, counts.inputs); !checked) {
            return std::unexpected(checked.error());
        }
    }

    std::vector<vst3_speaker_arrangement> own_inputs =
        own_arrangements(component, processor, BusDirection::Input, counts.inputs);
    std::vector<vst3_speaker_arrangement> own_outputs =
        own_arrangements(component, processor, BusDirection::Output, counts.outputs);
    std::vector<vst3_speaker_arrangement> inputs = own_inputs;
    std::vector<vst3_speaker_arrangement> outputs = own_outputs;
    if (!inputs.empty()) inputs[0] = VST3_SPEAKER_STEREO;
    if (!outputs.empty()) outputs[0] = VST3_SPEAKER_STEREO;
    if (counts.inputs + counts.outputs > 0) {
        const vst3_tresult result = processor->vtbl->set_bus_arrangements(processor, inputs.data(), counts.inputs,
                                                                          outputs.data(), counts.outputs);
        // A plug-in that does not implement the call is not counted as refusing; its fixed
        // arrangement is picked up by the read-back.
        const bool refused = result != VST3_RESULT_OK && result != VST3_NOT_IMPLEMENTED;
        // Offering the plug-in's own arrangements again makes sense only if the first request
        // differed from them. The result is ignored because the read-back below decides.
        if (refused && (inputs != own_inputs || outputs != own_outputs)) {
            processor->vtbl->set_bus_arrangements(processor, own_inputs.data(), counts.inputs, own_outputs.data(),
                                                  counts.outputs);
        }
    }

    BusLayout layout;
    auto read_inputs = read_back_direction(component, processor, BusDirection::Input, own_inputs);
    if (!read_inputs) return std::unexpected(read_inputs.error());
    auto read_outputs = read_back_direction(component, processor, BusDirection::Output, own_outputs);
    if (!read_outputs) return std::unexpected(read_outputs.error());
    layout.inputs = std::move(*read_inputs);
    layout.outputs = std::move(*read_outputs);
    if (sidechain) {
        // The index is in range: check_sidechain_bus compared it with the input count, and
        // read_back_direction returns one entry per input.
        BusChannels& bus = layout.inputs[*sidechain];
        // Tested after negotiation, because the channel count may have changed by then; only mono
        // and stereo sidechains are accepted.
        if (bus.channels < 1 || bus.channels > 2) {
            return std::unexpected(Vst3HostError::invalid_audio_configuration(
                fmt::format("sidechain bus {} has {} channels", *sidechain, bus.channels)));
        }
        bus.active = true;
    }
    return layout;
}

std::expected<std::vector<vst3_speaker_arrangement>, Vst3HostError> collect_bus_arrangements(
    BusDirection direction, std::span<const std::optional<vst3_speaker_arrangement>> arrangements) {
    std::vector<vst3_speaker_arrangement> collected;
    collected.reserve(arrangements.size());
    for (std::size_t i = 0; i < arrangements.size(); ++i) {
        // One missing arrangement rejects the whole list, since leaving it out would assign the
        // later ones to the wrong buses.
        if (!arrangements[i]) {
            return std::unexpected(Vst3HostError::invalid_audio_configuration(
                fmt::format("plugin omitted the speaker arrangement for {} bus {}", direction_text(direction), i)));
        }
        collected.push_back(*arrangements[i]);
    }
    return collected;
}

}  // namespace vst3host
