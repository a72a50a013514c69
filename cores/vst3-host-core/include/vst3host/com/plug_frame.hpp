#pragma once
// HostPlugFrame: the IPlugFrame an editor asks to resize it, and on Linux also
// the IRunLoop that gives the editor its timers and descriptor callbacks. The
// owner of the frame (an editor host) runs those through the dispatch calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vst3/view.h"
#include "vst3host/com/host_object.hpp"

namespace vst3host {

// Receives the size an editor asked for, in pixels.
using ResizeCallback = std::function<void(std::uint32_t width, std::uint32_t height)>;

class HostPlugFrame final : public HostObject {
public:
    using Clock = std::chrono::steady_clock;

    explicit HostPlugFrame(ResizeCallback callback);  // through new_plug_frame

    Vst3IPlugFrame* plug_frame() { return reinterpret_cast<Vst3IPlugFrame*>(&frame_); }
    Vst3IRunLoop* run_loop() { return reinterpret_cast<Vst3IRunLoop*>(&run_loop_); }

    InterfaceFace* face_for(const void* iid) noexcept override;

    vst3_tresult resize_view(Vst3IPlugView* view, Vst3ViewRect* size) noexcept;
    vst3_tresult register_event_handler(Vst3IEventHandler* handler, vst3_file_descriptor fd) noexcept;
    vst3_tresult unregister_event_handler(Vst3IEventHandler* handler) noexcept;
    vst3_tresult register_timer(Vst3ITimerHandler* handler, vst3_timer_interval milliseconds) noexcept;
    vst3_tresult unregister_timer(Vst3ITimerHandler* handler) noexcept;

    // [owner's thread] The descriptors registered handlers wait on.
    std::vector<vst3_file_descriptor> event_descriptors();
    // [owner's thread] Calls every handler registered for `fd`.
    void dispatch_descriptor(vst3_file_descriptor fd);
    // [owner's thread] Calls every timer due at `now`; returns when the next
    // one is due, or nothing when no timer is registered.
    std::optional<Clock::time_point> dispatch_timers(Clock::time_point now);

    // Drops the callback and releases every handler and timer; nothing is
    // called back afterwards.
    void close();

private:
    struct EventRegistration {
        Vst3IEventHandler* handler;
        vst3_file_descriptor fd;
    };
    struct TimerRegistration {
        Vst3ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };
    struct Contents {
        ResizeCallback callback;
        bool closed = false;
        std::vector<EventRegistration> events;
        std::vector<TimerRegistration> timers;
        // The handler being called outside the lock: the references that
        // unregistering it gave up meanwhile are released after the call.
        const void* calling = nullptr;
        std::size_t releases_after_call = 0;
    };

    // Marks the handler `pick` finds under the lock as being called; null
    // when none is left or the frame is closed.
    template <class Pick>
    Vst3FUnknown* begin_call(Pick&& pick);
    void end_call(Vst3FUnknown* handler);

    InterfaceFace frame_;
    InterfaceFace run_loop_;
    ContentLock<Contents> contents_;
};

HostRef<HostPlugFrame> new_plug_frame(ResizeCallback callback);
void close_plug_frame(HostPlugFrame& frame);

}  // namespace vst3host
