#pragma once
// The host's writes into the input parameter changes of a chunk, besides
// the automation lanes: editor edits and held controller changes. Called
// between process calls; nothing here allocates or locks.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "vst3host/automation_error.hpp"
#include "vst3host/com/component_handler.hpp"
#include "vst3host/com/parameter_changes.hpp"

namespace vst3host {

// [main-thread] A store of `queue_count` queues of 32 points; empty when
// memory runs out.
HostRef<HostParameterChanges> new_parameter_store(std::size_t queue_count);

// Empties the queues in use and hands them back.
void clear_parameter_store(HostParameterChanges& store);

// Adds one edit at `offset`: into the queue in use for its parameter (the
// point at the same offset takes the value; a full queue has its last point
// overwritten), else into a new queue while fewer than min(budget, queues)
// are in use, else the edit is dropped.
void write_parameter_edit(HostParameterChanges& store, const ParameterEdit& edit, std::int32_t offset,
                          std::size_t queue_budget);

// One queue for `parameter_id` holding `points` in order; QueueUnavailable
// without a free queue or for more than 32 points.
[[nodiscard]] std::expected<void, AutomationError> write_held_changes(
    HostParameterChanges& store, std::uint32_t parameter_id, std::span<const HostParamValueQueue::Point> points);

}  // namespace vst3host
