/*
 * Holds the parameter points passed between host and plug-in: a list of queues, each with the
 * points for one parameter id. The queues are made once, in the constructor, and then reused; a
 * count of used slots marks how many at the front are in play. Plug-in calls come in through the
 * two tables and reach the state through contents_.with(). The host's own calls to reset, push,
 * set_last, clear and take_queue go through contents_.unguarded(), so they must not overlap a
 * plug-in call on the same object.
 */
#include "vst3host/com/parameter_changes.hpp"

#include <algorithm>
#include <new>

namespace vst3host {

namespace {

// Slots are filled by position and a plug-in calls them by position, so the order here must stay
// that of the interface.
constexpr Vst3IParamValueQueueVtbl kQueueTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostParamValueQueue::get_parameter_id>::call,
    Entry<&HostParamValueQueue::get_point_count>::call,
    Entry<&HostParamValueQueue::get_point>::call,
    Entry<&HostParamValueQueue::add_point>::call,
};

constexpr Vst3IParameterChangesVtbl kChangesTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostParameterChanges::get_parameter_count>::call,
    Entry<&HostParameterChanges::get_parameter_data>::call,
    Entry<&HostParameterChanges::add_parameter_data>::call,
};

}  // namespace

HostParamValueQueue::HostParamValueQueue() : face_{&kQueueTable, this} {}

InterfaceFace* HostParamValueQueue::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIParamValueQueue, face_);
}

vst3_param_id HostParamValueQueue::get_parameter_id() noexcept {
    return contents_.with([](const Contents& c) { return c.id; });
}

std::int32_t HostParamValueQueue::get_point_count() noexcept {
    return contents_.with([](const Contents& c) { return static_cast<std::int32_t>(c.count); });
}

// On any refusal both outputs keep their old values.
vst3_tresult HostParamValueQueue::get_point(std::int32_t index, std::int32_t* sample_offset,
                                            vst3_param_value* value) noexcept {
    if (sample_offset == nullptr || value == nullptr || index < 0) return VST3_INVALID_ARGUMENT;
    return contents_.with([&](const Contents& c) {
        // Negative indexes were refused above, so the cast cannot wrap. With three points, index 2
        // is the last one accepted.
        if (static_cast<std::size_t>(index) >= c.count) return VST3_INVALID_ARGUMENT;
        *sample_offset = c.points[static_cast<std::size_t>(index)].sample_offset;
        *value = c.points[static_cast<std::size_t>(index)].value;
        return VST3_RESULT_OK;
    });
}

// Appends in call order and does not sort by offset. A full queue refuses the point and leaves the
// index output unwritten.
vst3_tresult HostParamValueQueue::add_point(std::int32_t sample_offset, vst3_param_value value,
                                            std::int32_t* index) noexcept {
    return contents_.with([&](Contents& c) {
        if (c.count == kPointCapacity) return VST3_OUT_OF_MEMORY;
        // An offset before the block is moved to its start: -5 is stored as 0.
        c.points[c.count] = {std::max(sample_offset, 0), value};
        if (index != nullptr) *index = static_cast<std::int32_t>(c.count);
        ++c.count;
        return VST3_RESULT_OK;
    });
}

// Only the count is cleared. Old points stay in the array, but every reader stops at the count.
void HostParamValueQueue::reset(vst3_param_id id) {
    Contents& c = contents_.unguarded();
    c.id = id;
    c.count = 0;
}

// The span views the queue's own storage and keeps its length, so take a new one after a push or
// reset.
std::span<const HostParamValueQueue::Point> HostParamValueQueue::points() {
    const Contents& c = contents_.unguarded();
    return std::span(c.points).first(c.count);
}

// Stores the offset as given, unlike add_point, which raises negative ones to 0.
bool HostParamValueQueue::push(std::int32_t sample_offset, double value) {
    Contents& c = contents_.unguarded();
    if (c.count == kPointCapacity) return false;
    c.points[c.count++] = {sample_offset, value};
    return true;
}

// Needs at least one point, since the index is count - 1 in an unsigned type.
void HostParamValueQueue::set_last(std::int32_t sample_offset, double value) {
    Contents& c = contents_.unguarded();
    c.points[c.count - 1] = {sample_offset, value};
}

HostParameterChanges::HostParameterChanges(std::size_t queue_count) : face_{&kChangesTable, this} {
    queues_.reserve(queue_count);
    for (std::size_t i = 0; i < queue_count; ++i) {
        queues_.push_back(make_host_object<HostParamValueQueue>());
        // Throwing here keeps empty references out of queues_, which the other methods dereference
        // without a check.
        if (!queues_.back()) throw std::bad_alloc();
    }
}

HostRef<HostParameterChanges> HostParameterChanges::create(std::size_t queue_count) {
    return make_host_object<HostParameterChanges>(queue_count);
}

InterfaceFace* HostParameterChanges::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIParameterChanges, face_);
}

std::int32_t HostParameterChanges::get_parameter_count() noexcept {
    return contents_.with([](const Contents& c) { return static_cast<std::int32_t>(c.used); });
}

Vst3IParamValueQueue* HostParameterChanges::get_parameter_data(std::int32_t index) noexcept {
    return contents_.with([&](const Contents& c) -> Vst3IParamValueQueue* {
        // The bound is the used count, not the pool size: slots beyond it exist but belong to no
        // current parameter.
        if (index < 0 || static_cast<std::size_t>(index) >= c.used) return nullptr;
        return queues_[static_cast<std::size_t>(index)]->queue();
    });
}

// One id maps to one queue. With ids 7 and 9 in use, asking for 9 returns slot 1 with its points
// kept, while asking for 4 resets slot 2 and raises the used count to 3. Null means that the id is
// new and the pool is exhausted.
Vst3IParamValueQueue* HostParameterChanges::add_parameter_data(const vst3_param_id* id, std::int32_t* index) noexcept {
    if (id == nullptr) return nullptr;
    return contents_.with([&](Contents& c) -> Vst3IParamValueQueue* {
        std::size_t slot = 0;
        while (slot < c.used && queues_[slot]->get_parameter_id() != *id) ++slot;
        if (slot == c.used) {
            if (c.used == queues_.size()) return nullptr;
            queues_[slot]->reset(*id);
            ++c.used;
        }
        if (index != nullptr) *index = static_cast<std::int32_t>(slot);
        return queues_[slot]->queue();
    });
}

// Each queue is emptied but keeps its id, so a queue pointer held from before reads as having no
// points.
void HostParameterChanges::clear() {
    Contents& c = contents_.unguarded();
    for (std::size_t i = 0; i < c.used; ++i) queues_[i]->reset(queues_[i]->id());
    c.used = 0;
}

HostParamValueQueue* HostParameterChanges::queue_in_use(vst3_param_id id) {
    const std::size_t used = in_use();
    for (std::size_t i = 0; i < used; ++i) {
        if (queues_[i]->id() == id) return queues_[i].get();
    }
    return nullptr;
}

// Does not look for the id among the used queues, so call queue_in_use first where duplicates
// matter. With 8 queues and a limit of 4, the fifth call returns null.
HostParamValueQueue* HostParameterChanges::take_queue(vst3_param_id id, std::size_t limit) {
    Contents& c = contents_.unguarded();
    if (c.used >= std::min(limit, queues_.size())) return nullptr;
    HostParamValueQueue* queue = queues_[c.used++].get();
    queue->reset(id);
    return queue;
}

Vst3IParameterChanges* HostParameterChanges::changes_if_any() { return in_use() > 0 ? changes() : nullptr; }

}  // namespace vst3host
