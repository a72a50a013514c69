// Sections: the handlers the host's run loop calls; class identities;
// opening, resizing and closing; the window's own handling of its events.

#include <fmt/format.h>

#include <limits>
#include <type_traits>

#include "platform/process.hpp"
#include "shell/child_window/child_window_shared.hpp"

namespace kavri {

namespace detail {

// ---- the handlers the host's run loop calls ----
// Reference-counted by the host; they reach the window only while it lives.
struct ChildHandler {
    // Must stay the first member: the host sees a pointer to this struct as a VST3 interface,
    // whose first word is its table of functions.
    const void* vtbl;  // Vst3IEventHandlerVtbl or Vst3ITimerHandlerVtbl
    // Starts at 1 for the reference ChildWindowShared owns and gives back in its destructor.
    std::atomic<std::uint32_t> references{1};
    // Weak, so a handler the host still holds cannot keep a closed window's state alive.
    std::weak_ptr<ChildWindowShared> window;
};

}  // namespace detail

namespace {

using detail::ChildHandler;

// Shared by all windows this module opens, so that no two get the same class name.
std::atomic<std::uint64_t> g_class_identity{1};

ChildHandler* handler_of(void* self) { return static_cast<ChildHandler*>(self); }

std::uint32_t VST3_API handler_add_ref(void* self) { return ++handler_of(self)->references; }

// The decremented value is kept in a local because the handler may be gone by the return. The
// atomic decrement lets exactly one caller see 0 and delete.
std::uint32_t VST3_API handler_release(void* self) {
    ChildHandler* handler = handler_of(self);
    const std::uint32_t left = --handler->references;
    if (left == 0) delete handler;
    return left;
}

// Shared by both handler kinds; `own` is the one interface besides FUnknown that this handler
// answers to. A granted pointer carries a new reference for the caller, and a refused request
// leaves null in `out`.
vst3_tresult query_handler(void* self, const vst3_tuid iid, void** out, const vst3::Tuid& own) {
    if (iid == nullptr || out == nullptr) return VST3_INVALID_ARGUMENT;
    if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, own)) {
        handler_add_ref(self);
        *out = self;
        return VST3_RESULT_OK;
    }
    *out = nullptr;
    return VST3_NO_INTERFACE;
}

vst3_tresult VST3_API query_event_handler(void* self, const vst3_tuid iid, void** out) {
    return query_handler(self, iid, out, vst3::kIidIEventHandler);
}
vst3_tresult VST3_API query_timer_handler(void* self, const vst3_tuid iid, void** out) {
    return query_handler(self, iid, out, vst3::kIidITimerHandler);
}

// Runs `handle` on the window, if it still lives; nothing reaches the host
// as an exception. Should this call hold the last reference, the module's
// code is still running when it goes, so the module stays loaded.
template <class Handle>
void guarded_call(void* self, const char* where, Handle&& handle) noexcept {
    try {
        // The locked pointer keeps the state alive for the whole call, even if the handling closes
        // the window and drops its own reference.
        std::shared_ptr<ChildWindowShared> shared = handler_of(self)->window.lock();
        if (!shared) return;
        handle(shared);
        if (shared.use_count() == 1) shared->window_class->keep_module.store(true);
    } catch (...) {
        detail::log_caught_failure(where);
    }
}

// The descriptor is ignored, since each handler belongs to one window and so to one connection.
void VST3_API on_fd_is_set(void* self, vst3_file_descriptor) noexcept {
    guarded_call(self, "the window's events", [](const auto& shared) { detail::dispatch_child_events(shared); });
}

void VST3_API on_timer(void* self) noexcept {
    guarded_call(self, "the timer tick", [](const auto& shared) { detail::tick_child_timer(shared); });
}

// The entries follow the interface's slot order: query, add reference, release, then the callback.
// Both tables share the counting functions and differ in the query and the callback.
constexpr Vst3IEventHandlerVtbl kEventHandlerVtbl{query_event_handler, handler_add_ref, handler_release,
                                                  on_fd_is_set};
constexpr Vst3ITimerHandlerVtbl kTimerHandlerVtbl{query_timer_handler, handler_add_ref, handler_release, on_timer};

ChildHandler* new_handler(const void* vtbl, const std::shared_ptr<ChildWindowShared>& shared) {
    return new ChildHandler{vtbl, {1}, shared};
}

// Null is expected here: when the native open fails, the shared state is destroyed before its
// handlers were made.
void release_handler(ChildHandler* handler) {
    if (handler != nullptr) handler_release(handler);
}

std::string result_text(const char* call, vst3_tresult result) { return fmt::format("{}: {}", call, result); }

// Zero sides pass; opening and resizing treat them apart. The product is taken in 64 bits because
// in 32 bits 65536 * 65536 would wrap to 0 and look small.
bool size_allowed(std::uint32_t width, std::uint32_t height) {
    return width <= kMaxChildSide && height <= kMaxChildSide &&
           std::uint64_t{width} * height <= kMaxChildPixels;
}

}  // namespace

// ---- class identities ----
namespace detail {

// The body runs before the members are destroyed, so the pin can still be told to stay.
ChildWindowClass::~ChildWindowClass() {
    if (keep_module.load()) pin.keep_for_process();
}

// Hands out the current value and leaves the next one, so a counter at 1 gives 1 and becomes 2. A
// failed exchange reloads `value`, and the limit is tested again on each round. At the maximum it
// reports an error and leaves the counter alone, as wrapping would repeat old identities.
std::expected<std::uint64_t, ChildWindowError> next_class_identity(std::atomic<std::uint64_t>& counter) {
    std::uint64_t value = counter.load();
    do {
        if (value == std::numeric_limits<std::uint64_t>::max()) {
            return std::unexpected(ChildWindowError::message_of(kClassIdentitiesExhausted));
        }
    } while (!counter.compare_exchange_weak(value, value + 1));
    return value;
}

// Address 0x7f10 with identity 3 gives "QuelorChild.7f10.3". The address tells loaded modules
// apart, the identity tells the windows within one module apart.
std::string child_class_name(const void* address, std::uint64_t identity) {
    return fmt::format("QuelorChild.{:x}.{}", reinterpret_cast<std::uintptr_t>(address), identity);
}

ChildWindowError call_failed(const NativeFailure& failure) { return ChildWindowError::message_of(failure.message()); }

void log_caught_failure(const char* where) noexcept {
    static std::atomic<bool> logged{false};
    // The flag is set before writing, so one thread wins, and a write that throws is not tried
    // again.
    if (logged.exchange(true)) return;
    try {
        platform::write_stderr_line(fmt::format("kavri child window: a failure in {} was dropped", where));
    } catch (...) {
        // nothing more to do at the host boundary
    }
}

}  // namespace detail

// Only gives back references; unregistering from the run loop is the work of window_gone. If the
// host still holds a handler, that handler lives on and finds its weak pointer expired.
ChildWindowShared::~ChildWindowShared() {
    release_handler(event_handler);
    release_handler(timer_handler);
    if (run_loop != nullptr) run_loop->vtbl->release(run_loop);
}

// ---- opening, resizing and closing ----
namespace detail {

// Checks the arguments before taking anything. After that, an early return just drops `shared`,
// whose destructor releases the handlers and the run loop taken so far. This works because the
// state gets its reference to itself only after the registration succeeded.
std::expected<NativeChildWindow, ChildWindowError> open_child_window_on(const ChildNativeSystem& system,
                                                                        std::uint64_t parent, std::uint32_t width,
                                                                        std::uint32_t height, Vst3IRunLoop* run_loop) {
    if (!size_allowed(width, height)) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::InvalidSize));
    if (parent == 0) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::ForeignParent));
    // Reported in the same form as a refused registration, so callers see one kind of message for
    // both.
    if (run_loop == nullptr) {
        return std::unexpected(ChildWindowError::message_of(result_text("registerEventHandler", VST3_INVALID_ARGUMENT)));
    }
    const auto identity = next_class_identity(g_class_identity);
    if (!identity) return std::unexpected(identity.error());
    // Any function of this module would do: its address picks the module to pin and goes into the
    // class name.
    const void* procedure = reinterpret_cast<const void*>(&on_fd_is_set);
    auto window_class = std::make_shared<ChildWindowClass>();
    window_class->pin = platform::pin_module_of(procedure);
    window_class->name = child_class_name(procedure, *identity);

    auto shared = std::make_shared<ChildWindowShared>();
    shared->created_at = std::chrono::steady_clock::now();
    shared->window_class = window_class;
    shared->system = system;
    shared->size = {width, height};
    // Remembers that the caller asked for a zero side. For 0 x 40 the stored size stays 0 x 40
    // while the X window is opened as 1 x 40.
    shared->zero_size_hold = width == 0 || height == 0;

    // X11 refuses windows with a zero side, hence the minimum of 1.
    auto native = system.open({.parent = parent,
                               .width = std::max<std::uint32_t>(width, 1),
                               .height = std::max<std::uint32_t>(height, 1),
                               .instance_name = window_class->name});
    if (!native) {
        // An unknown parent gets the same error as parent 0; other failures keep their own text.
        if (native.error().kind == NativeFailure::Kind::UnknownParent) {
            return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::ForeignParent));
        }
        return std::unexpected(call_failed(native.error()));
    }
    shared->native = std::move(*native);
    // The atomic id is what other threads may read; `native` itself belongs to the owner thread.
    shared->window.store(shared->native->id());
    shared->viewable = shared->native->viewable();

    // Counted before the pointer is stored, as the destructor releases whatever `run_loop` holds.
    run_loop->vtbl->add_ref(run_loop);
    shared->run_loop = run_loop;
    shared->event_handler = new_handler(&kEventHandlerVtbl, shared);
    shared->timer_handler = new_handler(&kTimerHandlerVtbl, shared);
    const vst3_tresult registered = run_loop->vtbl->register_event_handler(
        run_loop, reinterpret_cast<Vst3IEventHandler*>(shared->event_handler),
        shared->native->connection_descriptor());
    if (registered != VST3_RESULT_OK) {
        return std::unexpected(ChildWindowError::message_of(result_text("registerEventHandler", registered)));
    }
    // A deliberate cycle: the state keeps itself alive until window_gone breaks it, even when the
    // handle goes first on another thread.
    shared->window_reference = shared;
    // The opening's requests read events into the queue (the window's own
    // map, a parent's): handled now, as the descriptor will not tell of them.
    dispatch_child_events(shared);
    return NativeChildWindow(std::move(shared), std::this_thread::get_id());
}

// Ends the window once, whichever way it closes. The order matters: callbacks are stopped first,
// then the window is destroyed, and the connection is let go only after its descriptor has left
// the run loop.
void window_gone(ChildWindowShared& shared, bool destroy) {
    // A second call finds no native window and does nothing, such as a destroy event that follows
    // a close.
    if (!shared.native) return;
    std::shared_ptr<const std::function<void()>> wake;
    {
        // The lock covers only the move. The callback is dropped after it, so that whatever its
        // destruction runs does not run under `wake_lock`.
        const std::lock_guard lock(shared.wake_lock);
        wake = std::move(shared.wake);
    }
    wake.reset();
    Vst3IRunLoop* loop = shared.run_loop;
    // A timer held while the window is not viewable is already unregistered and must not be
    // unregistered twice.
    if (shared.timer_registered) {
        loop->vtbl->unregister_timer(loop, reinterpret_cast<Vst3ITimerHandler*>(shared.timer_handler));
        shared.timer_registered = false;
    }
    shared.timer_period_ms.reset();
    // False when the X server has already destroyed the window, so its id is not used again.
    if (destroy) shared.native->destroy();
    // From here on other threads see the window as gone, and check_window_thread refuses it.
    shared.window.store(0);
    loop->vtbl->unregister_event_handler(loop, reinterpret_cast<Vst3IEventHandler*>(shared.event_handler));
    shared.native.reset();
    // The window's own reference goes last; a caller still holds one.
    const std::shared_ptr<ChildWindowShared> own = std::move(shared.window_reference);
}

}  // namespace detail

NativeChildWindow::NativeChildWindow(std::shared_ptr<ChildWindowShared> shared, std::thread::id owner)
    : shared_(std::move(shared)), owner_(owner) {}

NativeChildWindow& NativeChildWindow::operator=(NativeChildWindow&& other) noexcept {
    // Without this test, assigning a handle to itself would close its own window.
    if (this != &other) {
        close_child_window(*this);
        shared_ = std::move(other.shared_);
        // The owner comes along unchanged: moving a handle to another thread does not move the
        // window there.
        owner_ = other.owner_;
    }
    return *this;
}

NativeChildWindow::~NativeChildWindow() { close_child_window(*this); }

std::expected<NativeChildWindow, ChildWindowError> open_child_window(std::uint64_t parent, std::uint32_t width,
                                                                     std::uint32_t height, Vst3IRunLoop* run_loop) {
    return detail::open_child_window_on(detail::x11_child_system(), parent, width, height, run_loop);
}

// May be called from any thread, hence the lock; an empty handle gives a default size.
ChildSize child_window_size(const NativeChildWindow& window) {
    if (!window.shared()) return {};
    const std::lock_guard lock(window.shared()->size_lock);
    return window.shared()->size;
}

// The thread is checked before the id, so a wrong thread gets WrongThread even for a window
// already gone. On the owner thread a nonzero id also means `native` is set, since window_gone
// clears both there.
std::expected<std::uint64_t, ChildWindowError> check_window_thread(const NativeChildWindow& window) {
    if (!window.shared()) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::WindowGone));
    if (std::this_thread::get_id() != window.owner()) {
        return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::WrongThread));
    }
    const std::uint64_t id = window.shared()->window.load();
    if (id == 0) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::WindowGone));
    return id;
}

std::expected<void, ChildWindowError> resize_child_window(NativeChildWindow& window, std::uint32_t width,
                                                          std::uint32_t height) {
    if (const auto checked = check_window_thread(window); !checked) return std::unexpected(checked.error());
    if (!size_allowed(width, height)) return std::unexpected(ChildWindowError::of(ChildWindowError::Kind::InvalidSize));
    ChildWindowShared& shared = *window.shared();
    const ChildSize old = child_window_size(window);
    shared.zero_size_hold = width == 0 || height == 0;
    {
        const std::lock_guard lock(shared.size_lock);
        shared.size = {width, height};
    }
    const auto resized = shared.native->resize(std::max<std::uint32_t>(width, 1), std::max<std::uint32_t>(height, 1));
    if (!resized) {
        // Puts back the hold that matches the old size: after 0 x 40 it is true again, after 80 x
        // 40 false.
        shared.zero_size_hold = old.width == 0 || old.height == 0;
        const std::lock_guard lock(shared.size_lock);
        shared.size = old;
        return std::unexpected(detail::call_failed(resized.error()));
    }
    // The resize's round trip may have read events that the descriptor will not announce.
    detail::dispatch_child_events(window.shared());
    return {};
}

void close_child_window(NativeChildWindow& window) {
    // Empties the handle first, so closing again, or destroying it afterwards, does nothing.
    const std::shared_ptr<ChildWindowShared> shared = std::move(window.shared_);
    if (!shared) return;
    detail::ChildWindowClass& window_class = *shared->window_class;
    // Closing from inside an event or timer call means module code is still on the stack when the
    // last reference may go.
    if (shared->dispatch_depth.load() != 0) window_class.keep_module.store(true);
    const std::uint64_t id = shared->window.load();
    if (id == 0) return;
    if (std::this_thread::get_id() == window.owner_) {
        detail::window_gone(*shared, true);
    } else {
        // Only the owner thread may destroy it: ask it to.
        window_class.keep_module.store(true);
        // The state outlives this handle through its own reference; the owner thread then gets a
        // close request event and runs window_gone.
        shared->system.request_close(id);
    }
}

// ---- the window's own handling of its events ----
namespace detail {

void dispatch_child_events(const std::shared_ptr<ChildWindowShared>& shared) {
    ++shared->dispatch_depth;
    // Lowers the depth on every way out, including an exception from a handler.
    struct Leave {
        std::atomic<std::uint64_t>& depth;
        ~Leave() { --depth; }
    } leave{shared->dispatch_depth};
    // Tested before each event, because handling the previous one may have closed the window and
    // reset `native`.
    while (shared->native) {
        const std::optional<platform::x11::ChildEvent> event = shared->native->next_event();
        if (!event) break;
        handle_child_event(*shared, *event);
    }
}

void handle_child_event(ChildWindowShared& shared, const platform::x11::ChildEvent& event) {
    namespace x11 = platform::x11;
    // Takes the input lock for one push at a time, so painting and closing below run without it.
    const auto queue = [&](auto&& push) {
        const std::lock_guard lock(shared.input_lock);
        push(shared.input);
    };
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, x11::ChildKey>) {
                queue([&](ChildInputQueue& q) { queue_key(q, e, shared.keyboard_enabled); });
            } else if constexpr (std::is_same_v<E, x11::ChildText>) {
                if (shared.keyboard_enabled) queue([&](ChildInputQueue& q) { push_text(q, e.utf8); });
            } else if constexpr (std::is_same_v<E, x11::ChildButton>) {
                // X reports wheel steps as buttons 4 to 7; they are queued but do not take the
                // focus.
                const bool pointer_button = e.button <= 3 || e.button >= 8;
                if (e.pressed && pointer_button) (void)shared.native->take_focus();
                if (shared.window.load() != 0) queue([&](ChildInputQueue& q) { queue_button(q, e); });
            } else if constexpr (std::is_same_v<E, x11::ChildMotion>) {
                queue([&](ChildInputQueue& q) { queue_motion(q, static_cast<float>(e.x), static_cast<float>(e.y), e.state); });
            } else if constexpr (std::is_same_v<E, x11::ChildEnter>) {
                // Entering counts as a motion, so the position is right before the pointer first
                // moves inside. Crossings caused by grabs are left out.
                if (e.mode == x11::CrossingMode::Normal) {
                    queue([&](ChildInputQueue& q) { queue_motion(q, static_cast<float>(e.x), static_cast<float>(e.y), e.state); });
                }
            } else if constexpr (std::is_same_v<E, x11::ChildLeave>) {
                // Crossings of a grab's start and end are not the pointer leaving.
                if (e.mode == x11::CrossingMode::Normal) queue([](ChildInputQueue& q) { queue_pointer_gone(q); });
            } else if constexpr (std::is_same_v<E, x11::ChildFocus>) {
                queue([&](ChildInputQueue& q) { queue_focus(q, e.gained); });
            } else if constexpr (std::is_same_v<E, x11::ChildConfigure>) {
                // With a zero side held, the X window really is 1 pixel there, and its report
                // would overwrite the requested 0.
                if (!shared.zero_size_hold && size_allowed(e.width, e.height)) {
                    const std::lock_guard lock(shared.size_lock);
                    shared.size = {e.width, e.height};
                }
            } else if constexpr (std::is_same_v<E, x11::ChildExpose>) {
                paint_child_window(shared);
            } else if constexpr (std::is_same_v<E, x11::ChildCloseRequest>) {
                window_gone(shared, true);
            } else if constexpr (std::is_same_v<E, x11::ChildDestroyed>) {
                window_gone(shared, false);
            } else if constexpr (std::is_same_v<E, x11::ChildViewable>) {
                set_child_viewable(shared, e.viewable);
            }
        },
        event);
}

}  // namespace detail
}  // namespace kavri
