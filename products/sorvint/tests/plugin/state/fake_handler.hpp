/*
 * Plays the host's side of the handler interface through a table of static functions. Each
 * function gets the interface pointer, turns it back into the fake and then changes the count or
 * adds a record to calls under the mutex. Tests read the outcome through received() and can hook
 * into a delivery with on_perform.
 */
#pragma once
// A host component handler that records what reaches it and counts its references.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "sorvint/plugin/state/host_notifications.hpp"

namespace sorvint::testing {

struct FakeHandler {
    // Has to stay the first member: self() casts the interface pointer straight to the whole
    // struct.
    Vst3IComponentHandler iface{&kTable};
    // Starts at 1 for the test's own reference, so a link holding the handler makes it 2.
    std::atomic<std::uint32_t> refs{1};
    std::mutex mutex;
    std::vector<HostNotification> calls;
    std::function<void()> on_perform;  // runs inside performEdit, with no lock of the link held

    std::vector<HostNotification> received() {
        std::lock_guard lock(mutex);
        return calls;
    }
    Vst3IComponentHandler* ptr() { return &iface; }

private:
    static FakeHandler& self(void* p) { return *reinterpret_cast<FakeHandler*>(p); }
    void record(HostNotification n) {
        std::lock_guard lock(mutex);
        calls.push_back(n);
    }
    static vst3_tresult query(void*, const vst3_tuid, void** out) {
        if (out != nullptr) *out = nullptr;
        return VST3_NO_INTERFACE;
    }
    static std::uint32_t add_ref(void* p) { return ++self(p).refs; }
    // Reaching zero frees nothing; the fake belongs to the test that declared it.
    static std::uint32_t release(void* p) { return --self(p).refs; }
    static vst3_tresult begin(void* p, vst3_param_id id) {
        self(p).record({NotificationKind::BeginEdit, id, 0.0});
        return VST3_RESULT_OK;
    }
    static vst3_tresult perform(void* p, vst3_param_id id, vst3_param_value v) {
        self(p).record({NotificationKind::PerformEdit, id, v});
        // Runs after record() has let go of the mutex, so the callback can call received() without
        // a deadlock.
        if (self(p).on_perform) self(p).on_perform();
        return VST3_RESULT_OK;
    }
    static vst3_tresult end(void* p, vst3_param_id id) {
        self(p).record({NotificationKind::EndEdit, id, 0.0});
        return VST3_RESULT_OK;
    }
    static vst3_tresult restart(void* p, std::int32_t flags) {
        // Flags other than the value change are recorded as a latency restart. The raw flags go
        // into the id field, where tests can check them.
        const NotificationKind kind = flags == VST3_RESTART_PARAM_VALUES_CHANGED ? NotificationKind::RestartValues
                                                                                 : NotificationKind::RestartLatency;
        self(p).record({kind, static_cast<std::uint32_t>(flags), 0.0});
        return VST3_RESULT_OK;
    }
    static constexpr Vst3IComponentHandlerVtbl kTable{query, add_ref, release, begin, perform, end, restart};
};

}  // namespace sorvint::testing
