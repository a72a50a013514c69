/*
 * Lets tests drive the child window by hand and look at what it did. One StandInRecord holds both
 * the script (events to report, failures to return) and the log (openings, images, focus,
 * destruction), and stand_in_system makes windows that read and write it. ManualRunLoop offers the
 * VST3 run loop interface and keeps the handlers registered with it. A test queues events in the
 * record and calls fire, whose handlers can then fetch them through next_event; tick runs the
 * timers. The record and the loop are held by reference or pointer, so both must outlive the
 * windows.
 */
#pragma once
// A recording stand-in for the child window's X11 half and a host run loop
// that the test ticks by hand: the window logic runs without an X server.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <vector>

#include "shell/child_window/child_window_shared.hpp"

namespace kavri::testing {

namespace x11 = platform::x11;

// The lock covers close_requests alone. The other fields are used without it and belong to the
// thread that runs the window and the test.
struct StandInRecord {
    std::mutex lock;  // close requests come from any thread
    std::vector<std::uint64_t> close_requests;
    std::vector<x11::ChildOpenOptions> opened;
    std::deque<x11::ChildEvent> pending;  // what the window reports next
    std::vector<std::pair<std::uint32_t, std::uint32_t>> images;  // sizes put on the window
    // Grows in step with images, one entry per put_image call. An entry of nullopt means no list
    // of parts was given, so the whole frame was sent; an empty vector means a list was given and
    // nothing had changed.
    std::vector<std::optional<std::vector<x11::PixelRect>>> image_parts;  // the changed parts given with each
    int black_fills = 0;
    int focus_taken = 0;
    int destroyed = 0;
    bool fail_resize = false;
    bool viewable = true;  // what the window says at opening
    // Stays set until the test clears it, so each opening after it fails too. A failed opening
    // adds nothing to opened.
    std::optional<detail::NativeFailure> fail_open;

    // The window reports `event` next (one grower of the list: g++ 12 warns
    // falsely where every call site inlines the variant's move).
    [[gnu::noinline]] void report(x11::ChildEvent event) { pending.push_back(std::move(event)); }
};

// Windows made on one record share its pending queue: with two open, an event goes to whichever
// asks first. Destroying is only counted, since there is nothing to free.
class StandInWindow final : public detail::ChildNative {
public:
    StandInWindow(StandInRecord& record, std::uint64_t id) : record_(record), id_(id) {}
    std::uint64_t id() const override { return id_; }
    // An address that is not null and nothing more; it is no X connection and must not reach Xlib.
    void* display() const override { return &record_; }
    // The same number that ManualRunLoop::fire passes to the handlers; change the two together.
    int connection_descriptor() const override { return 7; }
    bool viewable() const override { return record_.viewable; }
    std::optional<x11::ChildEvent> next_event() override {
        if (record_.pending.empty()) return std::nullopt;
        // Taken out before pop_front, which destroys the element. The nullopt above is how a
        // reader learns that the queue is empty.
        x11::ChildEvent event = record_.pending.front();
        record_.pending.pop_front();
        return event;
    }
    detail::NativeResult put_image(std::span<const std::uint32_t>, std::uint32_t width, std::uint32_t height,
                                   std::optional<std::span<const x11::PixelRect>> changed) override {
        record_.images.emplace_back(width, height);
        if (changed) {
            // Copied, because the span only borrows the caller's rectangles. The pixels themselves
            // are not recorded, just the frame's size.
            record_.image_parts.emplace_back(std::vector<x11::PixelRect>(changed->begin(), changed->end()));
        } else {
            record_.image_parts.emplace_back();
        }
        return {};
    }
    detail::NativeResult fill_black() override {
        ++record_.black_fills;
        return {};
    }
    detail::NativeResult take_focus() override {
        ++record_.focus_taken;
        return {};
    }
    // Success leaves no trace in the record and queues no ChildConfigure; a test that wants the
    // server's answer has to report it itself.
    detail::NativeResult resize(std::uint32_t, std::uint32_t) override {
        if (record_.fail_resize) return std::unexpected(detail::NativeFailure{{}, "XResizeWindow", 8});
        return {};
    }
    void destroy() override { ++record_.destroyed; }

private:
    StandInRecord& record_;
    std::uint64_t id_;
};

// Both functions capture the record by reference, so they must not be called after it is gone.
inline detail::ChildNativeSystem stand_in_system(StandInRecord& record) {
    return {
        [&record](const x11::ChildOpenOptions& options)
            -> std::expected<std::unique_ptr<detail::ChildNative>, detail::NativeFailure> {
            if (record.fail_open) return std::unexpected(*record.fail_open);
            // Pushed before the id is computed from the list's size, so the first window gets
            // 0x400000 + 1 = 0x400001, which the tests expect.
            record.opened.push_back(options);
            return std::make_unique<StandInWindow>(record, 0x400000 + record.opened.size());
        },
        [&record](std::uint64_t window) {
            const std::lock_guard lock(record.lock);
            // Only noted here. Nothing is closed until the test reports a ChildCloseRequest on the
            // owner's side.
            record.close_requests.push_back(window);
            return true;
        },
    };
}

// The host's IRunLoop: registrations are kept, and the test calls the
// handlers (tick, fire) as the host's loop would.
class ManualRunLoop {
public:
    struct Timer {
        Vst3ITimerHandler* handler;
        std::uint64_t milliseconds;
    };

    // The cast works because Face starts with the vtable pointer, the layout a C caller of a COM
    // interface expects. Face also points back to this object, so the loop must not be copied or
    // moved once it is handed out.
    Vst3IRunLoop* run_loop() { return reinterpret_cast<Vst3IRunLoop*>(&face_); }
    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<Vst3IEventHandler*>& event_handlers() const { return events_; }
    int references() const { return references_; }

    // Every registered timer once; one unregistered meanwhile is not called.
    void tick() {
        // Walks a copy: a callback may stop or restart its timer, which changes timers_ and would
        // invalidate the iterators. The check below then skips those removed during the same tick.
        for (const Timer timer : std::vector<Timer>(timers_)) {
            if (!registered(timer.handler)) continue;
            // The extra reference keeps the handler alive through the call even if it unregisters
            // itself, which gives up the list's own reference.
            timer.handler->vtbl->add_ref(timer.handler);
            timer.handler->vtbl->on_timer(timer.handler);
            timer.handler->vtbl->release(timer.handler);
        }
    }
    // The connection's descriptor is readable.
    void fire() {
        // A copy here as well, since a handler unregisters itself when, for example, it reads that
        // its window was destroyed.
        for (Vst3IEventHandler* handler : std::vector<Vst3IEventHandler*>(events_)) {
            handler->vtbl->add_ref(handler);
            handler->vtbl->on_fd_is_set(handler, 7);
            handler->vtbl->release(handler);
        }
    }

private:
    struct Face {
        const Vst3IRunLoopVtbl* vtbl;
        ManualRunLoop* self;
    };
    static ManualRunLoop& of(void* self) { return *static_cast<Face*>(self)->self; }
    bool registered(Vst3ITimerHandler* handler) const {
        return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
    }

    static vst3_tresult VST3_API query(void*, const vst3_tuid, void** out) {
        *out = nullptr;
        return VST3_NO_INTERFACE;
    }
    static std::uint32_t VST3_API add_ref(void* self) { return static_cast<std::uint32_t>(++of(self).references_); }
    static std::uint32_t VST3_API release(void* self) { return static_cast<std::uint32_t>(--of(self).references_); }
    // The descriptor is not kept. The list holds one reference to the handler until
    // unregister_events.
    static vst3_tresult VST3_API register_events(void* self, Vst3IEventHandler* handler, vst3_file_descriptor) {
        handler->vtbl->add_ref(handler);
        of(self).events_.push_back(handler);
        return VST3_RESULT_OK;
    }
    static vst3_tresult VST3_API unregister_events(void* self, Vst3IEventHandler* handler) {
        auto& events = of(self).events_;
        const auto found = std::find(events.begin(), events.end(), handler);
        if (found == events.end()) return VST3_INVALID_ARGUMENT;
        // Erased before the release, so the list never holds a handler whose last reference is
        // gone. An unknown handler is refused above without a release, which keeps the counts
        // balanced.
        events.erase(found);
        handler->vtbl->release(handler);
        return VST3_RESULT_OK;
    }
    static vst3_tresult VST3_API register_timer(void* self, Vst3ITimerHandler* handler, vst3_timer_interval ms) {
        handler->vtbl->add_ref(handler);
        // A second registration of the same handler is added, not merged, so a test can see a
        // timer that was started again without removing the first.
        of(self).timers_.push_back({handler, ms});
        return VST3_RESULT_OK;
    }
    static vst3_tresult VST3_API unregister_timer(void* self, Vst3ITimerHandler* handler) {
        auto& timers = of(self).timers_;
        const auto found =
            std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
        if (found == timers.end()) return VST3_INVALID_ARGUMENT;
        timers.erase(found);
        handler->vtbl->release(handler);
        return VST3_RESULT_OK;
    }

    static constexpr Vst3IRunLoopVtbl kVtbl{query, add_ref, release, register_events, unregister_events,
                                            register_timer, unregister_timer};
    Face face_{&kVtbl, this};
    // The test's own reference. The count deletes nothing; it should be back at 1 when the windows
    // have let go of the loop.
    int references_ = 1;
    std::vector<Vst3IEventHandler*> events_;
    std::vector<Timer> timers_;
};

// A window on the stand-in inside parent 0x200001.
inline std::expected<NativeChildWindow, ChildWindowError> open_stand_in(StandInRecord& record, ManualRunLoop& loop,
                                                                        std::uint32_t width = 800,
                                                                        std::uint32_t height = 600) {
    return detail::open_child_window_on(stand_in_system(record), 0x200001, width, height, loop.run_loop());
}

// Members of the fixture, so each test starts with an empty record and loop, and both outlive the
// windows declared in the test body.
struct ChildWindowTest : ::testing::Test {
    StandInRecord record;
    ManualRunLoop loop;

    NativeChildWindow open(std::uint32_t width = 800, std::uint32_t height = 600) {
        auto window = open_stand_in(record, loop, width, height);
        EXPECT_TRUE(window.has_value()) << window.error().message();
        return std::move(*window);
    }
    // The window reports `events`, and the host finds its descriptor readable.
    void report(std::initializer_list<x11::ChildEvent> events) {
        // The whole batch is queued before the single fire, so the events arrive together and in
        // order.
        for (const x11::ChildEvent& event : events) record.report(event);
        loop.fire();
    }
};

}  // namespace kavri::testing
