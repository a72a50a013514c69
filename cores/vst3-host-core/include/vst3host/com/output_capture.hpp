#pragma once
// The output side of a process call: the event list and parameter changes a
// plug-in writes into, kept with absolute positions across the blocks of a
// capture until it is reset.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vst3/component.h"
#include "vst3/events.h"
#include "vst3/processor.h"
#include "vst3host/com/event_checks.hpp"
#include "vst3host/com/host_object.hpp"
#include "vst3host/host_error.hpp"

namespace vst3host {

struct OutputCaptureConfig {
    std::vector<std::uint32_t> event_buses;  // event output bus indices
    std::uint64_t event_capacity = 0;        // events per capture
    std::uint64_t data_capacity = 0;         // bytes of data-event payloads
    std::uint64_t text_capacity = 0;         // UTF-16 units of event texts
    std::uint64_t parameter_queue_count = 0;
    std::uint64_t point_capacity = 0;        // parameter points per capture
};

// An event output bus as addEvent checks it.
struct OutputEventBus {
    std::uint32_t index = 0;
    std::int32_t channel_count = 0;
};

struct CapturedEvent {
    Vst3Event event;
    std::uint64_t position;  // block start + sample offset
    std::uint64_t sequence;
};

struct CapturedPoint {
    std::uint32_t next;  // the next point of the same parameter in the open block
    std::uint64_t position;
    double value;
    vst3_param_id parameter_id;
    std::uint64_t sequence;
};

// Rejected plug-in calls, each count saturating.
struct EventRejections {
    std::uint64_t invalid_argument = 0;
    std::uint64_t not_implemented = 0;
    std::uint64_t out_of_memory = 0;
};
struct ParameterRejections {
    std::uint64_t invalid_argument = 0;
    std::uint64_t no_free_queue = 0;
    std::uint64_t out_of_memory = 0;
};

// The span of one open block, shared by both output objects.
struct OutputBlock {
    bool active = false;
    std::uint64_t start = 0;
    std::uint64_t frames = 0;
};

class OutputEventList final : public HostObject {
public:
    OutputEventList(std::span<const std::uint32_t> sorted_buses, std::size_t event_capacity,
                    std::size_t data_capacity, std::size_t text_capacity);  // through new_output_capture

    Vst3IEventList* event_list() { return reinterpret_cast<Vst3IEventList*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    std::int32_t get_event_count() noexcept;
    vst3_tresult get_event(std::int32_t index, Vst3Event* e) noexcept;
    vst3_tresult add_event(Vst3Event* e) noexcept;

    void open_block(std::uint64_t start, std::uint64_t frames);
    // Closes the block and orders every captured event by (position, sequence).
    void close_block();
    void reset();
    // The configured bus indices, and their channel counts once read from the plug-in.
    std::vector<std::uint32_t> bus_indices();
    void install_buses(std::span<const OutputEventBus> buses);
    EventRejections rejections();
    // Calls `body` with the captured events under the list's lock.
    template <class Body>
    void read_events(Body&& body) {
        contents_.with([&](const Contents& c) { body(std::span<const CapturedEvent>(c.events)); });
    }

private:
    struct Contents {
        std::vector<OutputEventBus> buses;
        std::vector<CapturedEvent> events;
        std::vector<CapturedEvent> scratch;
        EventPayloadStore payloads;
        OutputBlock block;
        std::size_t block_base = 0;
        std::uint64_t next_sequence = 0;
        EventRejections rejections;
    };
    vst3_tresult add_checked(Contents& c, Vst3Event event);

    InterfaceFace face_;
    std::size_t capacity_;
    ContentLock<Contents> contents_;
};

// The state shared by the output parameter changes and its queues.
struct ParameterCapture {
    struct Touched {
        std::uint32_t first;
        std::uint32_t last;
        vst3_param_id id;
        std::uint32_t count;
    };
    OutputBlock block;
    std::vector<CapturedPoint> points;  // the arena
    std::vector<CapturedPoint> scratch;
    std::vector<Touched> touched;       // parameters of the open block
    std::size_t queue_count = 0;
    std::uint64_t next_sequence = 0;
    ParameterRejections rejections;
};
using SharedParameterCapture = std::shared_ptr<ContentLock<ParameterCapture>>;

class OutputParamValueQueue final : public HostObject {
public:
    OutputParamValueQueue(SharedParameterCapture capture, std::uint32_t slot);  // made by OutputParameterChanges

    Vst3IParamValueQueue* queue() { return reinterpret_cast<Vst3IParamValueQueue*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_param_id get_parameter_id() noexcept;
    std::int32_t get_point_count() noexcept;
    vst3_tresult get_point(std::int32_t index, std::int32_t* sample_offset, vst3_param_value* value) noexcept;
    vst3_tresult add_point(std::int32_t sample_offset, vst3_param_value value, std::int32_t* index) noexcept;

private:
    InterfaceFace face_;
    SharedParameterCapture capture_;
    std::uint32_t slot_;
};

class OutputParameterChanges final : public HostObject {
public:
    OutputParameterChanges(std::size_t queue_count, std::size_t point_capacity);  // through new_output_capture

    Vst3IParameterChanges* changes() { return reinterpret_cast<Vst3IParameterChanges*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    std::int32_t get_parameter_count() noexcept;
    Vst3IParamValueQueue* get_parameter_data(std::int32_t index) noexcept;
    Vst3IParamValueQueue* add_parameter_data(const vst3_param_id* id, std::int32_t* index) noexcept;

    void open_block(std::uint64_t start, std::uint64_t frames);
    // Closes the block and orders every captured point by (position, sequence).
    void close_block();
    void reset();
    ParameterRejections rejections();
    // Calls `body` with the captured points under the shared lock.
    template <class Body>
    void read_points(Body&& body) {
        capture_->with([&](const ParameterCapture& c) { body(std::span<const CapturedPoint>(c.points)); });
    }

private:
    InterfaceFace face_;
    SharedParameterCapture capture_;
    std::vector<HostRef<OutputParamValueQueue>> queues_;
};

struct OutputCapture {
    HostRef<OutputEventList> events;              // empty without event buses
    HostRef<OutputParameterChanges> parameters;   // empty without parameter queues
    std::optional<std::uint64_t> completed_frames;  // after finish_output_capture

    // What ProcessData gets: null for a side that is not captured.
    Vst3IEventList* event_list() const { return events ? events->event_list() : nullptr; }
    Vst3IParameterChanges* parameter_changes() const { return parameters ? parameters->changes() : nullptr; }
};

// Kind 14 for an inconsistent config, kind 15 when its storage cannot be reserved.
std::expected<OutputCapture, Vst3HostError> new_output_capture(const OutputCaptureConfig& config);
// Opens a block on both sides; earlier events and points stay.
void prepare_output_capture(OutputCapture& capture, std::uint64_t block_start, std::uint64_t block_frames);
// Closes the block, orders what was captured, and records a completed block.
void finish_output_capture(OutputCapture& capture, std::uint64_t frames);
// Empties everything and forgets the completed block.
void reset_output_capture(OutputCapture& capture);
// Read the configured event output buses' infos from the plug-in and install
// them as the list's bus table, and activate those buses; nothing happens
// without an event list. Defined with the hosted processor's bus code.
std::expected<void, Vst3HostError> install_output_event_buses(OutputCapture& capture, Vst3IComponent* component);
std::expected<void, Vst3HostError> activate_output_event_buses(OutputCapture& capture, Vst3IComponent* component);

}  // namespace vst3host
