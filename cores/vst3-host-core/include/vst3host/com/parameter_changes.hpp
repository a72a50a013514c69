#pragma once
// The input parameter changes of a process call: a fixed set of value queues
// of 32 points each, handed out per block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vst3/processor.h"
#include "vst3host/com/host_object.hpp"

namespace vst3host {

class HostParamValueQueue final : public HostObject {
public:
    static constexpr std::size_t kPointCapacity = 32;
    struct Point {
        std::int32_t sample_offset = 0;
        double value = 0.0;
    };

    HostParamValueQueue();  // made by HostParameterChanges

    Vst3IParamValueQueue* queue() { return reinterpret_cast<Vst3IParamValueQueue*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_param_id get_parameter_id() noexcept;
    std::int32_t get_point_count() noexcept;
    vst3_tresult get_point(std::int32_t index, std::int32_t* sample_offset, vst3_param_value* value) noexcept;
    vst3_tresult add_point(std::int32_t sample_offset, vst3_param_value value, std::int32_t* index) noexcept;

    // Host side, between process calls (no lock taken, nothing allocated).
    // Gives the queue to `id` with no points.
    void reset(vst3_param_id id);
    vst3_param_id id() { return contents_.unguarded().id; }
    std::span<const Point> points();
    // Appends a point; false when the queue already holds kPointCapacity.
    bool push(std::int32_t sample_offset, double value);
    // Overwrites the last point (the queue holds at least one).
    void set_last(std::int32_t sample_offset, double value);

private:
    struct Contents {
        vst3_param_id id = 0;
        std::array<Point, kPointCapacity> points{};
        std::size_t count = 0;
    };

    InterfaceFace face_;
    ContentLock<Contents> contents_;
};

class HostParameterChanges final : public HostObject {
public:
    // Queues for up to `queue_count` parameters per block; empty when memory runs out.
    static HostRef<HostParameterChanges> create(std::size_t queue_count);
    explicit HostParameterChanges(std::size_t queue_count);  // through create

    Vst3IParameterChanges* changes() { return reinterpret_cast<Vst3IParameterChanges*>(&face_); }
    InterfaceFace* face_for(const void* iid) noexcept override;

    std::int32_t get_parameter_count() noexcept;
    Vst3IParamValueQueue* get_parameter_data(std::int32_t index) noexcept;
    Vst3IParamValueQueue* add_parameter_data(const vst3_param_id* id, std::int32_t* index) noexcept;

    // Host side, between process calls (no lock taken, nothing allocated).
    // Empties every queue in use and hands them back for the next chunk.
    void clear();
    std::size_t queue_count() const { return queues_.size(); }
    std::size_t in_use() { return contents_.unguarded().used; }
    // The queue in use for `id`, else null.
    HostParamValueQueue* queue_in_use(vst3_param_id id);
    // The next queue not in use, given to `id` with no points, while fewer
    // than `limit` queues are in use; else null.
    HostParamValueQueue* take_queue(vst3_param_id id, std::size_t limit = SIZE_MAX);
    // What ProcessData.inputParameterChanges gets: null while no queue is in use.
    Vst3IParameterChanges* changes_if_any();

private:
    struct Contents {
        std::size_t used = 0;
    };

    InterfaceFace face_;
    std::vector<HostRef<HostParamValueQueue>> queues_;
    ContentLock<Contents> contents_;
};

}  // namespace vst3host
