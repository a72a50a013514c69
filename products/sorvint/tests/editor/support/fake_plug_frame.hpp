/*
 * Stands in for the host's side of the C interfaces: each struct begins with an interface whose
 * table points at static functions, and these cast the pointer back to the struct. The view asks
 * the frame for its run loop, registers a timer there, and the test fires it with tick().
 * Reference counts are only recorded, never acted on, so a test owns both objects and can check
 * that the view returned what it took. Lists other than the counts have no lock.
 */
#pragma once
// A host's IPlugFrame with an optional IRunLoop for tests: the view's resize
// requests, the timers and event handlers registered on the run loop, and
// ticks the test drives.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "vst3/view.h"

namespace sorvint::testing {

struct FakeRunLoop {
    // Has to stay the first member: self() casts the interface's address straight to the struct.
    Vst3IRunLoop iface{&kTable};
    // Starts at 1 for the test's own reference, so 1 again means that no one else holds it.
    std::atomic<std::uint32_t> refs{1};
    std::vector<std::pair<Vst3ITimerHandler*, std::uint64_t>> timers;
    std::vector<Vst3IEventHandler*> handlers;
    std::uint32_t unregistered_timers = 0;

    // One tick of every registered timer.
    void tick() {
        // Walks a copy, since a handler may register or unregister timers while it runs, which
        // would invalidate the iteration.
        const auto now = timers;
        for (const auto& [timer, interval] : now) timer->vtbl->on_timer(timer);
    }

private:
    static FakeRunLoop& self(void* p) { return *static_cast<FakeRunLoop*>(p); }
    static vst3_tresult query(void*, const vst3_tuid, void** out) {
        *out = nullptr;
        return VST3_NO_INTERFACE;
    }
    static std::uint32_t add_ref(void* p) { return ++self(p).refs; }
    static std::uint32_t release(void* p) { return --self(p).refs; }
    static vst3_tresult register_handler(void* p, Vst3IEventHandler* handler, vst3_file_descriptor) {
        // Kept until the handler is unregistered, so the list doesn't outlive what it points at.
        handler->vtbl->add_ref(handler);
        self(p).handlers.push_back(handler);
        return VST3_RESULT_OK;
    }
    static vst3_tresult unregister_handler(void* p, Vst3IEventHandler* handler) {
        auto& list = self(p).handlers;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == handler) {
                // Erased before the release, which may destroy the handler. The erase also
                // invalidates `it`, so the function returns without going on.
                list.erase(it);
                handler->vtbl->release(handler);
                return VST3_RESULT_OK;
            }
        }
        return VST3_INVALID_ARGUMENT;
    }
    static vst3_tresult register_timer(void* p, Vst3ITimerHandler* timer, vst3_timer_interval ms) {
        timer->vtbl->add_ref(timer);
        self(p).timers.emplace_back(timer, ms);
        return VST3_RESULT_OK;
    }
    // Removes one entry per call, so a timer registered twice needs two calls. An unknown timer is
    // refused and not counted.
    static vst3_tresult unregister_timer(void* p, Vst3ITimerHandler* timer) {
        auto& list = self(p).timers;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first == timer) {
                list.erase(it);
                ++self(p).unregistered_timers;
                timer->vtbl->release(timer);
                return VST3_RESULT_OK;
            }
        }
        return VST3_INVALID_ARGUMENT;
    }
    // The functions stand in the order of the table's slots.
    static constexpr Vst3IRunLoopVtbl kTable{
        query, add_ref, release, register_handler, unregister_handler, register_timer, unregister_timer};
};

struct FakePlugFrame {
    Vst3IPlugFrame iface{&kTable};
    std::atomic<std::uint32_t> refs{1};
    // Read at each query; false makes the frame look like one of a host without a run loop.
    bool offers_run_loop = true;
    FakeRunLoop run_loop;
    std::vector<Vst3ViewRect> resize_requests;

    Vst3IPlugFrame* ptr() { return &iface; }

private:
    static FakePlugFrame& self(void* p) { return *static_cast<FakePlugFrame*>(p); }
    static vst3_tresult query(void* p, const vst3_tuid iid, void** out) {
        *out = nullptr;
        if (self(p).offers_run_loop && vst3::iid_equal(iid, vst3::kIidIRunLoop)) {
            // The caller receives this reference and has to release it.
            ++self(p).run_loop.refs;
            *out = &self(p).run_loop.iface;
            return VST3_RESULT_OK;
        }
        return VST3_NO_INTERFACE;
    }
    static std::uint32_t add_ref(void* p) { return ++self(p).refs; }
    static std::uint32_t release(void* p) { return --self(p).refs; }
    static vst3_tresult resize_view(void* p, Vst3IPlugView*, Vst3ViewRect* rect) {
        // Records a copy and accepts, but doesn't resize the view; a test that wants the new size
        // applied calls on_size itself.
        self(p).resize_requests.push_back(*rect);
        return VST3_RESULT_OK;
    }
    static constexpr Vst3IPlugFrameVtbl kTable{query, add_ref, release, resize_view};
};

}  // namespace sorvint::testing
