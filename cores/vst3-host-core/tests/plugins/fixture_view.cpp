// The fixture's editor view (see fixture_view.hpp).
//
// Sections: the view object and its size; the frame-surface editor; the X11
// editor; the view's tables.

#include "fixture_view.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "fixture_log.hpp"
#include "vst3/frame_surface.h"
#include "vst3/view.h"

#ifdef FIXTURE_EDITOR_X11
#include <X11/Xlib.h>
#endif

#if defined(FIXTURE_EDITOR_SURFACE) || defined(FIXTURE_EDITOR_X11) || defined(FIXTURE_EDITOR_NEITHER)
#define FIXTURE_HAS_EDITOR 1
#endif

namespace fixture {
namespace {

// Guards echo, which the editor thread appends to while echoed_input copies it from whichever
// thread asks.
std::mutex echo_mutex;
// Four bytes per input event, oldest first. Emptied when a surface view attaches, not when it is
// removed, so the bytes outlive the view.
std::vector<std::uint8_t> echo;

#ifdef FIXTURE_HAS_EDITOR

class View;
// One interface pointer as the host sees it. vtbl must stay the first member, because callers find
// the table at the start of the object; owner leads back to the view that all four faces share.
struct Face {
    const void* vtbl;
    View* owner;
};

class View {
public:
    Face view_face;
    Face scale_face;
    Face timer_face;
    Face event_face;
    // Starts at 1, the reference that the caller of create_fixture_view receives. All faces count
    // here.
    std::atomic<std::uint32_t> references{1};
    Vst3IPlugFrame* frame = nullptr;
    // An owned reference, obtained through the frame's query_interface. Non-null also means the
    // timer is registered.
    Vst3IRunLoop* run_loop = nullptr;
    bool attached = false;

    // The frame-surface editor's thread and what it reads.
    FrameSurfaceDescriptor surface{};
    // Holds no reference to the view. Destroying a joinable std::thread ends the process, so
    // removed must run before the last release.
    std::thread editor_thread;
    std::atomic<bool> stop{false};

#ifdef FIXTURE_EDITOR_X11
    // Non-null only while the X11 editor is attached; the size, timer and event callbacks test it
    // before touching the window.
    Display* display = nullptr;
    Window child = 0;
    GC gc = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    int ticks = 0;
    bool resize_asked = false;
#endif

    ~View() {
        if (run_loop != nullptr) run_loop->vtbl->release(run_loop);
        if (frame != nullptr) frame->vtbl->release(frame);
    }
};

View& owner(void* self) { return *static_cast<Face*>(self)->owner; }

// What $FIXTURE_VIEW_SIZE asks getSize to answer; false for "refuse".
bool wanted_size(std::int32_t& width, std::int32_t& height) {
    const char* text = std::getenv("FIXTURE_VIEW_SIZE");
    width = 640;
    height = 400;
    if (text == nullptr) return true;
    if (std::strcmp(text, "refuse") == 0) return false;
    int w = 0;
    int h = 0;
    // Both numbers must parse: "800x600" replaces the defaults, while "800x" yields one match and
    // leaves 640 by 400.
    if (std::sscanf(text, "%dx%d", &w, &h) == 2) {
        width = w;
        height = h;
    }
    return true;
}

// Does nothing without a frame or when already registered, and quietly gives up if the frame
// offers no run loop. A frame must therefore be set before this call for any timer to run.
[[maybe_unused]] void register_timer(View& view) {
    if (view.frame == nullptr || view.run_loop != nullptr) return;
    void* loop = nullptr;
    if (view.frame->vtbl->query_interface(view.frame, vst3::kIidIRunLoop.data(), &loop) != VST3_RESULT_OK) return;
    view.run_loop = static_cast<Vst3IRunLoop*>(loop);
    view.run_loop->vtbl->register_timer(view.run_loop, reinterpret_cast<Vst3ITimerHandler*>(&view.timer_face), 16);
}

// Harmless to repeat, since run_loop is null after the first call; both removed and set_frame rely
// on that. It has to run before the frame is released or the display closed.
void unregister_run_loop(View& view) {
    if (view.run_loop == nullptr) return;
    view.run_loop->vtbl->unregister_timer(view.run_loop, reinterpret_cast<Vst3ITimerHandler*>(&view.timer_face));
    view.run_loop->vtbl->unregister_event_handler(view.run_loop,
                                                  reinterpret_cast<Vst3IEventHandler*>(&view.event_face));
    view.run_loop->vtbl->release(view.run_loop);
    view.run_loop = nullptr;
}

// Only asks the frame; the view's own size changes when on_size is called. The surface build calls
// this from the editor thread, the X11 build from the timer callback.
[[maybe_unused]] void ask_resize(View& view, std::int32_t width, std::int32_t height) {
    if (view.frame == nullptr) return;
    Vst3ViewRect rect{0, 0, width, height};
    view.frame->vtbl->resize_view(view.frame, reinterpret_cast<Vst3IPlugView*>(&view.view_face), &rect);
}

// ---- the frame-surface editor ----

#ifdef FIXTURE_EDITOR_SURFACE

void submit_surface_frame(View& view) {
    std::vector<std::uint8_t> pixels(64 * 48 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], kSurfaceColour, 4);
    // The frame is 64 by 48 whatever size the view reports, 12288 bytes at 4 per pixel. The buffer
    // dies on return, so submit_frame must be finished with the pixels by then.
    view.surface.submit_frame(view.surface.context, pixels.data(), 64, 48);
}

// Body of the editor thread: one frame at once, then passes that poll up to 16 events, echo and
// react to them, and submit another frame only if there were some.
void run_surface_editor(View& view) {
    const FrameSurfaceDescriptor& d = view.surface;
    submit_surface_frame(view);
    // Tested once per pass, so the join in removed also waits for a wait_input in progress to
    // return.
    while (!view.stop.load()) {
        FrameSurfaceInputEvent events[16];
        const std::uint32_t count = d.poll_input(d.context, events, 16);
        for (std::uint32_t i = 0; i < count; ++i) {
            const FrameSurfaceInputEvent& e = events[i];
            {
                // Held for the append alone, so no callback into the host runs under the lock.
                std::lock_guard lock(echo_mutex);
                // Each field keeps only its low byte: a code of 300 is echoed as 44.
                echo.insert(echo.end(), {static_cast<std::uint8_t>(e.kind), static_cast<std::uint8_t>(e.detail),
                                         static_cast<std::uint8_t>(e.modifiers), static_cast<std::uint8_t>(e.code)});
            }
            if (e.kind == VST3_SURFACE_KEY_PRESSED) d.set_cursor(d.context, e.code);
            if (e.kind == VST3_SURFACE_TEXT && e.code == 'r') ask_resize(view, 2000, 2000);
        }
        if (count > 0) submit_surface_frame(view);
        d.wait_input(d.context, 50);
    }
    log_call("view editor thread ended");
}
#endif

// ---- the X11 editor ----

#ifdef FIXTURE_EDITOR_X11
void paint(View& view) {
    XSetForeground(view.display, view.gc, kWindowColour);
    XFillRectangle(view.display, view.child, view.gc, 0, 0, view.width, view.height);
    // Xlib buffers requests; without the flush the fill could sit in the client until some later
    // call.
    XFlush(view.display);
}

bool attach_x11(View& view, void* parent) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The result can be ignored: "refuse" makes get_size fail, but width and height already hold
    // 640 and 400.
    wanted_size(width, height);
    view.display = XOpenDisplay(nullptr);
    if (view.display == nullptr) return false;
    // X rejects windows with a zero side, so "0x0" becomes 1 by 1.
    view.width = static_cast<unsigned>(std::max(width, 1));
    view.height = static_cast<unsigned>(std::max(height, 1));
    view.child = XCreateSimpleWindow(view.display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), 0,
                                     0, view.width, view.height, 0, 0, kWindowColour);
    view.gc = XCreateGC(view.display, view.child, 0, nullptr);
    XSelectInput(view.display, view.child, ExposureMask);
    XMapWindow(view.display, view.child);
    XFlush(view.display);
    register_timer(view);
    if (view.run_loop != nullptr) {
        // The view has its own X connection, so its events arrive only if the run loop watches
        // that descriptor. Without a run loop the attach still succeeds, and painting is left to
        // on_size.
        view.run_loop->vtbl->register_event_handler(
            view.run_loop, reinterpret_cast<Vst3IEventHandler*>(&view.event_face), ConnectionNumber(view.display));
    }
    return true;
}

void detach_x11(View& view) {
    // Makes a removal without an attached window a no-op. The graphics context and window go
    // before the connection they belong to.
    if (view.display == nullptr) return;
    XFreeGC(view.display, view.gc);
    XDestroyWindow(view.display, view.child);
    XCloseDisplay(view.display);
    view.display = nullptr;
}
#endif

// ---- the view's tables ----

vst3_tresult VST3_API query_interface(void* self, const vst3_tuid iid, void** out) {
    if (iid == nullptr || out == nullptr) return VST3_INVALID_ARGUMENT;
    View& view = owner(self);
    *out = nullptr;
    // FUnknown gives view_face whichever face was asked, so the object keeps a single identity.
    if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPlugView)) *out = &view.view_face;
    if (vst3::iid_equal(iid, vst3::kIidIPlugViewContentScaleSupport)) *out = &view.scale_face;
    if (vst3::iid_equal(iid, vst3::kIidITimerHandler)) *out = &view.timer_face;
    if (vst3::iid_equal(iid, vst3::kIidIEventHandler)) *out = &view.event_face;
    if (*out == nullptr) return VST3_NO_INTERFACE;
    ++view.references;
    return VST3_RESULT_OK;
}
uint32_t VST3_API add_ref(void* self) { return ++owner(self).references; }
uint32_t VST3_API release(void* self) {
    View* view = &owner(self);
    const std::uint32_t left = --view->references;
    if (left == 0) {
        log_call("view freed");
        delete view;
    }
    return left;
}

const char* supported_type() {
#if defined(FIXTURE_EDITOR_SURFACE)
    return VST3_PLATFORM_TYPE_FRAME_SURFACE;
#elif defined(FIXTURE_EDITOR_X11)
    return VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID;
#else
    return nullptr;
#endif
}

vst3_tresult VST3_API is_platform_type_supported(void*, const char* type) {
    if (type == nullptr) return VST3_INVALID_ARGUMENT;
    return supported_type() != nullptr && std::strcmp(type, supported_type()) == 0 ? VST3_RESULT_TRUE
                                                                                  : VST3_RESULT_FALSE;
}

vst3_tresult VST3_API attached(void* self, void* parent, const char* type) {
    View& view = owner(self);
    // A null type ends here too: the support check answers VST3_INVALID_ARGUMENT, which is not
    // VST3_RESULT_TRUE.
    if (parent == nullptr || is_platform_type_supported(self, type) != VST3_RESULT_TRUE || view.attached) {
        return VST3_RESULT_FALSE;
    }
#if defined(FIXTURE_EDITOR_SURFACE)
    // For this platform type, parent points to a descriptor rather than being a window. The struct
    // is copied before the thread starts, but its context must stay usable until removed returns.
    std::memcpy(&view.surface, parent, sizeof view.surface);
    {
        std::lock_guard lock(echo_mutex);
        echo.clear();
    }
    // Must precede the thread start: a flag left true by an earlier removal would end the new
    // thread after its first frame.
    view.stop = false;
    view.editor_thread = std::thread(run_surface_editor, std::ref(view));
#elif defined(FIXTURE_EDITOR_X11)
    if (!attach_x11(view, parent)) return VST3_INTERNAL_ERROR;
#endif
    view.attached = true;
    log_call("view attached %s", type);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API removed(void* self) {
    View& view = owner(self);
    view.stop = true;
    // Once joined, the thread makes no more calls through the descriptor.
    if (view.editor_thread.joinable()) view.editor_thread.join();
#ifdef FIXTURE_EDITOR_X11
    // The descriptor is unregistered before detach_x11 closes the connection behind it.
    unregister_run_loop(view);
    detach_x11(view);
#endif
    view.attached = false;
    log_call("view removed");
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API on_wheel(void*, float) { return VST3_RESULT_OK; }
vst3_tresult VST3_API on_key(void*, vst3_char16, int16_t, int16_t) { return VST3_RESULT_FALSE; }

// Reads the environment on every call, so the answer does not follow sizes set through on_size.
vst3_tresult VST3_API get_size(void*, Vst3ViewRect* size) {
    if (size == nullptr) return VST3_INVALID_ARGUMENT;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!wanted_size(width, height)) return VST3_RESULT_FALSE;
    *size = Vst3ViewRect{0, 0, width, height};
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API on_size(void* self, Vst3ViewRect* size) {
    if (size == nullptr) return VST3_INVALID_ARGUMENT;
    log_call("view onSize %d %d", size->right - size->left, size->bottom - size->top);
#ifdef FIXTURE_EDITOR_X11
    View& view = owner(self);
    if (view.display != nullptr) {
        view.width = static_cast<unsigned>(std::max(size->right - size->left, 1));
        view.height = static_cast<unsigned>(std::max(size->bottom - size->top, 1));
        XResizeWindow(view.display, view.child, view.width, view.height);
        paint(view);
    }
#else
    (void)self;
#endif
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API on_focus(void*, vst3_tbool state) {
    log_call("view onFocus %d", state);
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API set_frame(void* self, void* frame) {
    View& view = owner(self);
    auto* next = static_cast<Vst3IPlugFrame*>(frame);
    // Taken before the old frame is released, so setting the same frame again cannot drop its last
    // reference.
    if (next != nullptr) next->vtbl->add_ref(next);
    unregister_run_loop(view);
    if (view.frame != nullptr) view.frame->vtbl->release(view.frame);
    view.frame = next;
    log_call("view setFrame %s", next != nullptr ? "frame" : "null");
#ifdef FIXTURE_EDITOR_SURFACE
    // The surface build starts its timer here, on each new frame; the X11 build does so while
    // attaching.
    register_timer(view);
#endif
    return VST3_RESULT_OK;
}

vst3_tresult VST3_API can_resize(void*) { return VST3_RESULT_TRUE; }
vst3_tresult VST3_API check_size_constraint(void*, Vst3ViewRect*) { return VST3_RESULT_OK; }

// Entries must follow the slot order of Vst3IPlugViewVtbl. on_key fills two slots, as key down and
// key up get the same answer.
constexpr Vst3IPlugViewVtbl kViewVtbl{
    query_interface, add_ref,  release, is_platform_type_supported, attached, removed,   on_wheel,
    on_key,          on_key,   get_size, on_size,                   on_focus, set_frame, can_resize,
    check_size_constraint,
};

vst3_tresult VST3_API set_content_scale_factor(void*, float factor) {
    log_call("view setContentScaleFactor %g", factor);
    return VST3_RESULT_OK;
}

constexpr Vst3IPlugViewContentScaleSupportVtbl kScaleVtbl{query_interface, add_ref, release,
                                                           set_content_scale_factor};

void VST3_API on_timer(void* self) {
    View& view = owner(self);
    log_call("view onTimer thread %lu", static_cast<unsigned long>(pthread_self()));
#ifdef FIXTURE_EDITOR_X11
    if (view.display == nullptr) return;
    paint(view);
    // Ticks count only while the window exists. The third one asks for 800 by 500 if the variable
    // is set, and later ticks never equal 3, so a view asks at most once.
    if (++view.ticks == 3 && !view.resize_asked && std::getenv("FIXTURE_VIEW_RESIZE") != nullptr) {
        view.resize_asked = true;
        ask_resize(view, 800, 500);
    }
#else
    (void)view;
#endif
}

constexpr Vst3ITimerHandlerVtbl kTimerVtbl{query_interface, add_ref, release, on_timer};

void VST3_API on_fd_is_set(void* self, vst3_file_descriptor) {
#ifdef FIXTURE_EDITOR_X11
    View& view = owner(self);
    if (view.display == nullptr) return;
    // Drains the whole queue: Xlib may read several events from the socket at once, and those left
    // queued would not make the descriptor readable again.
    while (XPending(view.display) > 0) {
        XEvent event;
        XNextEvent(view.display, &event);
        if (event.type == Expose) paint(view);
    }
#else
    (void)self;
#endif
}

constexpr Vst3IEventHandlerVtbl kEventVtbl{query_interface, add_ref, release, on_fd_is_set};

#endif  // FIXTURE_HAS_EDITOR

}  // namespace

// The result points to view_face and carries one reference, which the caller must release. The
// faces are filled after construction because they need the view's address.
void* create_fixture_view() {
#ifdef FIXTURE_HAS_EDITOR
    auto* view = new View();
    view->view_face = {&kViewVtbl, view};
    view->scale_face = {&kScaleVtbl, view};
    view->timer_face = {&kTimerVtbl, view};
    view->event_face = {&kEventVtbl, view};
    return &view->view_face;
#else
    return nullptr;
#endif
}

// Returns a copy made under the lock, so the caller may read it while the editor thread goes on
// appending.
std::vector<std::uint8_t> echoed_input() {
    std::lock_guard lock(echo_mutex);
    return echo;
}

}  // namespace fixture
