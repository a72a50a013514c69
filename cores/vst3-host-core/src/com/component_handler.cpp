/*
 * Receives a plug-in controller's edits and restart requests and keeps them until the host
 * collects them. Performed edits enter a fixed-size ring that the host drains; once
 * keep_edit_calls has been called, begin, perform and end calls are also logged in order. Restart
 * requests gather in atomic flags, and generation counters tell readers that the layout or the
 * MIDI mapping may have changed.
 */
#include "vst3host/com/component_handler.hpp"

#include <algorithm>
#include <cmath>

namespace vst3host {

namespace {

// The plug-in calls these by position, so their order must follow the interface's own.
constexpr Vst3IComponentHandlerVtbl kTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostComponentHandler::begin_edit>::call,
    Entry<&HostComponentHandler::perform_edit>::call,
    Entry<&HostComponentHandler::end_edit>::call,
    Entry<&HostComponentHandler::restart_component>::call,
};

constexpr std::uint32_t kLayoutFlags = VST3_RESTART_RELOAD_COMPONENT | VST3_RESTART_IO_CHANGED;
// Includes the layout flags, so a restart that raises the layout generation raises the mapping
// generation too.
constexpr std::uint32_t kMappingFlags = kLayoutFlags | VST3_RESTART_MIDI_CC_ASSIGNMENT_CHANGED;

}  // namespace

// n must not exceed count, or count would wrap around. In a ring of 8 with front 6 and count 4,
// popping 3 moves front to 1 and leaves 1.
void HostComponentHandler::EditQueue::pop(std::size_t n) {
    front = (front + n) % ring.size();
    count -= n;
}

HostComponentHandler::HostComponentHandler() : face_{&kTable, this} {}

HostRef<HostComponentHandler> HostComponentHandler::create() { return make_host_object<HostComponentHandler>(); }

InterfaceFace* HostComponentHandler::face_for(const void* iid) noexcept {
    return face_if(iid, vst3::kIidIComponentHandler, face_);
}

void HostComponentHandler::keep_call(const EditCall& call) {
    // The acquire pairs with the release store in keep_edit_calls, so a thread that sees the flag
    // also sees the reserved buffer.
    if (!keeping_calls_.load(std::memory_order_acquire)) return;
    calls_.with([&](std::vector<EditCall>& calls) {
        if (calls.size() < kEditLimit) calls.push_back(call);
    });
}

void HostComponentHandler::keep_edit_calls() {
    // Reserved once: keeping a call never allocates.
    calls_.with([](std::vector<EditCall>& calls) { calls.reserve(kEditLimit); });
    keeping_calls_.store(true, std::memory_order_release);
}

std::vector<EditCall> HostComponentHandler::take_edit_calls() {
    return calls_.with([](std::vector<EditCall>& calls) {
        // Copied rather than moved out, so the log keeps its reserved capacity for later calls.
        std::vector<EditCall> taken(calls.begin(), calls.end());
        calls.clear();
        return taken;
    });
}

vst3_tresult HostComponentHandler::begin_edit(vst3_param_id id) noexcept {
    keep_call({EditCallKind::Begin, id, 0.0});
    return VST3_RESULT_OK;
}

vst3_tresult HostComponentHandler::end_edit(vst3_param_id id) noexcept {
    keep_call({EditCallKind::End, id, 0.0});
    return VST3_RESULT_OK;
}

vst3_tresult HostComponentHandler::perform_edit(vst3_param_id id, vst3_param_value value) noexcept {
    // Checked before clamping, because std::clamp would let a NaN through.
    if (!std::isfinite(value)) return VST3_INVALID_ARGUMENT;
    const double clamped = std::clamp(value, 0.0, 1.0);
    edits_.with([&](EditQueue& queue) {
        // A full queue drops the edit: a flooding plug-in cannot grow host memory.
        if (queue.count == queue.ring.size()) return;
        queue.ring[(queue.front + queue.count) % queue.ring.size()] = {clamped, id, 0};
        ++queue.count;
    });
    // Logged with the clamped value, even when the ring was full and dropped the edit.
    keep_call({EditCallKind::Perform, id, clamped});
    return VST3_RESULT_OK;
}

vst3_tresult HostComponentHandler::restart_component(std::int32_t flags) noexcept {
    const auto bits = static_cast<std::uint32_t>(flags);
    // Flags accumulate over several requests, and they are set before the generations rise, so a
    // reader alerted by a generation finds them.
    restart_flags_.fetch_or(bits, std::memory_order_acq_rel);
    // The mapping first: a thread that sees the new layout generation also
    // sees the mapping generation this restart raised.
    if ((bits & kMappingFlags) != 0) mapping_generation_.fetch_add(1, std::memory_order_acq_rel);
    if ((bits & kLayoutFlags) != 0) layout_generation_.fetch_add(1, std::memory_order_acq_rel);
    return VST3_RESULT_OK;
}

std::size_t HostComponentHandler::pending_edit_count() {
    return edits_.with([](const EditQueue& queue) { return queue.count; });
}

std::size_t HostComponentHandler::drain_parameter_edits(std::vector<ParameterEdit>& destination) {
    std::size_t moved = 0;
    edits_.try_with([&](EditQueue& queue) {
        // Takes no more than the destination's spare capacity, so push_back never reallocates; the
        // rest stays queued in order. If try_with does not run the callback, the result is zero.
        moved = std::min(queue.count, destination.capacity() - destination.size());
        for (std::size_t i = 0; i < moved; ++i) destination.push_back(queue.ring[(queue.front + i) % queue.ring.size()]);
        queue.pop(moved);
    });
    return moved;
}

void HostComponentHandler::discard_parameter_edits(std::size_t count) {
    // Drops the oldest edits first and caps the count, which keeps pop within its precondition.
    edits_.with([&](EditQueue& queue) { queue.pop(std::min(count, queue.count)); });
}

}  // namespace vst3host
