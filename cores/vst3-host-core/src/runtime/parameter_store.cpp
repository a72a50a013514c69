/*
 * Writes parameter values as timed points into a store of change queues, looked up by parameter
 * id. Live edits give way when space runs out, while held changes are refused with an error if
 * they do not fit.
 */
#include "vst3host/runtime/parameter_store.hpp"

namespace vst3host {

HostRef<HostParameterChanges> new_parameter_store(std::size_t queue_count) {
    return HostParameterChanges::create(queue_count);
}

void clear_parameter_store(HostParameterChanges& store) { store.clear(); }

void write_parameter_edit(HostParameterChanges& store, const ParameterEdit& edit, std::int32_t offset,
                          std::size_t queue_budget) {
    if (HostParamValueQueue* queue = store.queue_in_use(edit.parameter_id)) {
        const std::span<const HostParamValueQueue::Point> points = queue->points();
        // A second edit at the same offset replaces the first. A full queue also gives up its last
        // point, so the newest value survives.
        if (!points.empty() && points.back().sample_offset == offset) {
            queue->set_last(offset, edit.value);
        } else if (!queue->push(offset, edit.value)) {
            queue->set_last(offset, edit.value);
        }
        return;
    }
    // Without a free queue within the budget, the edit is dropped.
    if (HostParamValueQueue* queue = store.take_queue(edit.parameter_id, queue_budget)) {
        queue->push(offset, edit.value);
    }
}

std::expected<void, AutomationError> write_held_changes(HostParameterChanges& store, std::uint32_t parameter_id,
                                                        std::span<const HostParamValueQueue::Point> points) {
    // Checked before a queue is taken, so an oversized list leaves the store untouched.
    if (points.size() > HostParamValueQueue::kPointCapacity) return std::unexpected(AutomationError{});
    HostParamValueQueue* queue = store.take_queue(parameter_id);
    if (queue == nullptr) return std::unexpected(AutomationError{});
    for (const HostParamValueQueue::Point& point : points) queue->push(point.sample_offset, point.value);
    return {};
}

}  // namespace vst3host
