#pragma once
// The input event list of a process call, with the host-side operations that
// fill it for one chunk: routed events and note records.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "vst3/events.h"
#include "vst3host/com/host_object.hpp"
#include "vst3host/host_error.hpp"

namespace vst3host {

// A note the host plays into a block, at a block-relative frame.
struct NoteRecord {
    std::int32_t frame = 0;
    float velocity = 0.0f;
    std::int32_t note_id = -1;
    std::int16_t channel = 0;
    std::int16_t pitch = 0;
    bool note_off = false;
};

// An event taken from another processor's output, at an absolute position.
struct RoutedEvent {
    Vst3Event event{};
    std::uint64_t position = 0;
};

// The quarter-note position of a block-relative frame.
using QuarterNoteClock = std::function<std::expected<double, Vst3HostError>(std::int32_t frame)>;

class HostEventList final : public HostObject {
public:
    struct QueuedEvent {
        Vst3Event event;
        std::uint64_t sequence;
    };

    explicit HostEventList(std::size_t capacity);  // through new_input_event_list

    Vst3IEventList* event_list() { return reinterpret_cast<Vst3IEventList*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    std::int32_t get_event_count() noexcept;
    vst3_tresult get_event(std::int32_t index, Vst3Event* e) noexcept;
    vst3_tresult add_event(Vst3Event* e) noexcept;

    std::size_t capacity() const { return capacity_; }
    // Host side, between process calls (no lock taken, nothing allocated).
    // Appends one event with the next sequence number; false when full.
    bool append(const Vst3Event& event);
    // Appends `pending` events in [chunk_start, chunk_end) as one batch at
    // offsets from chunk_start, then orders the list; false when they do not fit.
    bool append_chunk(std::span<const RoutedEvent> pending, std::uint64_t chunk_start, std::uint64_t chunk_end);
    void clear();
    std::size_t size() { return contents_.unguarded().events.size(); }

private:
    struct Contents {
        std::vector<QueuedEvent> events;
        std::vector<QueuedEvent> scratch;  // for ordering
        std::uint64_t next_sequence = 0;
        bool push(const Vst3Event& event, std::size_t capacity);
    };

    InterfaceFace face_;
    std::size_t capacity_;
    ContentLock<Contents> contents_;
};

// An empty list with room for `capacity` events; empty when memory runs out.
HostRef<HostEventList> new_input_event_list(std::size_t capacity);
// Kind 22 when the chunk's events do not all fit; nothing is appended then.
std::expected<void, Vst3HostError> queue_chunk_events(HostEventList& list, std::span<const RoutedEvent> pending,
                                                      std::uint64_t chunk_start, std::uint64_t chunk_end);
// Adds the notes whose frame (clamped into the block) lies in the chunk; with
// a clock each carries its musical position. A clock error ends the call, and
// a position that is not finite gives kind 44.
std::expected<void, Vst3HostError> queue_note_events(HostEventList& list, std::span<const NoteRecord> notes,
                                                     std::int64_t chunk_start, std::int64_t chunk_end,
                                                     std::int64_t block_frames, const QuarterNoteClock* clock);
// Appends one note on bus 0, live when no musical position is given; a full
// list drops the note.
void add_note_event(HostEventList& list, const NoteRecord& note, std::int32_t sample_offset,
                    std::optional<double> musical_position);
void clear_input_events(HostEventList& list);
std::size_t input_event_capacity(const HostEventList& list);
// What ProcessData.inputEvents gets: null while the list is empty.
Vst3IEventList* events_if_any(HostEventList& list);

}  // namespace vst3host
