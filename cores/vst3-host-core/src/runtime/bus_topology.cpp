/*
 * Reads a plug-in's audio and event buses over the VST3 component interface, refuses records that
 * contradict themselves, and settles speaker arrangements between host and plug-in. For audio,
 * apply_requested_layout reads the topology, binds the request to it, asks the plug-in for the
 * arrangements where they differ, and then lets check_bound_layout read everything again, so the
 * result rests on what the plug-in reports afterwards. For events, event_bus_infos is the one
 * validating reader, used both before activation and to tell the output capture its channel
 * counts. Errors come back as std::expected values, and the first one ends the operation.
 */
#include "vst3host/runtime/bus_topology.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <new>

#include "vst3host/com/output_capture.hpp"
#include "vst3host/model/bus_arrangement.hpp"
#include "vst3host/model/text_fields.hpp"

namespace vst3host {

namespace {

Vst3HostError configuration(std::string text) { return Vst3HostError::invalid_audio_configuration(std::move(text)); }

// Formats the mask as bare hexadecimal, so 0x33 reads "Some(33)" and a missing arrangement reads
// "None"; check_reported puts both sides of a mismatch through it.
std::string arrangement_text(std::optional<vst3_speaker_arrangement> arrangement) {
    return arrangement ? fmt::format("Some({:x})", *arrangement) : "None";
}

// Folds a zero mask into "no arrangement". A zero names no speakers, so callers can treat it like
// a missing value and fall back or report an error.
std::optional<vst3_speaker_arrangement> nonzero(std::optional<vst3_speaker_arrangement> arrangement) {
    return arrangement && *arrangement != 0 ? arrangement : std::nullopt;
}

// Reads one direction's audio buses in index order, so a bus's position in the returned vector
// equals its bus_index; bind and the checks below index the vector on that basis. One bad record
// fails the whole direction rather than leaving a gap.
std::expected<std::vector<AudioBusInfo>, Vst3HostError> audio_buses(Vst3IComponent* component,
                                                                    Vst3IAudioProcessor* processor,
                                                                    BusDirection direction) {
    const std::int32_t code = direction_code(direction);
    const std::int32_t count = component->vtbl->get_bus_count(component, VST3_MEDIA_AUDIO, code);
    // The cap is tested before the loop, so a plug-in reporting an absurd count costs neither
    // calls nor memory.
    if (count > kMaxAudioBuses) {
        return std::unexpected(configuration(
            fmt::format("plugin reported {} {} buses (max {})", count, direction_text(direction), kMaxAudioBuses)));
    }
    std::vector<AudioBusInfo> buses;
    for (std::int32_t i = 0; i < count; ++i) {
        Vst3BusInfo info{};
        const vst3_tresult read = component->vtbl->get_bus_info(component, VST3_MEDIA_AUDIO, code, i, &info);
        if (read != VST3_RESULT_OK) return std::unexpected(Vst3HostError::abi_call_failed("getBusInfo(audio)", read));
        // The record must agree with the question asked: same media type, same direction. The
        // upper limit of 64 channels matches the 64 bits of a speaker mask, which holds one bit
        // per channel.
        if (info.media_type != VST3_MEDIA_AUDIO || info.direction != code || info.channel_count < 0 ||
            info.channel_count > 64) {
            return std::unexpected(
                configuration(fmt::format("invalid BusInfo for {} bus {}", direction_text(direction), i)));
        }
        if (info.bus_type != VST3_BUS_MAIN && info.bus_type != VST3_BUS_AUX) {
            return std::unexpected(configuration(
                fmt::format("unknown bus type {} for {} bus {}", info.bus_type, direction_text(direction), i)));
        }
        AudioBusInfo bus{.arrangement = std::nullopt,
                         .name = text_from_string128(info.name),
                         .channel_count = info.channel_count,
                         .bus_index = static_cast<std::uint32_t>(i),
                         .bus_type = info.bus_type,
                         .default_active = (info.flags & 1u) != 0,
                         .control_voltage = (info.flags & 2u) != 0};
        vst3_speaker_arrangement arrangement = 0;
        // A plug-in that does not answer here is tolerated: the arrangement stays empty, and bind
        // then needs the binding to bring its own.
        if (processor->vtbl->get_bus_arrangement(processor, code, i, &arrangement) == VST3_RESULT_OK) {
            // One set bit stands for one speaker, so mask 0x3 fits a bus of 2 channels and is
            // refused for a bus of 1 or 6. A zero mask passes only when the bus has zero channels.
            if (std::popcount(arrangement) != info.channel_count) {
                return std::unexpected(
                    configuration(fmt::format("{} bus {} reports {} channels but its speaker mask is {:#x}",
                                              direction_text(direction), i, info.channel_count, arrangement)));
            }
            bus.arrangement = arrangement;
        }
        buses.push_back(std::move(bus));
    }
    return buses;
}

// Binds one direction's bindings; the bus records take the bound arrangements.
std::expected<std::vector<BoundBus>, Vst3HostError> bind(std::span<const BusBinding> bindings,
                                                         std::vector<AudioBusInfo>& buses, BusDirection direction) {
    // The result follows the order of the bindings, not of the buses. Buses without a binding keep
    // their reported arrangement in `buses`.
    std::vector<BoundBus> bound;
    // One flag per bus catches a second binding to the same index, for example bindings to 0, 1, 0
    // fail at the third.
    std::vector<bool> taken(buses.size(), false);
    for (const BusBinding& binding : bindings) {
        if (binding.bus_index >= buses.size()) {
            return std::unexpected(Vst3HostError::bus_unavailable(direction, binding.bus_index));
        }
        if (taken[binding.bus_index])
            return std::unexpected(Vst3HostError::bus_bound_twice(direction, binding.bus_index));
        taken[binding.bus_index] = true;
        AudioBusInfo& bus = buses[binding.bus_index];
        // The binding's own arrangement wins and the reported one is the fallback, with zero
        // counting as missing on both sides. A binding of 0 on a bus reporting 0x3 therefore binds
        // 0x3, while 0 on a bus reporting nothing is an error.
        const auto arrangement = nonzero(binding.arrangement).or_else([&] { return nonzero(bus.arrangement); });
        if (!arrangement) {
            return std::unexpected(configuration(fmt::format("{} bus {} needs a nonempty speaker arrangement",
                                                             direction_text(direction), binding.bus_index)));
        }
        // Writing the choice back into the bus record is what lets apply_requested_layout build
        // the full lists for setBusArrangements from these same records.
        bus.arrangement = arrangement;
        bound.push_back(BoundBus{binding.bus_index, *arrangement});
    }
    return bound;
}

// True when the plug-in already reports each bound arrangement, which makes a setBusArrangements
// call needless. A bus with no reported arrangement compares unequal. The indices must lie within
// `reported`, which bind has established for the same topology.
bool reports_bound(std::span<const BoundBus> bound, std::span<const AudioBusInfo> reported) {
    return std::all_of(bound.begin(), bound.end(),
                       [&](const BoundBus& b) { return reported[b.bus_index].arrangement == b.arrangement; });
}

// Builds the list for a whole direction, bound and unbound buses alike, because setBusArrangements
// takes arrangements by position. Missing and zero masks go to collect_bus_arrangements as empty
// entries.
std::expected<std::vector<vst3_speaker_arrangement>, Vst3HostError> arrangements_of(std::span<const AudioBusInfo> buses,
                                                                                    BusDirection direction) {
    std::vector<std::optional<vst3_speaker_arrangement>> arrangements;
    for (const AudioBusInfo& bus : buses) arrangements.push_back(nonzero(bus.arrangement));
    return collect_bus_arrangements(direction, arrangements);
}

// Makes the same comparison as reports_bound, but names the first bus that differs along with the
// requested and the reported mask. It indexes `reported` without a range check, so the bus counts
// have to be compared beforehand.
std::expected<void, Vst3HostError> check_reported(std::span<const BoundBus> bound,
                                                  std::span<const AudioBusInfo> reported, BusDirection direction) {
    for (const BoundBus& b : bound) {
        const auto& arrangement = reported[b.bus_index].arrangement;
        if (arrangement != b.arrangement) {
            return std::unexpected(configuration(
                fmt::format("{} bus {} requested speaker arrangement {}, plugin reports {}", direction_text(direction),
                            b.bus_index, arrangement_text(b.arrangement), arrangement_text(arrangement))));
        }
    }
    return {};
}

// Turns a failed allocation into an error whose kind depends on the direction, so that running out
// of memory reaches the caller as a value instead of an exception.
template <class List>
std::expected<void, Vst3HostError> reserve_list(List& list, std::size_t count, BusDirection direction) {
    try {
        list.reserve(count);
    } catch (const std::bad_alloc&) {
        return std::unexpected(direction == BusDirection::Input
                                   ? Vst3HostError::plain(Vst3HostErrorKind::EventInputExceedsStorage)
                                   : Vst3HostError::plain(Vst3HostErrorKind::OutputCaptureReserve));
    }
    return {};
}

Vst3HostError event_bus_unavailable(BusDirection direction, std::uint64_t index) {
    return direction == BusDirection::Input ? Vst3HostError::event_input_bus_unavailable(index)
                                            : Vst3HostError::event_output_bus_unavailable(index);
}

}  // namespace

// Both directions must read cleanly; if one fails, no partial topology is returned.
std::expected<AudioTopology, Vst3HostError> audio_topology(Vst3IComponent* component, Vst3IAudioProcessor* processor) {
    auto inputs = audio_buses(component, processor, BusDirection::Input);
    if (!inputs) return std::unexpected(inputs.error());
    auto outputs = audio_buses(component, processor, BusDirection::Output);
    if (!outputs) return std::unexpected(outputs.error());
    return AudioTopology{std::move(*inputs), std::move(*outputs)};
}

// Negotiates an explicit layout and returns the bound buses with the topology read after the
// negotiation. The sequence is read, bind, set if needed, read again, and a mismatch in that last
// reading is what fails the request.
std::expected<BoundLayout, Vst3HostError> apply_requested_layout(Vst3IComponent* component,
                                                                 Vst3IAudioProcessor* processor,
                                                                 const AudioLayoutRequest& request) {
    auto topology = audio_topology(component, processor);
    if (!topology) return std::unexpected(topology.error());
    // This copy has to be taken before bind, which overwrites arrangements in `topology` with the
    // requested ones. Compared against the overwritten records, the layout would always look as if
    // the plug-in already had it.
    const AudioTopology reported = *topology;
    BoundLayout layout;
    auto inputs = bind(request.inputs, topology->inputs, BusDirection::Input);
    if (!inputs) return std::unexpected(inputs.error());
    auto outputs = bind(request.outputs, topology->outputs, BusDirection::Output);
    if (!outputs) return std::unexpected(outputs.error());
    layout.inputs = std::move(*inputs);
    layout.outputs = std::move(*outputs);

    // The plug-in is asked to change only when some bound bus differs from its first report; a
    // request that matches already goes straight to the read-back.
    if (!reports_bound(layout.inputs, reported.inputs) || !reports_bound(layout.outputs, reported.outputs)) {
        auto input_list = arrangements_of(topology->inputs, BusDirection::Input);
        if (!input_list) return std::unexpected(input_list.error());
        auto output_list = arrangements_of(topology->outputs, BusDirection::Output);
        if (!output_list) return std::unexpected(output_list.error());
        const vst3_tresult set = processor->vtbl->set_bus_arrangements(
            processor, input_list->data(), static_cast<std::int32_t>(input_list->size()), output_list->data(),
            static_cast<std::int32_t>(output_list->size()));
        // A refusal is no error by itself: the read-back decides.
        if (set != VST3_RESULT_OK && set != VST3_RESULT_FALSE && set != VST3_NOT_IMPLEMENTED) {
            return std::unexpected(Vst3HostError::abi_call_failed("setBusArrangements", set));
        }
    }
    // check_bound_layout compares bus counts with layout.topology, so the first reading has to be
    // in place before the call. The fresh reading then replaces it, since setting one bus may have
    // changed others.
    layout.topology = std::move(*topology);
    auto checked = check_bound_layout(component, processor, layout);
    if (!checked) return std::unexpected(checked.error());
    layout.topology = std::move(*checked);
    return layout;
}

// Reads the plug-in's buses afresh and holds them against a layout bound earlier. Arrangements are
// compared for bound buses alone, so an unbound bus may change its arrangement without failing the
// check.
std::expected<AudioTopology, Vst3HostError> check_bound_layout(Vst3IComponent* component,
                                                               Vst3IAudioProcessor* processor,
                                                               const BoundLayout& bound) {
    auto topology = audio_topology(component, processor);
    if (!topology) return std::unexpected(topology.error());
    // Equal counts keep the bound indices in range for check_reported below, which looks buses up
    // by index.
    if (topology->inputs.size() != bound.topology.inputs.size() ||
        topology->outputs.size() != bound.topology.outputs.size()) {
        return std::unexpected(configuration("plugin changed its audio bus counts during preparation"));
    }
    if (auto checked = check_reported(bound.inputs, topology->inputs, BusDirection::Input); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto checked = check_reported(bound.outputs, topology->outputs, BusDirection::Output); !checked) {
        return std::unexpected(checked.error());
    }
    return topology;
}

// Reads the selected event buses, in the order of the selection. A missing selection means all
// buses of the direction, while an empty one means none and gives an empty result.
std::expected<std::vector<EventBusInfo>, Vst3HostError> event_bus_infos(
    Vst3IComponent* component, BusDirection direction, std::optional<std::span<const std::uint32_t>> selection) {
    const std::int32_t code = direction_code(direction);
    const std::int32_t count = component->vtbl->get_bus_count(component, VST3_MEDIA_EVENT, code);
    // Negative counts must be caught here, because the index check below casts the count to
    // unsigned and -1 would become a huge limit.
    if (count < 0) {
        return std::unexpected(direction == BusDirection::Input
                                   ? Vst3HostError::event_input_bus_unavailable(0)
                                   : Vst3HostError::plain(Vst3HostErrorKind::InvalidOutputCapture));
    }
    // Declared outside the branch because `selection` becomes a view of it and is read until the
    // end of the function.
    std::vector<std::uint32_t> every;
    if (!selection) {
        for (std::int32_t i = 0; i < count; ++i) every.push_back(static_cast<std::uint32_t>(i));
        selection = every;
    }
    std::vector<EventBusInfo> infos;
    if (auto reserved = reserve_list(infos, selection->size(), direction); !reserved) {
        return std::unexpected(reserved.error());
    }
    for (const std::uint32_t index : *selection) {
        // An index equal to the count is already out of range: with 2 buses, 0 and 1 pass and 2
        // fails.
        if (index >= static_cast<std::uint32_t>(count)) return std::unexpected(event_bus_unavailable(direction, index));
        Vst3BusInfo info{};
        const vst3_tresult read =
            component->vtbl->get_bus_info(component, VST3_MEDIA_EVENT, code, static_cast<std::int32_t>(index), &info);
        if (read != VST3_RESULT_OK) {
            return std::unexpected(Vst3HostError::abi_call_failed(
                direction == BusDirection::Input ? "getBusInfo(event input)" : "getBusInfo(event output)", read));
        }
        if (info.media_type != VST3_MEDIA_EVENT || info.direction != code || info.channel_count < 0) {
            return std::unexpected(event_bus_unavailable(direction, index));
        }
        infos.push_back(EventBusInfo{.name = text_from_string128(info.name),
                                     .channel_count = info.channel_count,
                                     .bus_index = index,
                                     .default_active = (info.flags & 1u) != 0});
    }
    return infos;
}

// Activates the selected buses one by one. A refusal returns at once, with the buses before it
// already switched on.
std::expected<void, Vst3HostError> activate_event_buses(Vst3IComponent* component, BusDirection direction,
                                                        std::span<const std::uint32_t> selection) {
    // The records themselves are not used; reading them validates the whole selection before the
    // first activateBus call, so a bad index at the end leaves no bus switched on.
    auto infos = event_bus_infos(component, direction, selection);
    if (!infos) return std::unexpected(infos.error());
    for (const std::uint32_t index : selection) {
        const vst3_tresult activated = component->vtbl->activate_bus(
            component, VST3_MEDIA_EVENT, direction_code(direction), static_cast<std::int32_t>(index), 1);
        if (activated != VST3_RESULT_OK) {
            return std::unexpected(Vst3HostError::abi_call_failed(
                direction == BusDirection::Input ? "activateBus(event input)" : "activateBus(event output)",
                activated));
        }
    }
    return {};
}

// ---- the output capture's bus operations ----

std::expected<void, Vst3HostError> install_output_event_buses(OutputCapture& capture, Vst3IComponent* component) {
    // Without an event capture there is nothing to install, and that counts as success.
    if (!capture.events) return {};
    // Kept in a named vector because the span passed on the next line only views it.
    const std::vector<std::uint32_t> indices = capture.events->bus_indices();
    auto infos = event_bus_infos(component, BusDirection::Output, std::span<const std::uint32_t>(indices));
    if (!infos) return std::unexpected(infos.error());
    std::vector<OutputEventBus> buses;
    for (const EventBusInfo& info : *infos) buses.push_back(OutputEventBus{info.bus_index, info.channel_count});
    // Hands over the bus indices with the channel counts just read from the plug-in, after all of
    // the capture's buses have been validated.
    capture.events->install_buses(buses);
    return {};
}

// Switches on the event outputs the capture listens to, and does nothing if it records no events.
std::expected<void, Vst3HostError> activate_output_event_buses(OutputCapture& capture, Vst3IComponent* component) {
    if (!capture.events) return {};
    const std::vector<std::uint32_t> indices = capture.events->bus_indices();
    return activate_event_buses(component, BusDirection::Output, indices);
}

}  // namespace vst3host
