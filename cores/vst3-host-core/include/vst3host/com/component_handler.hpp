#pragma once
// HostComponentHandler: the IComponentHandler an edit controller reports its
// edits and restart requests to. Edits wait in a bounded queue that the audio
// side drains without waiting; restart information is three atomics.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vst3/controller.h"
#include "vst3host/com/host_object.hpp"

namespace vst3host {

// One parameter change: value already clamped to 0..1, and a sample offset
// (0 for edits of the component handler).
struct ParameterEdit {
    double value = 0.0;
    std::uint32_t parameter_id = 0;
    std::uint32_t sample_offset = 0;
};

// One begin, perform or end call of the plug-in, as kept for a host that shows them.
enum class EditCallKind : std::uint8_t { Begin = 0, Perform = 1, End = 2 };
struct EditCall {
    EditCallKind kind = EditCallKind::Perform;
    std::uint32_t parameter_id = 0;
    double value = 0.0;  // clamped to 0..1; perform only
};

class HostComponentHandler final : public HostObject {
public:
    static constexpr std::size_t kEditLimit = 4096;

    static HostRef<HostComponentHandler> create();
    HostComponentHandler();  // through create

    Vst3IComponentHandler* component_handler() { return reinterpret_cast<Vst3IComponentHandler*>(&face_); }

    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_tresult begin_edit(vst3_param_id id) noexcept;
    vst3_tresult perform_edit(vst3_param_id id, vst3_param_value value) noexcept;
    vst3_tresult end_edit(vst3_param_id id) noexcept;
    vst3_tresult restart_component(std::int32_t flags) noexcept;

    // [any-thread] Every flag restartComponent reported since it was cleared.
    std::uint32_t restart_flags() const { return restart_flags_.load(std::memory_order_acquire); }
    // Clears `flags` and returns every flag held before.
    std::uint32_t clear_restart_flags(std::uint32_t flags) {
        return restart_flags_.fetch_and(~flags, std::memory_order_acq_rel);
    }
    // Raised by a reload or I/O change.
    std::uint32_t layout_generation() const { return layout_generation_.load(std::memory_order_acquire); }
    // By the host, when a state load leaves the event inputs to prepare again.
    void raise_layout_generation() { layout_generation_.fetch_add(1, std::memory_order_acq_rel); }
    // Raised by a reload, an I/O change or a MIDI CC assignment change, and
    // by the host itself to force a new preparation.
    std::uint32_t mapping_generation() const { return mapping_generation_.load(std::memory_order_acquire); }
    void raise_mapping_generation() { mapping_generation_.fetch_add(1, std::memory_order_acq_rel); }

    std::size_t pending_edit_count();
    // Moves from the front as many edits as `destination` has spare capacity
    // for, without waiting: nothing moves while the queue is locked elsewhere.
    // Neither blocks nor allocates. Returns the number moved.
    std::size_t drain_parameter_edits(std::vector<ParameterEdit>& destination);
    // Drops the first min(count, queued) edits.
    void discard_parameter_edits(std::size_t count);

    // From now on every accepted edit call is also kept, in call order, up
    // to kEditLimit calls not yet taken (later ones are dropped).
    void keep_edit_calls();
    // The kept calls, removed.
    std::vector<EditCall> take_edit_calls();

private:
    // A ring of kEditLimit records reserved at creation.
    struct EditQueue {
        std::vector<ParameterEdit> ring = std::vector<ParameterEdit>(kEditLimit);
        std::size_t front = 0;
        std::size_t count = 0;
        void pop(std::size_t n);
    };

    void keep_call(const EditCall& call);

    InterfaceFace face_;
    ContentLock<EditQueue> edits_;
    std::atomic<bool> keeping_calls_{false};
    ContentLock<std::vector<EditCall>> calls_;
    std::atomic<std::uint32_t> restart_flags_{0};
    std::atomic<std::uint32_t> layout_generation_{0};
    std::atomic<std::uint32_t> mapping_generation_{0};
};

}  // namespace vst3host
