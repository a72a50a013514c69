/*
 * Records the events and parameter points a plug-in emits while it processes, over many blocks, in
 * storage reserved up front. new_output_capture checks the configuration and builds the two lists;
 * each block then runs prepare_output_capture, the plug-in's own calls and finish_output_capture,
 * until reset_output_capture starts over. While a block is open, sample offsets are turned into
 * positions by adding the block start; with no block open, adds are refused. Closing a block sorts
 * what has been captured so far by position, then by arrival. Refused adds are also tallied by
 * reason.
 */
#include "vst3host/com/output_capture.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "com/position_sort.hpp"

namespace vst3host {

namespace {

constexpr Vst3IEventListVtbl kEventTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&OutputEventList::get_event_count>::call,
    Entry<&OutputEventList::get_event>::call,
    Entry<&OutputEventList::add_event>::call,
};

constexpr Vst3IParamValueQueueVtbl kQueueTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&OutputParamValueQueue::get_parameter_id>::call,
    Entry<&OutputParamValueQueue::get_point_count>::call,
    Entry<&OutputParamValueQueue::get_point>::call,
    Entry<&OutputParamValueQueue::add_point>::call,
};

constexpr Vst3IParameterChangesVtbl kChangesTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&OutputParameterChanges::get_parameter_count>::call,
    Entry<&OutputParameterChanges::get_parameter_data>::call,
    Entry<&OutputParameterChanges::add_parameter_data>::call,
};

// Marks the end of a chain of points, and a queue that has none. It cannot be mistaken for an
// index, because capacities stop at kLargestCapacity.
constexpr std::uint32_t kNoPoint = std::numeric_limits<std::uint32_t>::max();
// Counts and indices leave through the interfaces as signed 32-bit integers, so this is the most a
// list may hold.
constexpr std::uint64_t kLargestCapacity = 2147483647;

void count(std::uint64_t& counter) {
    // Stops at the maximum, so a counter that was hit does not wrap back to 0.
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

template <class Record>
bool by_position(const Record& a, const Record& b) {
    // Sequence numbers rise with each record added, so records at one position keep their arrival
    // order.
    return a.position != b.position ? a.position < b.position : a.sequence < b.sequence;
}

// An offset inside the open block.
bool inside(const OutputBlock& block, std::int32_t offset) {
    // A block of 64 frames takes offsets 0 to 63, and one of 0 frames takes none.
    return block.active && offset >= 0 && static_cast<std::uint64_t>(offset) < block.frames;
}

}  // namespace

// ---- output event list ----

OutputEventList::OutputEventList(std::span<const std::uint32_t> sorted_buses, std::size_t event_capacity,
                                 std::size_t data_capacity, std::size_t text_capacity)
    : face_{&kEventTable, this},
      capacity_(event_capacity),
      contents_(Contents{{}, {}, {}, EventPayloadStore(data_capacity, text_capacity), {}, 0, 0, {}}) {
    contents_.with([&](Contents& c) {
        // A bus starts with 0 channels, so its note events are refused until install_buses
        // supplies the count. The ascending order of sorted_buses is kept, because add_checked
        // searches it by halves.
        for (std::uint32_t bus : sorted_buses) c.buses.push_back({bus, 0});
        c.events.reserve(event_capacity);
        c.scratch.resize(event_capacity);
    });
}

InterfaceFace* OutputEventList::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIEventList, face_);
}

std::int32_t OutputEventList::get_event_count() noexcept {
    return contents_.with([](const Contents& c) {
        // A plug-in sees just the events of the open block: with 40 captured earlier and 3 added
        // now, the count is 3 and index 0 reads record 40.
        return c.block.active ? static_cast<std::int32_t>(c.events.size() - c.block_base) : 0;
    });
}

vst3_tresult OutputEventList::get_event(std::int32_t index, Vst3Event* e) noexcept {
    if (e == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
    return contents_.with([&](const Contents& c) {
        const std::size_t at = c.block_base + static_cast<std::size_t>(index);
        if (!c.block.active || at >= c.events.size()) return VST3_INVALID_ARGUMENT;
        *e = c.events[at].event;
        return VST3_RESULT_OK;
    });
}

vst3_tresult OutputEventList::add_event(Vst3Event* e) noexcept {
    return contents_.with([&](Contents& c) {
        const vst3_tresult result = e == nullptr ? VST3_INVALID_ARGUMENT : add_checked(c, *e);
        // Counting in one place lets add_checked return from several points without touching the
        // tallies. A failure that is neither of the first two codes counts as an invalid argument.
        if (result == VST3_NOT_IMPLEMENTED) {
            count(c.rejections.not_implemented);
        } else if (result == VST3_OUT_OF_MEMORY) {
            count(c.rejections.out_of_memory);
        } else if (result != VST3_RESULT_OK) {
            count(c.rejections.invalid_argument);
        }
        return result;
    });
}

// Takes the event by value because check_added_event rewrites its pointers, and the plug-in's own
// event has to stay as it was.
vst3_tresult OutputEventList::add_checked(Contents& c, Vst3Event event) {
    // The sign is tested before the cast to unsigned, since -1 would turn into 4294967295 and
    // could match a configured bus.
    if (!inside(c.block, event.sample_offset) || event.bus_index < 0) return VST3_INVALID_ARGUMENT;
    const auto bus = std::lower_bound(c.buses.begin(), c.buses.end(), static_cast<std::uint32_t>(event.bus_index),
                                      [](const OutputEventBus& b, std::uint32_t index) { return b.index < index; });
    if (bus == c.buses.end() || bus->index != static_cast<std::uint32_t>(event.bus_index)) return VST3_INVALID_ARGUMENT;
    // Tested before the payload is copied, so events refused by a full list use up no payload
    // storage.
    if (c.events.size() == capacity_) return VST3_OUT_OF_MEMORY;
    if (const vst3_tresult checked = check_added_event(event, bus->channel_count, c.payloads); checked != VST3_RESULT_OK) {
        return checked;
    }
    // The position outlives the block: offset 10 in a block that starts at 4800 is stored as 4810,
    // while the event keeps its offset of 10.
    c.events.push_back({event, c.block.start + static_cast<std::uint64_t>(event.sample_offset), c.next_sequence++});
    return VST3_RESULT_OK;
}

void OutputEventList::open_block(std::uint64_t start, std::uint64_t frames) {
    contents_.with([&](Contents& c) {
        c.block = {true, start, frames};
        // Marks where this block's events begin. Those of earlier blocks stay in front, out of the
        // plug-in's view.
        c.block_base = c.events.size();
    });
}

void OutputEventList::close_block() {
    contents_.with([](Contents& c) {
        c.block.active = false;
        // Sorting has to wait for the block to close, since it can move records that the plug-in
        // reads by index. It covers earlier blocks as well.
        sort_records(std::span(c.events), std::span(c.scratch), by_position<CapturedEvent>);
    });
}

void OutputEventList::reset() {
    contents_.with([](Contents& c) {
        c.events.clear();
        // Cleared together with the events, whose data and text pointers lead into this storage.
        // The bus list and its channel counts are kept.
        c.payloads.clear();
        c.block = {};
        c.block_base = 0;
        c.next_sequence = 0;
        c.rejections = {};
    });
}

std::vector<std::uint32_t> OutputEventList::bus_indices() {
    return contents_.with([](const Contents& c) {
        std::vector<std::uint32_t> indices;
        for (const OutputEventBus& bus : c.buses) indices.push_back(bus.index);
        return indices;
    });
}

void OutputEventList::install_buses(std::span<const OutputEventBus> buses) {
    contents_.with([&](Contents& c) {
        // Matches by index, so buses may come in any order. A bus that is not captured is ignored,
        // and a captured bus without a match keeps its earlier count.
        for (OutputEventBus& configured : c.buses) {
            const auto found = std::find_if(buses.begin(), buses.end(),
                                            [&](const OutputEventBus& b) { return b.index == configured.index; });
            if (found != buses.end()) configured.channel_count = found->channel_count;
        }
    });
}

EventRejections OutputEventList::rejections() {
    return contents_.with([](const Contents& c) { return c.rejections; });
}

// ---- output parameter changes ----

OutputParamValueQueue::OutputParamValueQueue(SharedParameterCapture capture, std::uint32_t slot)
    : face_{&kQueueTable, this}, capture_(std::move(capture)), slot_(slot) {}

InterfaceFace* OutputParamValueQueue::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIParamValueQueue, face_);
}

vst3_param_id OutputParamValueQueue::get_parameter_id() noexcept {
    // A queue object stands for a slot, not for a fixed parameter. The slots are emptied when a
    // block opens and closes, so a pointer kept past its block finds no entry and answers 0, or
    // finds whichever parameter took the slot next.
    return capture_->with([&](const ParameterCapture& c) { return slot_ < c.touched.size() ? c.touched[slot_].id : 0; });
}

std::int32_t OutputParamValueQueue::get_point_count() noexcept {
    return capture_->with([&](const ParameterCapture& c) {
        return slot_ < c.touched.size() ? static_cast<std::int32_t>(c.touched[slot_].count) : 0;
    });
}

vst3_tresult OutputParamValueQueue::get_point(std::int32_t index, std::int32_t* sample_offset,
                                              vst3_param_value* value) noexcept {
    if (sample_offset == nullptr || value == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
    return capture_->with([&](const ParameterCapture& c) {
        if (!c.block.active || slot_ >= c.touched.size() || static_cast<std::uint32_t>(index) >= c.touched[slot_].count) {
            return VST3_INVALID_ARGUMENT;
        }
        std::uint32_t node = c.touched[slot_].first;
        // Queues share one array of points, so the points of one queue need not be adjacent. Index
        // 2 is reached by following two links from the first.
        for (std::int32_t i = 0; i < index; ++i) node = c.points[node].next;
        *sample_offset = static_cast<std::int32_t>(c.points[node].position - c.block.start);
        *value = c.points[node].value;
        return VST3_RESULT_OK;
    });
}

vst3_tresult OutputParamValueQueue::add_point(std::int32_t sample_offset, vst3_param_value value,
                                              std::int32_t* index) noexcept {
    return capture_->with([&](ParameterCapture& c) {
        // The range test is negated so that NaN, which fails both comparisons, is refused too.
        if (!inside(c.block, sample_offset) || slot_ >= c.touched.size() || !(value >= 0.0 && value <= 1.0)) {
            count(c.rejections.invalid_argument);
            return VST3_INVALID_ARGUMENT;
        }
        // Each queue is a chain through the shared array, ordered by position, with its first,
        // last and count kept here. Take points at 10 and 30 and a new one at 20: the last is not
        // before 20, so the walk passes 10 and stops at 30, with previous at 10, node at 30 and
        // earlier at 1. The new point goes between them and index 1 is reported.
        ParameterCapture::Touched& entry = c.touched[slot_];
        const std::uint64_t position = c.block.start + static_cast<std::uint64_t>(sample_offset);
        // Walk to the first point at or after the position, unless it lies past the last.
        std::uint32_t previous = kNoPoint;
        std::uint32_t node = kNoPoint;
        // Counts the points before the new one, which is the index reported. The starting value
        // suits a point past the last, so points that arrive in order need no walk.
        std::uint32_t earlier = entry.count;
        if (entry.count > 0 && c.points[entry.last].position >= position) {
            earlier = 0;
            node = entry.first;
            // Needs no test for the end of the chain: the last point is known to be at or after
            // the position, so the loop stops there at the latest.
            while (c.points[node].position < position) {
                previous = node;
                node = c.points[node].next;
                ++earlier;
            }
            // One queue holds one point per position. A repeat replaces the value and uses no
            // storage, so it succeeds even when the array is full.
            if (c.points[node].position == position) {
                c.points[node].value = value;
                if (index != nullptr) *index = static_cast<std::int32_t>(earlier);
                return VST3_RESULT_OK;
            }
        } else if (entry.count > 0) {
            previous = entry.last;
        }
        // Holding to the reserved capacity means the push below does not reallocate while a block
        // runs.
        if (c.points.size() == c.points.capacity()) {
            count(c.rejections.out_of_memory);
            return VST3_OUT_OF_MEMORY;
        }
        const auto added = static_cast<std::uint32_t>(c.points.size());
        // The new point links to its follower first; then the point before it, or the head of the
        // queue when there is none, is made to lead to it.
        c.points.push_back({node, position, value, entry.id, c.next_sequence++});
        if (previous == kNoPoint) {
            entry.first = added;
        } else {
            c.points[previous].next = added;
        }
        // With no follower the new point is the last. In an empty queue previous is unset as well,
        // so it becomes both first and last.
        if (node == kNoPoint) entry.last = added;
        ++entry.count;
        if (index != nullptr) *index = static_cast<std::int32_t>(earlier);
        return VST3_RESULT_OK;
    });
}

OutputParameterChanges::OutputParameterChanges(std::size_t queue_count, std::size_t point_capacity)
    : face_{&kChangesTable, this}, capture_(std::make_shared<ContentLock<ParameterCapture>>()) {
    capture_->with([&](ParameterCapture& c) {
        c.points.reserve(point_capacity);
        c.scratch.resize(point_capacity);
        c.touched.reserve(queue_count);
        c.queue_count = queue_count;
    });
    // Each slot gets its queue object now, so add_parameter_data can hand one out during a block
    // without allocating.
    queues_.reserve(queue_count);
    for (std::size_t slot = 0; slot < queue_count; ++slot) {
        // Each queue shares ownership of the capture, so one that a plug-in still holds after this
        // object is gone keeps its data.
        queues_.push_back(make_host_object<OutputParamValueQueue>(capture_, static_cast<std::uint32_t>(slot)));
        // The slot methods use queues_ without a null test, so a missing queue has to end
        // construction.
        if (!queues_.back()) throw std::bad_alloc();
    }
}

InterfaceFace* OutputParameterChanges::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIParameterChanges, face_);
}

std::int32_t OutputParameterChanges::get_parameter_count() noexcept {
    return capture_->with([](const ParameterCapture& c) { return static_cast<std::int32_t>(c.touched.size()); });
}

Vst3IParamValueQueue* OutputParameterChanges::get_parameter_data(std::int32_t index) noexcept {
    return capture_->with([&](const ParameterCapture& c) -> Vst3IParamValueQueue* {
        // Slots are added up to queue_count, so an index inside touched is also inside queues_.
        if (index < 0 || static_cast<std::size_t>(index) >= c.touched.size()) return nullptr;
        return queues_[static_cast<std::size_t>(index)]->queue();
    });
}

Vst3IParamValueQueue* OutputParameterChanges::add_parameter_data(const vst3_param_id* id, std::int32_t* index) noexcept {
    return capture_->with([&](ParameterCapture& c) -> Vst3IParamValueQueue* {
        if (id == nullptr || !c.block.active) {
            count(c.rejections.invalid_argument);
            return nullptr;
        }
        // Searches the slots in use first, so asking again for a parameter in the same block gives
        // the same queue and keeps its points.
        std::size_t slot = 0;
        while (slot < c.touched.size() && c.touched[slot].id != *id) ++slot;
        if (slot == c.touched.size()) {
            // The limit is on different parameters in one block: with 2 queues, ids 5, 9 and 5 get
            // slots 0, 1 and 0, and a third id gets null.
            if (slot == c.queue_count) {
                count(c.rejections.no_free_queue);
                return nullptr;
            }
            c.touched.push_back({kNoPoint, kNoPoint, *id, 0});
        }
        if (index != nullptr) *index = static_cast<std::int32_t>(slot);
        return queues_[slot]->queue();
    });
}

void OutputParameterChanges::open_block(std::uint64_t start, std::uint64_t frames) {
    capture_->with([&](ParameterCapture& c) {
        c.block = {true, start, frames};
        // Frees the slots for this block's parameters. The points of earlier blocks stay in the
        // shared array.
        c.touched.clear();
    });
}

void OutputParameterChanges::close_block() {
    capture_->with([](ParameterCapture& c) {
        c.block.active = false;
        c.touched.clear();  // the links below stop meaning anything once sorted
        sort_records(std::span(c.points), std::span(c.scratch), by_position<CapturedPoint>);
    });
}

void OutputParameterChanges::reset() {
    capture_->with([](ParameterCapture& c) {
        c.block = {};
        // Clearing keeps the reserved capacity, which add_point uses as its limit.
        c.points.clear();
        c.touched.clear();
        c.next_sequence = 0;
        c.rejections = {};
    });
}

ParameterRejections OutputParameterChanges::rejections() {
    return capture_->with([](const ParameterCapture& c) { return c.rejections; });
}

// ---- the capture ----

std::expected<OutputCapture, Vst3HostError> new_output_capture(const OutputCaptureConfig& config) {
    const auto invalid = [] { return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::InvalidOutputCapture)); };
    const bool has_events = !config.event_buses.empty();
    const bool has_parameters = config.parameter_queue_count != 0;
    // Buses and room for events must come together, as must queues and room for points below. With
    // neither pair the capture is valid but empty.
    if (has_events != (config.event_capacity != 0)) return invalid();
    // Payload room without events is refused, but events without payload room are accepted. With a
    // text capacity of 0 even an empty text fails, since its terminator needs one unit.
    if (!has_events && (config.data_capacity != 0 || config.text_capacity != 0)) return invalid();
    if (has_parameters != (config.point_capacity != 0)) return invalid();
    if (config.event_capacity > kLargestCapacity || config.parameter_queue_count > kLargestCapacity ||
        config.point_capacity > kLargestCapacity) {
        return invalid();
    }
    OutputCapture capture;
    try {
        // A sorted copy puts duplicates side by side for the check below and gives the event list
        // the order its search needs. The caller's own list may be in any order.
        std::vector<std::uint32_t> buses = config.event_buses;
        std::sort(buses.begin(), buses.end());
        if (std::adjacent_find(buses.begin(), buses.end()) != buses.end()) return invalid();
        if (has_events) {
            // A failure to build either list, by exception or by an empty reference, ends in the
            // catch below and is reported as OutputCaptureReserve.
            capture.events = make_host_object<OutputEventList>(
                std::span<const std::uint32_t>(buses), static_cast<std::size_t>(config.event_capacity),
                static_cast<std::size_t>(config.data_capacity), static_cast<std::size_t>(config.text_capacity));
            if (!capture.events) throw std::bad_alloc();
        }
        if (has_parameters) {
            capture.parameters = make_host_object<OutputParameterChanges>(
                static_cast<std::size_t>(config.parameter_queue_count), static_cast<std::size_t>(config.point_capacity));
            if (!capture.parameters) throw std::bad_alloc();
        }
    } catch (const std::exception&) {
        // bad_alloc, or a length past what a vector can hold
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::OutputCaptureReserve));
    }
    return capture;
}

// Has to run before the plug-in processes the block. Both lists get the same start, so positions
// of events and points can be compared.
void prepare_output_capture(OutputCapture& capture, std::uint64_t block_start, std::uint64_t block_frames) {
    if (capture.events) capture.events->open_block(block_start, block_frames);
    if (capture.parameters) capture.parameters->open_block(block_start, block_frames);
}

void finish_output_capture(OutputCapture& capture, std::uint64_t frames) {
    if (capture.events) capture.events->close_block();
    if (capture.parameters) capture.parameters->close_block();
    // Replaces the earlier value instead of adding to it.
    capture.completed_frames = frames;
}

void reset_output_capture(OutputCapture& capture) {
    if (capture.events) capture.events->reset();
    if (capture.parameters) capture.parameters->reset();
    // Empty differs from 0: it says that no block has been finished since the reset.
    capture.completed_frames.reset();
}

}  // namespace vst3host
