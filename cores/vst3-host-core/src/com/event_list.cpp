/*
 * Holds the events handed to a plug-in for one chunk of a block, behind the event list interface
 * the plug-in reads. Events arrive through add_event, append_chunk or add_note_event, and each
 * path ends in Contents::push, which enforces a fixed capacity and numbers the events by arrival.
 * The two host paths store sample offsets relative to the chunk start, so clear has to run before
 * the list is filled for another chunk. append, append_chunk and clear take the contents unguarded
 * and so rely on nobody else using the list meanwhile.
 */
#include "vst3host/com/event_list.hpp"

#include <algorithm>
#include <cmath>

#include "com/position_sort.hpp"

namespace vst3host {

namespace {

constexpr Vst3IEventListVtbl kTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostEventList::get_event_count>::call,
    Entry<&HostEventList::get_event>::call,
    Entry<&HostEventList::add_event>::call,
};

// NaN is handled first because std::clamp would hand it back unchanged. Otherwise 1.4 becomes 1
// and -0.2 becomes 0.
float unit_velocity(float velocity) { return std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 1.0f); }

}  // namespace

HostEventList::HostEventList(std::size_t capacity) : face_{&kTable, this}, capacity_(capacity) {
    // Both buffers get their full size here. push stops at capacity, so events does not reallocate
    // later, and the sort has scratch room for the fullest list.
    contents_.with([&](Contents& c) {
        c.events.reserve(capacity);
        c.scratch.resize(capacity);
    });
}

InterfaceFace* HostEventList::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIEventList, face_);
}

std::int32_t HostEventList::get_event_count() noexcept {
    return contents_.with([](const Contents& c) { return static_cast<std::int32_t>(c.events.size()); });
}

vst3_tresult HostEventList::get_event(std::int32_t index, Vst3Event* e) noexcept {
    if (e == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
    return contents_.with([&](const Contents& c) {
        if (static_cast<std::size_t>(index) >= c.events.size()) return VST3_INVALID_ARGUMENT;
        *e = c.events[static_cast<std::size_t>(index)].event;
        return VST3_RESULT_OK;
    });
}

bool HostEventList::Contents::push(const Vst3Event& event, std::size_t capacity) {
    if (events.size() == capacity) return false;
    // The number records arrival order, which append_chunk uses to order events with equal
    // offsets.
    events.push_back({event, next_sequence++});
    return true;
}

vst3_tresult HostEventList::add_event(Vst3Event* e) noexcept {
    if (e == nullptr) return VST3_INVALID_ARGUMENT;
    const bool added = contents_.with([&](Contents& c) { return c.push(*e, capacity_); });
    return added ? VST3_RESULT_OK : VST3_OUT_OF_MEMORY;
}

bool HostEventList::append(const Vst3Event& event) { return contents_.unguarded().push(event, capacity_); }

bool HostEventList::append_chunk(std::span<const RoutedEvent> pending, std::uint64_t chunk_start,
                                 std::uint64_t chunk_end) {
    const auto by_position = [](const RoutedEvent& e, std::uint64_t position) { return e.position < position; };
    // Both bounds are binary searches, so pending must be sorted by position. The range is half
    // open: for a chunk from 512 to 1024, an event at 512 is taken and one at 1024 is not.
    const auto first = std::lower_bound(pending.begin(), pending.end(), chunk_start, by_position);
    // An end before the start is raised to the start, which makes the range empty instead of
    // reversed.
    const auto last = std::lower_bound(first, pending.end(), std::max(chunk_start, chunk_end), by_position);
    Contents& c = contents_.unguarded();
    // Room for the entire range is checked before the first push, so a false result leaves the
    // list unchanged.
    if (static_cast<std::size_t>(last - first) > capacity_ - c.events.size()) return false;
    for (auto it = first; it != last; ++it) {
        Vst3Event event = it->event;
        // The position becomes an offset in the chunk: 700 in a chunk that starts at 512 gives
        // 188.
        event.sample_offset = static_cast<std::int32_t>(it->position - chunk_start);
        c.push(event, capacity_);
    }
    // Sorts the list as a whole, so events queued earlier, such as notes, are interleaved with the
    // new ones.
    sort_records(std::span(c.events), std::span(c.scratch), [](const QueuedEvent& a, const QueuedEvent& b) {
        return a.event.sample_offset != b.event.sample_offset ? a.event.sample_offset < b.event.sample_offset
                                                              : a.sequence < b.sequence;
    });
    return true;
}

void HostEventList::clear() {
    Contents& c = contents_.unguarded();
    c.events.clear();
    c.next_sequence = 0;
}

HostRef<HostEventList> new_input_event_list(std::size_t capacity) {
    return make_host_object<HostEventList>(capacity);
}

std::expected<void, Vst3HostError> queue_chunk_events(HostEventList& list, std::span<const RoutedEvent> pending,
                                                      std::uint64_t chunk_start, std::uint64_t chunk_end) {
    if (!list.append_chunk(pending, chunk_start, chunk_end)) {
        return std::unexpected(Vst3HostError::plain(Vst3HostErrorKind::EventInputExceedsStorage));
    }
    return {};
}

std::expected<void, Vst3HostError> queue_note_events(HostEventList& list, std::span<const NoteRecord> notes,
                                                     std::int64_t chunk_start, std::int64_t chunk_end,
                                                     std::int64_t block_frames, const QuarterNoteClock* clock) {
    for (const NoteRecord& note : notes) {
        // A frame outside the block moves to its nearest edge instead of being dropped: with 256
        // frames, -5 becomes 0 and 300 becomes 255. An empty block uses 0.
        const std::int64_t frame = std::clamp<std::int64_t>(note.frame, 0, std::max<std::int64_t>(block_frames - 1, 0));
        // The end is exclusive, so calls over adjoining chunks that cover the block pick up each
        // note once.
        if (frame < chunk_start || frame >= chunk_end) continue;
        std::optional<double> position;
        if (clock != nullptr) {
            // The clock is asked about the clamped frame in the block, not the offset in the
            // chunk. If it fails or gives a non-finite answer, notes queued before this one stay
            // in the list.
            auto quarter_notes = (*clock)(static_cast<std::int32_t>(frame));
            if (!quarter_notes) return std::unexpected(quarter_notes.error());
            if (!std::isfinite(*quarter_notes)) {
                return std::unexpected(Vst3HostError::invalid_clock_position(frame));
            }
            position = *quarter_notes;
        }
        add_note_event(list, note, static_cast<std::int32_t>(frame - chunk_start), position);
    }
    return {};
}

void add_note_event(HostEventList& list, const NoteRecord& note, std::int32_t sample_offset,
                    std::optional<double> musical_position) {
    Vst3Event event{};
    event.bus_index = 0;
    event.sample_offset = sample_offset;
    // The test is whether a position is present, not its value: a note at quarter note 0.0 is not
    // marked live, while a note without a position is live and carries 0.0.
    event.flags = musical_position ? 0 : VST3_EVENT_IS_LIVE;
    event.ppq_position = musical_position.value_or(0.0);
    if (note.note_off) {
        event.type = VST3_EVENT_NOTE_OFF;
        // The two payloads order their fields differently: here the tuning comes last, while in
        // note_on it precedes the velocity and the note id comes last.
        event.payload.note_off = {note.channel, note.pitch, unit_velocity(note.velocity), note.note_id, 0.0f};
    } else {
        event.type = VST3_EVENT_NOTE_ON;
        event.payload.note_on = {note.channel, note.pitch, 0.0f, unit_velocity(note.velocity), 0, note.note_id};
    }
    list.append(event);  // a full list drops the note
}

void clear_input_events(HostEventList& list) { list.clear(); }

std::size_t input_event_capacity(const HostEventList& list) { return list.capacity(); }

// Gives null for an empty list, so a caller can pass the plug-in no list at all.
Vst3IEventList* events_if_any(HostEventList& list) { return list.size() > 0 ? list.event_list() : nullptr; }

}  // namespace vst3host
