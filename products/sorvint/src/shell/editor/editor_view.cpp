/*
 * Implements the VST3 plug-in view as C-style tables over one EditorView, with a second table for
 * content scaling. Host calls arrive through those tables, update the geometry and pass events to
 * the running editor, which is either a child window or a frame surface with its own thread. The
 * editor, host frame and notification timer sit in locked slots of ViewShared; closing takes a
 * value out under the lock and disposes of it afterwards. The host sets a frame, attaches, and
 * later calls removed; the last release also closes what is left.
 */
#include "sorvint/shell/editor/editor_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "sorvint/plugin/abi/entry_guard.hpp"
#include "sorvint/plugin/processor/component.hpp"
#include "sorvint/state/editor/editor_state.hpp"
#include "sorvint/views/shell/shell_model.hpp"
#include "vst3/frame_surface.h"

namespace sorvint {

namespace {

constexpr float kScaleStep = 1.0f / 8388608.0f;  // 2^-23

std::uint32_t saturated_side(double value) {
    const double rounded = std::round(value);
    // Written as a negated test so that NaN lands here too. Examples: 0.4 gives 1, 2.5 gives 3,
    // and 1e12 gives the largest 32-bit value.
    if (!(rounded >= 1.0)) return 1;
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rounded);
}

std::int32_t saturated_add(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        std::int64_t{a} + b, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t rect_side(std::int32_t low, std::int32_t high) {
    // Widened to 64 bits because the distance between two signed 32-bit edges can exceed their
    // type. Reversed or equal edges give a side of 1.
    const std::int64_t side = std::int64_t{high} - low;
    return side < 1 ? 1u : static_cast<std::uint32_t>(side);
}

bool same_type(const char* type, std::string_view expected) {
    // The lengths are compared first, so a longer string that merely starts with the expected one
    // does not match. type must not be null.
    return std::strlen(type) == expected.size() && std::memcmp(type, expected.data(), expected.size()) == 0;
}

void release_frame(Vst3IPlugFrame* frame) {
    if (frame != nullptr) frame->vtbl->release(frame);
}

// ---- the timer object ----
ViewTimer& timer_from(void* p) { return *static_cast<ViewTimer*>(p); }

// Both accepted ids lead to the same object and add a reference. The output is nulled before iid
// is checked, so a refused query leaves no stale pointer behind.
vst3_tresult VST3_API timer_query(void* p, const vst3_tuid iid, void** out) noexcept {
    if (out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    if (iid == nullptr) return VST3_INVALID_ARGUMENT;
    if (!vst3::iid_equal(iid, vst3::kIidFUnknown) && !vst3::iid_equal(iid, vst3::kIidITimerHandler)) {
        return VST3_NO_INTERFACE;
    }
    counted_add_ref(timer_from(p).refs);
    *out = p;
    return VST3_RESULT_OK;
}
std::uint32_t VST3_API timer_add_ref(void* p) noexcept { return counted_add_ref(timer_from(p).refs); }
std::uint32_t VST3_API timer_release(void* p) noexcept {
    ViewTimer& timer = timer_from(p);
    // fetch_sub returns the old count, so one less is what remains; the caller that reaches 0
    // deletes the timer. The 64-bit count is capped for the 32-bit result.
    const std::uint64_t left = timer.refs.fetch_sub(1) - 1;
    if (left == 0) delete &timer;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
}
void VST3_API timer_tick(void* p) noexcept {
    guarded(0, [&] {
        drain_host_notifications(*timer_from(p).link);
        return 0;
    });
}
// Entries are matched by position, so their order has to follow the interface's table.
constexpr Vst3ITimerHandlerVtbl kTimerTable{timer_query, timer_add_ref, timer_release, timer_tick};

void drop_registration(const TimerRegistration& registration) {
    // Uses up the registration's two references. The timer is unregistered while both the loop and
    // the timer are still held; afterwards the timer may be deleted.
    registration.run_loop->vtbl->unregister_timer(registration.run_loop,
                                                  reinterpret_cast<Vst3ITimerHandler*>(registration.timer));
    registration.run_loop->vtbl->release(registration.run_loop);
    timer_release(registration.timer);
}

// Takes the editor out of its slot (under the lock) and closes it (without).
void close_view_editor(ViewShared& shared) noexcept {
    editor_timer_unregister(shared);
    EditorHandle taken;
    // The exchange leaves an empty handle, so a second close finds nothing to do. If the slot
    // cannot be held, taken stays empty as well.
    if (auto slot = shared.editor.hold()) taken = std::exchange(**slot, EditorHandle{});
    editor_close(taken);
}

void release_stored_frame(ViewShared& shared) noexcept {
    Vst3IPlugFrame* frame = nullptr;
    // The pointer leaves the slot under the lock, but release, which is host code, runs after the
    // lock is gone.
    if (auto slot = shared.frame.hold()) frame = std::exchange(**slot, nullptr);
    release_frame(frame);
}

// The event for the running editor, under the slot's lock: a full channel
// waits for the editor thread, which never takes that lock.
void send_view_event(ViewShared& shared, const ViewEvent& event) {
    if (auto slot = shared.editor.hold()) editor_view_event(**slot, event);
}

void drain(EditorView& view) { drain_host_notifications(*view.host->link); }

ViewGeometry geometry_of(EditorView& view) {
    // Returns a copy, so callers compute without the lock; default geometry stands in when the
    // slot cannot be held.
    if (auto g = view.geometry.hold()) return **g;
    return {};
}

// ---- IPlugView ----
EditorView& view_of(void* p) { return *reinterpret_cast<EditorView*>(p); }
EditorView& view_of_scale_table(void* p) {
    // The scale interface pointer is the address of scale_table inside the view, so the member's
    // offset is subtracted. With an offset of 8, a pointer to 0x1008 leads back to a view at
    // 0x1000.
    return *reinterpret_cast<EditorView*>(static_cast<char*>(p) - offsetof(EditorView, scale_table));
}

// Serves both tables, so a host can get from either interface to the other. They share one
// reference count, which rises only on success.
vst3_tresult query_view(EditorView& view, const vst3_tuid iid, void** out) {
    if (out == nullptr) return VST3_INVALID_ARGUMENT;
    *out = nullptr;
    if (iid == nullptr) return VST3_INVALID_ARGUMENT;
    if (vst3::iid_equal(iid, vst3::kIidFUnknown) || vst3::iid_equal(iid, vst3::kIidIPlugView)) {
        *out = &view.view_table;
    } else if (vst3::iid_equal(iid, vst3::kIidIPlugViewContentScaleSupport)) {
        *out = &view.scale_table;
    } else {
        return VST3_NO_INTERFACE;
    }
    counted_add_ref(view.refs);
    return VST3_RESULT_OK;
}

std::uint32_t release_view(EditorView& view) {
    const std::uint64_t left = view.refs.fetch_sub(1) - 1;
    if (left == 0) {
        guarded(0, [&] {
            // Closed explicitly before the delete, because the shared part is reference-counted
            // and another owner could delay its destructor.
            view.shared->close_editor();
            delete &view;
            return 0;
        });
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, std::numeric_limits<std::uint32_t>::max()));
}

vst3_tresult VST3_API view_query(void* p, const vst3_tuid iid, void** out) noexcept {
    return query_view(view_of(p), iid, out);
}
std::uint32_t VST3_API view_add_ref(void* p) noexcept { return counted_add_ref(view_of(p).refs); }
std::uint32_t VST3_API view_release(void* p) noexcept { return release_view(view_of(p)); }

vst3_tresult VST3_API is_platform_type_supported(void*, const char* type) noexcept {
    return platform_type_supported(type);
}

vst3_tresult VST3_API attached(void* p, void* parent, const char* type) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] { return view_attach(view_of(p), parent, type); });
}

vst3_tresult VST3_API removed(void* p) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        EditorView& view = view_of(p);
        // The editor goes first, then the notifications still queued are drained, and the host
        // frame is released last. After this the empty editor slot lets view_attach accept a new
        // parent.
        close_view_editor(*view.shared);
        if (auto g = view.geometry.hold()) (*g)->frame_surface = false;
        drain(view);
        release_stored_frame(*view.shared);
        return VST3_RESULT_OK;
    });
}

// Returning false tells the host that the event was not consumed, so it may handle the wheel or
// key itself.
vst3_tresult VST3_API not_handled_wheel(void*, float) noexcept { return VST3_RESULT_FALSE; }
vst3_tresult VST3_API not_handled_key(void*, vst3_char16, std::int16_t, std::int16_t) noexcept {
    return VST3_RESULT_FALSE;
}

vst3_tresult VST3_API get_size(void* p, Vst3ViewRect* rect) noexcept {
    if (rect == nullptr) return VST3_INVALID_ARGUMENT;
    return guarded(VST3_RESULT_FALSE, [&] {
        const PixelSize size = editor_physical_size(geometry_of(view_of(p)));
        // The rectangle uses signed 32-bit edges, so larger sides are capped. A logical 800 by 600
        // at scale 2 is reported as 0, 0, 1600, 1200.
        constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
        *rect = {0, 0, static_cast<std::int32_t>(std::min(size.width, kMax)),
                 static_cast<std::int32_t>(std::min(size.height, kMax))};
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API on_size(void* p, Vst3ViewRect* rect) noexcept {
    if (rect == nullptr) return VST3_INVALID_ARGUMENT;
    return guarded(VST3_RESULT_FALSE, [&] {
        EditorView& view = view_of(p);
        const std::uint32_t width = rect_side(rect->left, rect->right);
        const std::uint32_t height = rect_side(rect->top, rect->bottom);
        if (auto g = view.geometry.hold()) {
            // The host speaks in physical pixels while the geometry keeps logical ones: a width of
            // 1600 at scale 2 is stored as 800. The clamp also rules out a division by zero.
            const double scale = clamp_editor_scale((*g)->scale);
            (*g)->width = saturated_side(width / scale);
            (*g)->height = saturated_side(height / scale);
        }
        // The editor gets the physical size. The geometry lock is already released, so waiting on
        // a full channel does not block readers of the geometry.
        send_view_event(*view.shared, view_event::Resize{width, height});
        drain(view);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API on_focus(void* p, vst3_tbool state) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        EditorView& view = view_of(p);
        send_view_event(*view.shared, view_event::Focus{state != 0});
        drain(view);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API set_frame(void* p, void* frame_pointer) noexcept {
    return guarded(VST3_RESULT_FALSE, [&] {
        EditorView& view = view_of(p);
        // The old timer was registered through the old frame's run loop, so it is dropped before
        // the frame changes.
        editor_timer_unregister(*view.shared);
        auto* frame = static_cast<Vst3IPlugFrame*>(frame_pointer);
        // The slot owns one reference, taken before the pointer is stored. If the slot cannot be
        // held, the same reference is given back below.
        if (frame != nullptr) frame->vtbl->add_ref(frame);
        Vst3IPlugFrame* previous = nullptr;
        if (auto slot = view.shared->frame.hold()) {
            previous = std::exchange(**slot, frame);
        } else {
            release_frame(frame);
            return VST3_RESULT_FALSE;
        }
        release_frame(previous);
        // An open surface editor needs its notification timer again, now from the new frame's run
        // loop; a child window runs without one.
        if (editor_is_open(*view.shared)) editor_frame_timer(view, !geometry_of(view).frame_surface);
        drain(view);
        return VST3_RESULT_OK;
    });
}

vst3_tresult VST3_API can_resize(void*) noexcept { return VST3_RESULT_TRUE; }

vst3_tresult VST3_API check_size_constraint(void* p, Vst3ViewRect* rect) noexcept {
    if (rect == nullptr) return VST3_INVALID_ARGUMENT;
    return guarded(VST3_RESULT_FALSE, [&] {
        const double scale = clamp_editor_scale(geometry_of(view_of(p)).scale);
        // The minimum is logical, so it is scaled to physical pixels. Only right and bottom move:
        // left 100, right 400 and a minimum width of 600 give right 700. A rectangle that is
        // already large enough stays as it was.
        const auto min_width = static_cast<std::int64_t>(kEditorMinWidth * scale);
        const auto min_height = static_cast<std::int64_t>(kEditorMinHeight * scale);
        if (std::int64_t{rect->right} - rect->left < min_width) rect->right = saturated_add(rect->left, min_width);
        if (std::int64_t{rect->bottom} - rect->top < min_height) rect->bottom = saturated_add(rect->top, min_height);
        return VST3_RESULT_OK;
    });
}

// The host calls these by position, so the order is fixed by IPlugView. not_handled_key fills two
// neighbouring entries, for key down and key up.
constexpr Vst3IPlugViewVtbl kViewTable{view_query,
                                       view_add_ref,
                                       view_release,
                                       is_platform_type_supported,
                                       attached,
                                       removed,
                                       not_handled_wheel,
                                       not_handled_key,
                                       not_handled_key,
                                       get_size,
                                       on_size,
                                       on_focus,
                                       set_frame,
                                       can_resize,
                                       check_size_constraint};

// ---- IPlugViewContentScaleSupport ----
vst3_tresult VST3_API scale_query(void* p, const vst3_tuid iid, void** out) noexcept {
    return query_view(view_of_scale_table(p), iid, out);
}
std::uint32_t VST3_API scale_add_ref(void* p) noexcept { return counted_add_ref(view_of_scale_table(p).refs); }
std::uint32_t VST3_API scale_release(void* p) noexcept { return release_view(view_of_scale_table(p)); }

vst3_tresult VST3_API set_content_scale_factor(void* p, float factor) noexcept {
    // Out-of-range factors are refused rather than clamped, and the range equals that of
    // clamp_editor_scale, so an accepted factor is used unchanged.
    if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return VST3_INVALID_ARGUMENT;
    return guarded(VST3_RESULT_FALSE, [&] {
        EditorView& view = view_of_scale_table(p);
        float previous = 1.0f;
        if (auto g = view.geometry.hold()) {
            previous = clamp_editor_scale((*g)->scale);
            (*g)->scale = factor;
        }
        send_view_event(*view.shared, view_event::Scale{factor});
        // Repeating the current factor must not trigger another host resize. The logical size
        // stays put, so going from 1 to 1.5 turns a logical width of 800 into a request for 1200.
        if (std::fabs(previous - factor) > kScaleStep) editor_apply_content_scale(view);
        drain(view);
        return VST3_RESULT_OK;
    });
}

constexpr Vst3IPlugViewContentScaleSupportVtbl kScaleTable{scale_query, scale_add_ref, scale_release,
                                                           set_content_scale_factor};

// The version must match exactly, while a larger size is accepted. The four callbacks are
// required, so a descriptor lacking one is turned down before a thread starts.
bool descriptor_usable(const FrameSurfaceDescriptor& d) {
    return d.version == VST3_FRAME_SURFACE_VERSION && d.size >= VST3_FRAME_SURFACE_DESCRIPTOR_SIZE &&
           d.submit_frame != nullptr && d.poll_input != nullptr && d.wait_input != nullptr && d.set_cursor != nullptr;
}

std::unique_ptr<EditorRuntime> new_runtime(EditorView& view, bool swap_red_blue, PixelSize size, float scale) {
    if (view.constructor == nullptr) return nullptr;
    // The app receives the host by reference; the runtime built below also takes the shared
    // pointer, which keeps that host alive as long as the runtime.
    std::unique_ptr<EditorApp> app = view.constructor(*view.host, editor_host_table());
    if (!app) return nullptr;
    return std::make_unique<EditorRuntime>(view.host, std::move(app), swap_red_blue, size, scale);
}

}  // namespace

// A last resort for a view that was not closed earlier; after a normal close the slots are empty
// and this does nothing.
ViewShared::~ViewShared() { close_editor(); }

void ViewShared::close_editor() noexcept {
    // The editor closes before the frame is released, since dropping its timer still calls into
    // the host's run loop.
    close_view_editor(*this);
    release_stored_frame(*this);
}

// Takes the same arguments that new_runtime passes to a view's constructor, so it can serve as the
// EditorAppConstructor.
std::unique_ptr<EditorApp> editor_state_new(EditorHost& host, const EditorHostTable& table) {
    return std::make_unique<EditorState>(host, table, platform::new_zenity_dialog_runner(), build_shell_model);
}

Vst3IPlugView* create_editor_view(const ComponentObject& component, EditorAppConstructor constructor) {
    if (constructor == nullptr || component.link->closed.load()) return nullptr;
    auto host = std::make_shared<EditorHost>();
    host->controls = component.controls;
    host->link = component.link;
    auto shared = std::make_shared<ViewShared>();
    // The link is given the shared part and not the view, so it holds no pointer to an object that
    // the host deletes through release.
    register_linked_view(*component.link, shared);
    auto* view = new EditorView;
    view->view_table = &kViewTable;
    view->scale_table = &kScaleTable;
    view->host = std::move(host);
    view->shared = std::move(shared);
    view->constructor = constructor;
    // The raw pointer belongs to the caller, who gives it up through release; release_view deletes
    // the view at the last reference.
    return view->iface();
}

EditorView& editor_view_from(Vst3IPlugView* view) noexcept { return view_of(view); }

vst3_tresult platform_type_supported(const char* type) noexcept {
    if (type == nullptr) return VST3_INVALID_ARGUMENT;
    return same_type(type, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID) || same_type(type, VST3_PLATFORM_TYPE_FRAME_SURFACE)
               ? VST3_RESULT_TRUE
               : VST3_RESULT_FALSE;
}

// Starts the editor for the parent's type outside the slot's lock, then installs it under the
// lock. Both a null parent and an unsupported type count as invalid arguments. A closed link or an
// editor already open gives false, so a second attach needs removed first.
vst3_tresult view_attach(EditorView& view, void* parent, const char* type) {
    if (parent == nullptr || platform_type_supported(type) != VST3_RESULT_TRUE) return VST3_INVALID_ARGUMENT;
    if (view.host->link->closed.load() || editor_is_open(*view.shared)) return VST3_RESULT_FALSE;
    // Raised before the app is built, and not lowered again if a later step refuses the attach.
    view.host->attach_counter.fetch_add(1);
    const bool surface = same_type(type, VST3_PLATFORM_TYPE_FRAME_SURFACE);
    ViewGeometry geometry = geometry_of(view);
    const PixelSize size = editor_physical_size(geometry);
    const float scale = clamp_editor_scale(geometry.scale);
    EditorHandle handle;
    if (surface) {
        // The version and size come first; the rest is read only when the size covers it.
        FrameSurfaceDescriptor descriptor{};
        std::memcpy(&descriptor, parent, offsetof(FrameSurfaceDescriptor, context));
        // This check keeps the second copy from reading past a descriptor shorter than the known
        // layout.
        if (descriptor.size < sizeof descriptor) return VST3_INVALID_ARGUMENT;
        std::memcpy(&descriptor, parent, sizeof descriptor);
        if (!descriptor_usable(descriptor)) return VST3_INVALID_ARGUMENT;
        // The mode is set before the editor starts, so the app meets the right host flags from its
        // constructor on. set_frame later reads the same geometry flag to decide about the timer.
        if (auto g = view.geometry.hold()) (*g)->frame_surface = true;
        view.host->deliver_directly.store(false);
        view.host->application_surface.store(true, std::memory_order_release);
        handle = start_embedded_editor(view, descriptor, size, scale);
    } else {
        if (auto g = view.geometry.hold()) (*g)->frame_surface = false;
        view.host->deliver_directly.store(true);
        view.host->application_surface.store(false, std::memory_order_release);
        Vst3IPlugFrame* frame = editor_host_frame(*view.shared);
        // A child window needs the host's run loop, which is reached through the frame, so in this
        // mode set_frame has to come before attached.
        if (frame == nullptr) return VST3_RESULT_FALSE;
        void* run_loop = nullptr;
        const vst3_tresult found = frame->vtbl->query_interface(frame, vst3::kIidIRunLoop.data(), &run_loop);
        // The run loop came with its own reference from the query, so the frame can be let go
        // before the result is checked.
        release_frame(frame);
        if (found != VST3_RESULT_OK || run_loop == nullptr) return VST3_RESULT_FALSE;
        auto* loop = static_cast<Vst3IRunLoop*>(run_loop);
        // The loop's reference has to be returned whether or not the start throws; the exception
        // then travels on to the guard in attached.
        try {
            handle = start_hwnd_editor(view, reinterpret_cast<std::uintptr_t>(parent), loop, size, scale);
        } catch (...) {
            loop->vtbl->release(loop);
            throw;
        }
        loop->vtbl->release(loop);
    }
    // Shared exit for failures after the start: it restores the geometry flag and closes whatever
    // handle exists, which may be empty.
    auto refuse = [&] {
        if (auto g = view.geometry.hold()) (*g)->frame_surface = false;
        editor_close(handle);
        return VST3_RESULT_FALSE;
    };
    if (std::holds_alternative<std::monostate>(handle)) return refuse();
    {
        auto slot = view.shared->editor.hold();
        // Checked again under the lock, because the link may have closed or another attach may
        // have filled the slot while the editor was starting.
        if (!slot || !std::holds_alternative<std::monostate>(**slot) || view.host->link->closed.load()) {
            // Unlocks before refuse closes the new editor, since that close can wait for a running
            // frame.
            slot.reset();
            return refuse();
        }
        **slot = std::move(handle);
    }
    // Comes last, once the editor is installed: a surface gets a notification timer, a child
    // window has any earlier one removed.
    editor_frame_timer(view, !surface);
    return VST3_RESULT_OK;
}

EditorHandle start_hwnd_editor(EditorView& view, std::uint64_t parent, Vst3IRunLoop* run_loop, PixelSize size,
                               float scale) {
    // Child windows ask the renderer for swapped red and blue, while surface editors do not. An
    // empty handle reports failure to view_attach.
    std::unique_ptr<EditorRuntime> runtime = new_runtime(view, true, size, scale);
    if (!runtime) return {};
    std::shared_ptr<ChildEditorRuntime> editor = open_child_editor(parent, run_loop, std::move(runtime));
    if (!editor) return {};
    return editor;
}

// Hands the runtime over to a surface thread, so after this call the view reaches it through the
// returned handle. A missing runtime or a thread that did not start gives an empty handle.
EditorHandle start_embedded_editor(EditorView& view, const FrameSurfaceDescriptor& descriptor, PixelSize size,
                                   float scale) {
    std::unique_ptr<EditorRuntime> runtime = new_runtime(view, false, size, scale);
    if (!runtime) return {};
    std::optional<SurfaceEditor> editor =
        start_surface_thread(descriptor, std::move(runtime), editor_host_table().attach_counter(*view.host));
    if (!editor) return {};
    return std::move(*editor);
}

// Exactly one kind of editor can be in the handle, and an empty handle ignores the event. Callers
// hold the editor slot's lock, so the handle cannot be taken away meanwhile.
void editor_view_event(EditorHandle& handle, const ViewEvent& event) {
    if (auto* child = std::get_if<std::shared_ptr<ChildEditorRuntime>>(&handle)) apply_child_event(**child, event);
    if (auto* surface = std::get_if<SurfaceEditor>(&handle)) {
        // The stop flag is raised before the send, so a close is signalled even when there is no
        // channel.
        if (std::holds_alternative<view_event::Close>(event)) surface->stop->store(true);
        if (surface->channel) (void)surface->channel->send(event);
    }
}

void editor_close(EditorHandle& handle) noexcept {
    if (auto* child = std::get_if<std::shared_ptr<ChildEditorRuntime>>(&handle)) close_child_editor(**child);
    if (auto* surface = std::get_if<SurfaceEditor>(&handle)) close_surface_editor(*surface);
    // Emptying the handle makes a repeated close harmless.
    handle = EditorHandle{};
}

PixelSize editor_logical_size(EditorView& view) {
    const ViewGeometry g = geometry_of(view);
    return {g.width, g.height};
}

PixelSize editor_physical_size(const ViewGeometry& geometry) noexcept {
    // Logical size times the clamped scale: 800 by 600 at 1.25 gives 1000 by 750. saturated_side
    // rounds and keeps each side at 1 or more.
    const double scale = clamp_editor_scale(geometry.scale);
    return {saturated_side(geometry.width * scale), saturated_side(geometry.height * scale)};
}

void editor_apply_content_scale(EditorView& view) {
    // The frame comes with its own reference and no slot stays locked, so the host may call
    // on_size from within resize_view without meeting a lock held here.
    Vst3IPlugFrame* frame = editor_host_frame(*view.shared);
    if (frame == nullptr) return;
    const PixelSize size = editor_physical_size(geometry_of(view));
    constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
    Vst3ViewRect rect{0, 0, static_cast<std::int32_t>(std::min(size.width, kMax)),
                      static_cast<std::int32_t>(std::min(size.height, kMax))};
    (void)frame->vtbl->resize_view(frame, view.iface(), &rect);
    release_frame(frame);
}

// Installs, replaces or removes the timer that drains notifications for a surface editor. Without
// a frame or a run loop there is no new timer, yet an earlier one is still removed.
void editor_frame_timer(EditorView& view, bool child_window) {
    if (child_window) {
        editor_timer_unregister(*view.shared);
        return;
    }
    std::optional<TimerRegistration> registration;
    if (Vst3IPlugFrame* frame = editor_host_frame(*view.shared)) {
        void* run_loop = nullptr;
        if (frame->vtbl->query_interface(frame, vst3::kIidIRunLoop.data(), &run_loop) == VST3_RESULT_OK &&
            run_loop != nullptr) {
            auto* loop = static_cast<Vst3IRunLoop*>(run_loop);
            // The initial count of 1 belongs to the registration and is given back by
            // drop_registration, or just below if the host refuses the timer.
            auto* timer = new ViewTimer{&kTimerTable, {1}, view.host->link};
            if (loop->vtbl->register_timer(loop, reinterpret_cast<Vst3ITimerHandler*>(timer),
                                           kNotificationTimerMilliseconds) == VST3_RESULT_OK) {
                // The run loop reference from the query moves into the registration together with
                // the timer; the refusal branch releases both instead.
                registration = TimerRegistration{loop, timer};
            } else {
                timer_release(timer);
                loop->vtbl->release(loop);
            }
        }
        release_frame(frame);
    }
    std::optional<TimerRegistration> earlier;
    if (auto slot = view.shared->timer.hold()) {
        // The new registration goes in under the lock and the old one is dropped after it, so
        // unregister_timer does not run with the slot locked. If the slot cannot be held, the new
        // timer is taken down so that it does not outlive its owner.
        earlier = std::exchange(**slot, registration);
    } else if (registration) {
        drop_registration(*registration);
    }
    if (earlier) drop_registration(*earlier);
}

bool editor_is_open(ViewShared& shared) noexcept {
    if (auto slot = shared.editor.hold()) return !std::holds_alternative<std::monostate>(**slot);
    // A slot that cannot be held counts as no open editor.
    return false;
}

void editor_timer_unregister(ViewShared& shared) noexcept {
    std::optional<TimerRegistration> taken;
    // Taking the value out means that a second or concurrent call finds nothing, so one
    // registration is not dropped twice.
    if (auto slot = shared.timer.hold()) taken = std::exchange(**slot, std::nullopt);
    if (taken) drop_registration(*taken);
}

Vst3IPlugFrame* editor_host_frame(ViewShared& shared) noexcept {
    if (auto slot = shared.frame.hold()) {
        Vst3IPlugFrame* frame = **slot;
        // The reference is added while the slot is locked; otherwise set_frame on another thread
        // could release the frame between the read and the add. The caller has to pass the result
        // to release_frame.
        if (frame != nullptr) frame->vtbl->add_ref(frame);
        return frame;
    }
    return nullptr;
}

}  // namespace sorvint
