/*
 * Serves a plug-in's editor as one object with two faces: a frame that takes resize requests and a
 * run loop that keeps descriptor and timer handlers. Each registration owns one reference to its
 * handler, and the lists change only under the lock of contents_, while plug-in code is called
 * outside it. The host polls event_descriptors, then calls dispatch_descriptor and
 * dispatch_timers, which wrap each handler call in begin_call and end_call. That pair keeps a
 * handler alive when it unregisters itself or closes the frame during its own call. After close,
 * registrations are refused and dispatching finds nothing.
 */
#include "vst3host/com/plug_frame.hpp"

#include <algorithm>
#include <limits>

namespace vst3host {

namespace {

constexpr Vst3IPlugFrameVtbl kFrameTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostPlugFrame::resize_view>::call,
};

constexpr Vst3IRunLoopVtbl kRunLoopTable{
    face_query_interface,
    face_add_ref,
    face_release,
    Entry<&HostPlugFrame::register_event_handler>::call,
    Entry<&HostPlugFrame::unregister_event_handler>::call,
    Entry<&HostPlugFrame::register_timer>::call,
    Entry<&HostPlugFrame::unregister_timer>::call,
};

// b - a saturated to the signed 32-bit range, then raised to at least 1.
std::uint32_t extent(std::int32_t a, std::int32_t b) {
    // The subtraction is done in 64 bits because it can overflow 32: from -2147483648 to
    // 2147483647 is 4294967295, which is cut to 2147483647. A reversed pair such as 100 and 50
    // gives -50 and ends as 1.
    const std::int64_t span = std::clamp<std::int64_t>(std::int64_t{b} - a, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max());
    return static_cast<std::uint32_t>(std::max<std::int64_t>(span, 1));
}

template <class Interface>
void release_interface(Interface* object) {
    // This may drop the last reference, so callers must not touch the object afterwards unless
    // they hold another one.
    object->vtbl->release(object);
}

}  // namespace

HostPlugFrame::HostPlugFrame(ResizeCallback callback)
    : frame_{&kFrameTable, this}, run_loop_{&kRunLoopTable, this}, contents_(Contents{std::move(callback), false, {}, {}}) {}

// Both faces lead to the same object, so a plug-in given the frame can query it for the run loop.
// An unknown id yields null.
InterfaceFace* HostPlugFrame::face_for(const void* iid) noexcept {
    if (InterfaceFace* face = face_if(iid, vst3::kIidIPlugFrame, frame_)) return face;
    return vst3::iid_equal(iid, vst3::kIidIRunLoop) ? &run_loop_ : nullptr;
}

// Tells the host first and the view second. A null size is refused, but a null view only skips the
// on_size call.
vst3_tresult HostPlugFrame::resize_view(Vst3IPlugView* view, Vst3ViewRect* size) noexcept {
    if (size == nullptr) return VST3_INVALID_ARGUMENT;
    const std::uint32_t width = extent(size->left, size->right);
    const std::uint32_t height = extent(size->top, size->bottom);
    const vst3_tresult called = contain(VST3_INTERNAL_ERROR, [&] {
        // The callback runs outside the lock, so that it may re-enter the frame.
        ResizeCallback callback = contents_.with([](Contents& c) {
            // Taking the callback out of its slot means that a nested resize_view finds it empty
            // and does not call it again.
            return c.closed ? ResizeCallback{} : std::exchange(c.callback, ResizeCallback{});
        });
        // With no callback, after close or in a nested call, the request still succeeds and the
        // view still hears its size.
        if (!callback) return VST3_RESULT_OK;
        callback(width, height);
        contents_.with([&](Contents& c) {
            // The frame may have been closed during the callback, in which case it must not be put
            // back.
            if (!c.closed && !c.callback) c.callback = std::move(callback);
        });
        return VST3_RESULT_OK;
    });
    if (called != VST3_RESULT_OK) return called;  // a faulting callback stays dropped
    if (view != nullptr) {
        // The view gets the size moved to the origin: 10, 20, 410, 320 becomes 0, 0, 400, 300.
        Vst3ViewRect rect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
        view->vtbl->on_size(view, &rect);
    }
    return VST3_RESULT_OK;
}

vst3_tresult HostPlugFrame::register_event_handler(Vst3IEventHandler* handler, vst3_file_descriptor fd) noexcept {
    if (handler == nullptr) return VST3_INVALID_ARGUMENT;
    // The reference is taken before the entry can be seen by a dispatch, and outside the lock
    // because add_ref is plug-in code. It is given back below if the entry was not kept.
    handler->vtbl->add_ref(handler);
    // A push_back that throws counts as not kept, so the reference is not leaked.
    const bool kept = contain(false, [&] {
        return contents_.with([&](Contents& c) {
            if (c.closed) return false;
            c.events.push_back({handler, fd});
            return true;
        });
    });
    if (!kept) release_interface(handler);
    return kept ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

vst3_tresult HostPlugFrame::register_timer(Vst3ITimerHandler* handler, vst3_timer_interval milliseconds) noexcept {
    if (handler == nullptr) return VST3_INVALID_ARGUMENT;
    handler->vtbl->add_ref(handler);
    // Capped at a day, so that due times cannot overflow the clock.
    const auto interval = std::chrono::milliseconds(std::min<vst3_timer_interval>(milliseconds, 86'400'000));
    const bool kept = contain(false, [&] {
        return contents_.with([&](Contents& c) {
            if (c.closed) return false;
            // The first call falls due one full interval from now, not at once.
            c.timers.push_back({handler, interval, Clock::now() + interval});
            return true;
        });
    });
    if (!kept) release_interface(handler);
    return kept ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

namespace {

// Removes every registration of `handler`; returns how many went.
template <class Registrations, class Handler>
std::size_t remove_registrations(Registrations& list, Handler* handler) {
    const auto before = list.size();
    std::erase_if(list, [&](const auto& r) { return r.handler == handler; });
    return before - list.size();
}

// Of `removed` references to `handler`, those to release at once: the
// handler being called keeps them until its call returns.
template <class Contents>
std::size_t releases_now(Contents& c, const void* handler, std::size_t removed) {
    // With two registrations removed during the handler's own call, the counter grows by 2 and the
    // caller releases none; end_call releases both later.
    if (handler != c.calling) return removed;
    c.releases_after_call += removed;
    return 0;
}

}  // namespace

// Drops the handler for all its descriptors at once. Registered for 5 and 7, it loses two entries
// and two references.
vst3_tresult HostPlugFrame::unregister_event_handler(Vst3IEventHandler* handler) noexcept {
    if (handler == nullptr) return VST3_INVALID_ARGUMENT;
    std::size_t removed = 0;
    const std::size_t now = contents_.with([&](Contents& c) {
        removed = remove_registrations(c.events, handler);
        return releases_now(c, handler, removed);
    });
    for (std::size_t i = 0; i < now; ++i) release_interface(handler);
    // The result depends on what was removed, not on what was released now, since releases may be
    // put off.
    return removed > 0 ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

vst3_tresult HostPlugFrame::unregister_timer(Vst3ITimerHandler* handler) noexcept {
    if (handler == nullptr) return VST3_INVALID_ARGUMENT;
    std::size_t removed = 0;
    const std::size_t now = contents_.with([&](Contents& c) {
        removed = remove_registrations(c.timers, handler);
        return releases_now(c, handler, removed);
    });
    for (std::size_t i = 0; i < now; ++i) release_interface(handler);
    return removed > 0 ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

// Returns a copy, so the caller can wait on it without the lock. A descriptor registered twice
// appears twice.
std::vector<vst3_file_descriptor> HostPlugFrame::event_descriptors() {
    return contents_.with([](const Contents& c) {
        std::vector<vst3_file_descriptor> fds;
        for (const EventRegistration& r : c.events) fds.push_back(r.fd);
        return fds;
    });
}

// Choosing the handler and marking it as being called happen under one lock, so no unregister can
// release it in between. Null, from a closed frame or an empty pick, ends the dispatch loops.
template <class Pick>
Vst3FUnknown* HostPlugFrame::begin_call(Pick&& pick) {
    return contents_.with([&](Contents& c) -> Vst3FUnknown* {
        if (c.closed) return nullptr;
        Vst3FUnknown* handler = pick(c);
        c.calling = handler;
        return handler;
    });
}

void HostPlugFrame::end_call(Vst3FUnknown* handler) {
    // Clearing the mark and taking the counter in one step leaves no gap: an unregister before it
    // is counted here, and one after it releases for itself.
    const std::size_t releases = contents_.with([](Contents& c) {
        c.calling = nullptr;
        return std::exchange(c.releases_after_call, 0);
    });
    for (std::size_t i = 0; i < releases; ++i) release_interface(handler);
}

void HostPlugFrame::dispatch_descriptor(vst3_file_descriptor fd) {
    // Handlers may register or unregister while called: walk by position, one
    // handler per lock, each called outside the lock.
    for (std::size_t next = 0;; ++next) {
        // The position is captured by reference, so the search leaves it on the match and the loop
        // steps past it. For entries on 5, 7, 5, dispatching 5 calls positions 0 and 2, then
        // stops.
        auto* handler = reinterpret_cast<Vst3IEventHandler*>(begin_call([&](Contents& c) -> Vst3FUnknown* {
            while (next < c.events.size() && c.events[next].fd != fd) ++next;
            return next < c.events.size() ? reinterpret_cast<Vst3FUnknown*>(c.events[next].handler) : nullptr;
        }));
        if (handler == nullptr) return;
        handler->vtbl->on_fd_is_set(handler, fd);
        end_call(reinterpret_cast<Vst3FUnknown*>(handler));
    }
}

// The search restarts at the front after each call, because the handler may have changed the list.
// It returns the earliest due time left, or nothing when there are no timers or the frame is
// closed.
std::optional<HostPlugFrame::Clock::time_point> HostPlugFrame::dispatch_timers(Clock::time_point now) {
    for (;;) {
        auto* timer = reinterpret_cast<Vst3ITimerHandler*>(begin_call([&](Contents& c) -> Vst3FUnknown* {
            for (TimerRegistration& r : c.timers) {
                if (r.due <= now) {
                    // The new due time lies past now, so the same entry is not picked twice in one
                    // dispatch, even with a zero interval. With interval 10 and due 100, a
                    // dispatch at 103 gives 110, while one at 135 gives a tick after 135, and
                    // missed calls are not made up.
                    r.due = std::max(r.due + r.interval, now + Clock::duration(1));
                    return reinterpret_cast<Vst3FUnknown*>(r.handler);
                }
            }
            return nullptr;
        }));
        if (timer == nullptr) break;
        timer->vtbl->on_timer(timer);
        end_call(reinterpret_cast<Vst3FUnknown*>(timer));
    }
    return contents_.with([](const Contents& c) -> std::optional<Clock::time_point> {
        if (c.closed || c.timers.empty()) return std::nullopt;
        return std::min_element(c.timers.begin(), c.timers.end(),
                                [](const auto& a, const auto& b) { return a.due < b.due; })
            ->due;
    });
}

void HostPlugFrame::close() {
    // Everything is moved out under the lock, so a second close finds nothing left to release.
    Contents dropped = contents_.with([](Contents& c) {
        Contents out;
        out.callback = std::exchange(c.callback, ResizeCallback{});
        out.events = std::exchange(c.events, {});
        out.timers = std::exchange(c.timers, {});
        c.closed = true;
        // A handler closing the frame from its own callback is released after it.
        std::erase_if(out.events, [&](const EventRegistration& r) { return releases_now(c, r.handler, 1) == 0; });
        // An entry erased here has had its reference added to the count that end_call releases, so
        // the loops below must not release it again.
        std::erase_if(out.timers, [&](const TimerRegistration& r) { return releases_now(c, r.handler, 1) == 0; });
        return out;
    });
    // Released outside the lock: release runs plug-in code.
    for (const EventRegistration& r : dropped.events) release_interface(r.handler);
    for (const TimerRegistration& r : dropped.timers) release_interface(r.handler);
}

HostRef<HostPlugFrame> new_plug_frame(ResizeCallback callback) {
    return make_host_object<HostPlugFrame>(std::move(callback));
}

void close_plug_frame(HostPlugFrame& frame) { frame.close(); }

}  // namespace vst3host
