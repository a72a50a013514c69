/*
 * Turns MIDI controller events into parameter changes by way of the plug-in's own controller
 * mapping. map_midi_controllers reads that mapping once and stores it sorted; for a block,
 * map_controller_events looks events up in it and produces changes sorted by parameter and sample.
 * controller_chunk_end then shortens a processing chunk until its changes fit the parameter
 * queues, and write_mapped_changes writes them with chunk-relative offsets. A mapping generation
 * taken from the component handler ties the stored mapping to the plug-in's current one, and a
 * difference calls for mapping again. check_event_inputs separately holds a request's notes,
 * routed events and controllers against the prepared event buses.
 */
#include "vst3host/runtime/midi_mapping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <array>
#include <new>
#include <string_view>

#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/midi_mapping.h"
#include "vst3host/model/plugin_ref.hpp"
#include "vst3host/runtime/parameter_store.hpp"

namespace vst3host {

namespace {

constexpr std::int16_t kMidi1ControllerCount = 130;  // 0..127, channel pressure, pitch bend
// Marks "no parameter". It is the preset for queries to the plug-in, and AssignmentList refuses it
// as an assignment's target.
constexpr std::uint32_t kNoParameter = 0xFFFFFFFF;

Vst3HostError invalid_mapping() { return Vst3HostError::plain(Vst3HostErrorKind::MidiMappingInvalid); }
// Kept apart from invalid_mapping because the remedy differs: here the plug-in's mapping moved on
// and mapping again can succeed.
Vst3HostError stale_mapping() { return Vst3HostError::plain(Vst3HostErrorKind::MidiMappingChanged); }

struct MappedBus {
    std::uint32_t index = 0;
    std::int32_t channels = 0;
};

// The requested buses with their channel counts (at most 16).
std::expected<std::vector<MappedBus>, Vst3HostError> requested_buses(Vst3IComponent* component,
                                                                     std::vector<std::uint32_t> indices) {
    // The list came in by value, so sorting leaves the caller's request as it was. Sorted, a
    // repeated index sits next to its twin and is refused.
    std::sort(indices.begin(), indices.end());
    if (std::adjacent_find(indices.begin(), indices.end()) != indices.end()) return std::unexpected(invalid_mapping());
    const std::int32_t count = component->vtbl->get_bus_count(component, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT);
    std::vector<MappedBus> buses;
    for (const std::uint32_t index : indices) {
        // Comparing in 64 bits keeps a large index from wrapping to a negative number, and a
        // negative count then refuses all indices.
        if (static_cast<std::int64_t>(index) >= count) return std::unexpected(invalid_mapping());
        Vst3BusInfo info{};
        if (const vst3_tresult r = component->vtbl->get_bus_info(component, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT,
                                                                 static_cast<std::int32_t>(index), &info);
            r != VST3_RESULT_OK) {
            return std::unexpected(Vst3HostError::abi_call_failed("getBusInfo(event input)", r));
        }
        if (info.media_type != VST3_MEDIA_EVENT || info.direction != VST3_DIRECTION_INPUT || info.channel_count < 0) {
            return std::unexpected(invalid_mapping());
        }
        // MIDI 1.0 addresses 16 channels, and AssignmentList refuses channels above 15, so further
        // channels of a bus could not be mapped.
        buses.push_back({index, std::min(info.channel_count, 16)});
    }
    return buses;
}

// Collects assignments under the checks every one of them passes.
class AssignmentList {
public:
    // Keeps just a view of the buses, so the vector behind it must outlive the list.
    AssignmentList(std::span<const MappedBus> buses, std::size_t limit) : buses_(buses), limit_(limit) {}

    // Takes one assignment as the plug-in reported it. Malformed fields fail the whole mapping,
    // even on a bus nobody asked for, while a well-formed entry for such a bus is skipped without
    // error. The channel is then held against the bus's own count: channel 4 on a bus with 4
    // channels fails, since channels count from 0.
    std::expected<void, Vst3HostError> add(MidiAssignment assignment) {
        if (assignment.bus_index < 0 || assignment.channel > 15 || assignment.parameter_id == kNoParameter ||
            !valid_controller_key(assignment.key)) {
            return std::unexpected(invalid_mapping());
        }
        const auto bus = std::find_if(buses_.begin(), buses_.end(), [&](const MappedBus& b) {
            return static_cast<std::int64_t>(b.index) == assignment.bus_index;
        });
        if (bus == buses_.end()) return {};  // a bus that was not requested
        if (assignment.channel >= bus->channels) return std::unexpected(invalid_mapping());
        // The limit counts entries as they arrive, before map_midi_controllers removes duplicates,
        // so repeated entries use it up as well.
        if (assignments.size() >= limit_) return std::unexpected(Vst3HostError::midi_mapping_limit(limit_));
        assignments.push_back(assignment);
        return {};
    }

    std::vector<MidiAssignment> assignments;

private:
    std::span<const MappedBus> buses_;
    std::size_t limit_;
};

// The `count` records one IMidiMapping2 list call fills.
template <class Record, class List>
std::expected<std::vector<Record>, Vst3HostError> read_assignments(
    Vst3IMidiMapping2* mapping, std::uint32_t count,
    vst3_tresult(VST3_API* get)(void* self, std::int32_t direction, const List* list), std::string_view call) {
    // The vector gets its full size before the list takes its address, because the plug-in writes
    // through that pointer; resizing afterwards would leave the pointer dangling.
    std::vector<Record> records(count);
    const List list{count, records.data()};
    // With nothing to fetch, the plug-in is not called, since an empty vector may have no storage
    // to point at.
    if (count == 0) return records;
    if (const vst3_tresult r = get(mapping, VST3_DIRECTION_INPUT, &list); r != VST3_RESULT_OK) {
        return std::unexpected(Vst3HostError::abi_call_failed(call, r));
    }
    return records;
}

std::expected<void, Vst3HostError> read_midi_mapping2(Vst3IMidiMapping2* mapping, AssignmentList& list,
                                                      std::size_t limit) {
    const std::uint32_t midi1 = mapping->vtbl->get_num_midi1_controller_assignments(mapping, VST3_DIRECTION_INPUT);
    const std::uint32_t midi2 = mapping->vtbl->get_num_midi2_controller_assignments(mapping, VST3_DIRECTION_INPUT);
    // The sum is formed in 64 bits: 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and pass. Checking
    // before the reads also bounds the memory they allocate. The counts include buses that were
    // not requested, so a plug-in with 10 assignments exceeds a limit of 8 even if just 4 concern
    // the request.
    if (static_cast<std::uint64_t>(midi1) + midi2 > limit) {
        return std::unexpected(Vst3HostError::midi_mapping_limit(limit));
    }
    auto first = read_assignments<Vst3Midi1ControllerAssignment, Vst3Midi1ControllerAssignmentList>(
        mapping, midi1, mapping->vtbl->get_midi1_controller_assignments, "getMidi1ControllerAssignments");
    if (!first) return std::unexpected(first.error());
    for (const Vst3Midi1ControllerAssignment& a : *first) {
        // Negative numbers are refused before the cast, which would turn them into large unsigned
        // ones.
        if (a.controller < 0) return std::unexpected(invalid_mapping());
        const auto key = midi1_controller_key(static_cast<std::uint32_t>(a.controller));
        if (auto added = list.add({key, a.bus_index, a.channel, a.param_id}); !added) return added;
    }
    auto second = read_assignments<Vst3Midi2ControllerAssignment, Vst3Midi2ControllerAssignmentList>(
        mapping, midi2, mapping->vtbl->get_midi2_controller_assignments, "getMidi2ControllerAssignments");
    if (!second) return std::unexpected(second.error());
    for (const Vst3Midi2ControllerAssignment& a : *second) {
        // Packs the controller into one key: the low byte is 1 if the top bit of
        // bank_and_registered is set and 2 otherwise, the next byte is the bank, and the index
        // starts at bit 16. For bank_and_registered 0x86 and index 5 this gives 1 | 0x600 |
        // 0x50000 = 0x50601. Low byte 0 stays free for MIDI 1.0 keys.
        const std::uint32_t registered = (a.controller.bank_and_registered & 0x80) != 0 ? 1 : 2;
        const std::uint32_t key = registered | (a.controller.bank_and_registered & 0x7Fu) << 8 |
                                  (a.controller.index & 0x7Fu) << 16;
        if (auto added = list.add({key, a.bus_index, a.channel, a.param_id}); !added) return added;
    }
    return {};
}

// The older interface has no list call, so the mapping is found by asking for each combination.
// One bus with 16 channels takes 16 * 130 = 2080 queries.
std::expected<void, Vst3HostError> read_midi_mapping(Vst3IMidiMapping* mapping, std::span<const MappedBus> buses,
                                                     AssignmentList& list) {
    for (const MappedBus& bus : buses) {
        for (std::int16_t channel = 0; channel < bus.channels; ++channel) {
            for (std::int16_t controller = 0; controller < kMidi1ControllerCount; ++controller) {
                // Set anew for each query, so a plug-in that answers OK without writing an id is
                // caught by AssignmentList instead of inheriting the previous id.
                vst3_param_id id = kNoParameter;
                const vst3_tresult r = mapping->vtbl->get_midi_controller_assignment(
                    mapping, static_cast<std::int32_t>(bus.index), channel, controller, &id);
                // These three answers are read as "this controller is not mapped" and the scan
                // goes on; other failures end it.
                if (r == VST3_RESULT_FALSE || r == VST3_NOT_IMPLEMENTED || r == VST3_INVALID_ARGUMENT) continue;
                if (r != VST3_RESULT_OK) {
                    return std::unexpected(Vst3HostError::abi_call_failed("getMidiControllerAssignment", r));
                }
                const MidiAssignment assignment{midi1_controller_key(static_cast<std::uint32_t>(controller)),
                                                static_cast<std::int32_t>(bus.index),
                                                static_cast<std::uint8_t>(channel), id};
                if (auto added = list.add(assignment); !added) return added;
            }
        }
    }
    return {};
}

// Counts parameters, not assignments, because several controllers may drive one parameter and it
// needs just one queue. Ids {7, 3, 7} sort to {3, 7, 7} and give 2.
std::size_t distinct_parameters(const std::vector<MidiAssignment>& assignments) {
    std::vector<std::uint32_t> ids;
    for (const MidiAssignment& a : assignments) ids.push_back(a.parameter_id);
    std::sort(ids.begin(), ids.end());
    return static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// Whether a change at `offset` steps from the parameter's earlier change:
// then the earlier value is held up to the sample before.
bool steps_from(const MappedChange* earlier, std::uint64_t offset, std::uint64_t chunk_start) {
    // With an earlier change at sample 10, a change at 12 qualifies and the old value is held at
    // 11. One at 11 does not, as no sample lies between them. A change exactly at chunk_start is
    // excluded because the held point would fall at -1 in the chunk.
    return earlier != nullptr && offset > chunk_start && earlier->sample_offset + 2 <= offset;
}

// Relies on changes being sorted by parameter and then by sample, so the predecessor, if there is
// one for this parameter, is the neighbour just before. Null marks a parameter's first change.
const MappedChange* earlier_change(std::span<const MappedChange> changes, std::size_t i) {
    return i > 0 && changes[i - 1].parameter_id == changes[i].parameter_id ? &changes[i - 1] : nullptr;
}

// Looks the bus up among the prepared event inputs. A result of nullopt means the bus was not
// selected, which differs from a selected bus with 0 channels.
std::optional<std::int32_t> selected_bus_channels(const HostedProcessor& processor, std::int64_t bus) {
    for (const EventBusInfo& info : processor.event_input_infos) {
        if (static_cast<std::int64_t>(info.bus_index) == bus) return info.channel_count;
    }
    return std::nullopt;
}

bool channel_fits(const HostedProcessor& processor, std::int64_t bus, std::int64_t channel) {
    const std::optional<std::int32_t> channels = selected_bus_channels(processor, bus);
    return channels && channel >= 0 && channel < *channels;
}

}  // namespace

// The low byte selects the kind. Kind 0 holds a controller number from bit 16 up and needs bits 8
// to 15 clear, so 0x810000 (129) is valid and 0x820000 (130) is not. Kinds 1 and 2 hold two
// numbers of at most 127 each; other kinds are refused.
bool valid_controller_key(MidiControllerKey key) {
    const std::uint32_t kind = key & 0xFF;
    if (kind == 0) return (key & 0xFFFF) == 0 && (key >> 16) < static_cast<std::uint32_t>(kMidi1ControllerCount);
    return (kind == 1 || kind == 2) && ((key >> 8) & 0xFF) <= 127 && (key >> 16) <= 127;
}

// Reads the plug-in's mapping for the requested buses and installs it on the processor. The new
// mapping and store are built aside and put in place at the end, so the failure returns leave the
// previous mapping in force.
std::expected<void, Vst3HostError> map_midi_controllers(HostedProcessor& processor, const MidiMappingRequest& request) {
    HostComponentHandler& handler = processor.handler();
    // Taken before the plug-in is questioned, so that a change during the reading shows up in the
    // comparison near the end.
    const std::uint32_t generation = handler.mapping_generation();
    if (request.limit > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(invalid_mapping());
    auto buses = requested_buses(processor.plugin->component(), request.buses);
    if (!buses) return std::unexpected(buses.error());

    AssignmentList list(*buses, request.limit);
    Vst3IEditController* controller = processor.plugin->controller();
    // Without requested buses or a controller the mapping is empty but still installed, and events
    // then find no parameter instead of failing as unprepared.
    if (!buses->empty() && controller != nullptr) {
        // The newer interface wins, and the older one is asked only if it is absent. The two are
        // not merged.
        if (auto second = query_plugin_interface<Vst3IMidiMapping2>(controller, vst3::kIidIMidiMapping2)) {
            if (auto read = read_midi_mapping2(second.get(), list, request.limit); !read) return read;
        } else if (auto first = query_plugin_interface<Vst3IMidiMapping>(controller, vst3::kIidIMidiMapping)) {
            if (auto read = read_midi_mapping(first.get(), *buses, list); !read) return read;
        }
    }
    std::vector<MidiAssignment> assignments = std::move(list.assignments);
    // map_controller_events searches this list with lower_bound and needs the order. Removing
    // duplicates keeps one event from producing the same change twice.
    std::sort(assignments.begin(), assignments.end());
    assignments.erase(std::unique(assignments.begin(), assignments.end()), assignments.end());
    const std::size_t parameters = distinct_parameters(assignments);

    HostRef<HostParameterChanges> store;
    // The parameter store is rebuilt only when there is no mapping yet or the new one needs more
    // parameters than the one in place. The queue count adds twice kParameterLaneLimit on top of
    // the mapped parameters.
    if (!processor.midi_mapping || processor.midi_mapping->parameter_count < parameters) {
        const std::size_t queues = parameters + 2 * std::size_t{kParameterLaneLimit};
        if (queues > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(invalid_mapping());
        try {
            store = new_parameter_store(queues);
        } catch (const std::bad_alloc&) {
        }
        // A null store and a thrown bad_alloc end the same way, as a limit error.
        if (!store) return std::unexpected(Vst3HostError::midi_mapping_limit(request.limit));
    }
    // If the plug-in changed its mapping while it was being read, the assignments may mix old and
    // new, so they are dropped before anything on the processor is replaced.
    if (handler.mapping_generation() != generation) return std::unexpected(stale_mapping());
    if (store) processor.input_changes = std::move(store);
    processor.midi_mapping = MidiControllerMapping{request, std::move(assignments), parameters, generation};
    return {};
}

// Converts a block's controller events into parameter changes held in `storage`, sorted by
// parameter and sample with at most one change per pair. The returned span views that storage, so
// the next call that clears it ends the span's use.
std::expected<std::span<const MappedChange>, Vst3HostError> map_controller_events(
    const HostedProcessor& processor, std::span<const MidiControllerEvent> events, std::uint64_t frames,
    const AutomationLanes& lanes, MappedChangeStorage* storage) {
    // A block without controller events succeeds even if no mapping was ever prepared.
    if (events.empty()) return std::span<const MappedChange>();
    if (!processor.midi_mapping) return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::MidiMappingNotPrepared));
    const MidiControllerMapping& mapping = *processor.midi_mapping;
    if (mapping.generation != processor.handler().mapping_generation()) return std::unexpected(stale_mapping());
    if (storage != nullptr) storage->changes.clear();
    const std::size_t limit = storage != nullptr ? storage->limit : 0;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const MidiControllerEvent& event = events[k];
        // The value test is written as a negated range check so that NaN, for which both
        // comparisons are false, is refused too.
        if (event.bus_index < 0 || event.channel > 15 || !valid_controller_key(event.key) ||
            event.sample_offset >= frames || !(event.value >= 0.0 && event.value <= 1.0)) {
            return std::unexpected(Vst3HostError::controller_event_invalid(k));
        }
        // Parameter id 0 makes the probe sort no later than an assignment with the same key, bus
        // and channel. lower_bound then lands on the first of them, and the loop visits each
        // parameter this controller drives.
        const MidiAssignment first{event.key, event.bus_index, event.channel, 0};
        for (auto a = std::lower_bound(mapping.assignments.begin(), mapping.assignments.end(), first);
             a != mapping.assignments.end() && a->key == event.key && a->bus_index == event.bus_index &&
             a->channel == event.channel;
             ++a) {
            if (lanes.has_lane(a->parameter_id)) continue;  // automation wins
            // Without storage the limit is 0, so the first event that needs a change fails, while
            // events that map to nothing still pass. The limit is applied before changes at the
            // same sample are merged.
            if (storage == nullptr || storage->changes.size() >= limit) {
                return std::unexpected(Vst3HostError::controller_block_limit(limit));
            }
            storage->changes.push_back({event.sample_offset, event.value, k, a->parameter_id});
        }
    }
    if (storage == nullptr) return std::span<const MappedChange>();
    std::vector<MappedChange>& changes = storage->changes;
    // At the same parameter and sample the later event sorts first, because std::unique keeps the
    // first of equal neighbours. If events 3 and 5 both set parameter 9 at sample 20, event 5
    // comes first and event 3 is dropped, so the last event wins.
    std::sort(changes.begin(), changes.end(), [](const MappedChange& a, const MappedChange& b) {
        if (a.parameter_id != b.parameter_id) return a.parameter_id < b.parameter_id;
        if (a.sample_offset != b.sample_offset) return a.sample_offset < b.sample_offset;
        return a.event_index > b.event_index;
    });
    changes.erase(std::unique(changes.begin(), changes.end(),
                              [](const MappedChange& a, const MappedChange& b) {
                                  return a.parameter_id == b.parameter_id && a.sample_offset == b.sample_offset;
                              }),
                  changes.end());
    return std::span<const MappedChange>(changes);
}

// Returns where the chunk starting at chunk_start has to end, at proposed_end or earlier, so that
// no parameter gets more points than its queue holds. The changes must be in the order
// map_controller_events leaves them. The counting has to match the points write_mapped_changes
// produces.
std::uint64_t controller_chunk_end(std::span<const MappedChange> changes, std::uint64_t chunk_start,
                                   std::uint64_t proposed_end) {
    std::uint64_t end = proposed_end;
    std::size_t points = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const MappedChange* earlier = earlier_change(changes, i);
        if (earlier == nullptr) {
            points = 0;
            // A parameter's first change has no earlier value to hold before it, so the chunk ends
            // there and the change opens the next one. With chunk_start 0, proposed_end 512 and a
            // first change at 100, the chunk ends at 100.
            if (changes[i].sample_offset > chunk_start) end = std::min(end, changes[i].sample_offset);
        }
        const std::uint64_t offset = changes[i].sample_offset;
        if (offset < chunk_start || offset >= end) continue;
        // A step costs two points, the held old value and the new one. Changes at 0, 10 and 11 in
        // a chunk from 0 need 1 + 2 + 1 = 4.
        points += steps_from(earlier, offset, chunk_start) ? 2 : 1;
        // The change that no longer fits is left for the next chunk. Later changes of this
        // parameter lie at or beyond the new end and are skipped by the range test above.
        if (points > HostParamValueQueue::kPointCapacity) end = offset;
    }
    return end;
}

// Writes the changes in [chunk_start, chunk_end) to the store, parameter by parameter, and returns
// how many parameters received points. On failure the parameters before the failing one have
// already been written.
std::expected<std::size_t, AutomationError> write_mapped_changes(std::span<const MappedChange> changes,
                                                                 HostParameterChanges& store,
                                                                 std::uint64_t chunk_start, std::uint64_t chunk_end) {
    std::size_t written = 0;
    // One buffer serves all parameters in turn, with `count` going back to 0 after each. A point
    // that finds it full sets `overflow`, which turns into an error instead of a silently
    // shortened curve.
    std::array<HostParamValueQueue::Point, HostParamValueQueue::kPointCapacity + 1> points{};
    std::size_t count = 0;
    bool overflow = false;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const MappedChange& change = changes[i];
        const MappedChange* earlier = earlier_change(changes, i);
        if (change.sample_offset >= chunk_start && change.sample_offset < chunk_end) {
            const auto at = static_cast<std::int32_t>(change.sample_offset - chunk_start);
            const auto add = [&](std::int32_t offset, double value) {
                if (count == points.size()) overflow = true;
                else points[count++] = {offset, value};
            };
            // The old value is repeated one sample before the change so that the parameter jumps
            // there rather than ramping. With 0.2 at sample 10, 0.8 at 50 and a chunk from 32, the
            // points are (17, 0.2) and (18, 0.8): the earlier change lies outside the chunk but
            // still supplies the value.
            if (steps_from(earlier, change.sample_offset, chunk_start)) add(at - 1, earlier->value);
            add(at, change.value);
        }
        // Points are written once the last change of a parameter has been seen, even if that
        // change lies outside the chunk. A parameter with no point in this chunk gets no queue.
        const bool last_of_parameter = i + 1 == changes.size() || changes[i + 1].parameter_id != change.parameter_id;
        if (!last_of_parameter || count == 0) continue;
        if (overflow) return std::unexpected(AutomationError{});
        if (auto held = write_held_changes(store, change.parameter_id, std::span(points).first(count)); !held) {
            return std::unexpected(held.error());
        }
        ++written;
        count = 0;
    }
    return written;
}

// Checks a request's event input against what was prepared, before it is used. It changes nothing,
// and the first event that does not fit decides the error.
std::expected<void, Vst3HostError> check_event_inputs(const HostedProcessor& processor, const ProcessRequest& request,
                                                      std::uint64_t frames) {
    // With neither a routed source nor a selection of event inputs, the checks do not apply, and
    // notes and controllers pass without being looked at.
    if (!request.routed && !processor.event_inputs) return {};
    if (!processor.plugin->processing || !processor.event_inputs ||
        processor.prepared_layout_generation != processor.handler().layout_generation()) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventInputsNeedPreparation));
    }
    std::size_t routed_count = 0;
    if (request.routed) {
        const RoutedEventSource& source = *request.routed;
        // The rates are compared exactly, without tolerance, because routed positions count
        // samples at the source's rate.
        if (source.sample_rate != processor.prepared_rate) {
            return std::unexpected(Vst3HostError::event_routing_rate_mismatch(source.sample_rate, processor.prepared_rate));
        }
        if (source.frames != frames) {
            return std::unexpected(Vst3HostError::event_routing_frame_mismatch(source.frames, frames));
        }
        routed_count = source.events.size();
    }
    // Notes and routed events share one input list, so their sum has to fit. Controllers are left
    // out, since they become parameter changes.
    if (request.notes.size() + routed_count > input_event_capacity(*processor.input_events)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventInputExceedsStorage));
    }
    for (const NoteRecord& note : request.notes) {
        // Notes carry no bus of their own and are checked against bus 0, so a request with notes
        // needs bus 0 among the selected inputs.
        if (!channel_fits(processor, 0, note.channel)) {
            return std::unexpected(Vst3HostError::invalid_input_event(0, std::max(note.frame, 0)));
        }
    }
    if (request.routed) {
        for (const RoutedEvent& routed : request.routed->events) {
            const Vst3Event& e = routed.event;
            // Positions are unsigned 64-bit numbers while the error takes a signed one, so larger
            // values are capped instead of turning negative.
            const auto offset = static_cast<std::int64_t>(std::min<std::uint64_t>(routed.position, INT64_MAX));
            const bool has_channel = e.type == VST3_EVENT_NOTE_ON || e.type == VST3_EVENT_NOTE_OFF ||
                                     e.type == VST3_EVENT_POLY_PRESSURE;
            // The channel sits in a different payload member for each event type. For types
            // without one the value picked here is not used, as has_channel is false.
            const std::int64_t channel = e.type == VST3_EVENT_NOTE_ON    ? e.payload.note_on.channel
                                         : e.type == VST3_EVENT_NOTE_OFF ? e.payload.note_off.channel
                                                                         : e.payload.poly_pressure.channel;
            // An event fits if it lies inside the block, its bus was selected, and its channel,
            // where it has one, exists on that bus.
            const bool fits = routed.position < frames && selected_bus_channels(processor, e.bus_index) &&
                              (!has_channel || channel_fits(processor, e.bus_index, channel));
            if (!fits) return std::unexpected(Vst3HostError::invalid_input_event(
                static_cast<std::uint64_t>(std::max(e.bus_index, 0)), offset));
        }
    }
    // Only the bus and channel are checked here; key, value and sample offset are checked by
    // map_controller_events.
    for (const MidiControllerEvent& event : request.controllers) {
        if (!channel_fits(processor, event.bus_index, event.channel)) {
            return std::unexpected(Vst3HostError::invalid_input_event(
                static_cast<std::uint64_t>(std::max(event.bus_index, 0)),
                static_cast<std::int64_t>(std::min<std::uint64_t>(event.sample_offset, INT64_MAX))));
        }
    }
    return {};
}

}  // namespace vst3host
