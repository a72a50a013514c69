#pragma once
// The plug-in's view: the IPlugView and IPlugViewContentScaleSupport tables
// over one record, its attachment to a host window ("X11EmbedWindowID") or to
// a host's frame surface ("QuelorFrameSurface"), its size rules and the
// run-loop timer that delivers queued host notifications on the host's thread.
//
// [host-thread] every view entry; each is noexcept and guarded.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "sorvint/plugin/state/breakable_lock.hpp"
#include "sorvint/plugin/state/editor_app.hpp"
#include "sorvint/plugin/state/editor_host.hpp"
#include "sorvint/shell/editor/child_editor.hpp"
#include "sorvint/shell/editor/embedded/surface_editor.hpp"
#include "sorvint/shell/editor/view_event.hpp"
#include "vst3/view.h"

namespace sorvint {

struct ComponentObject;

inline constexpr std::uint32_t kEditorWidth = 1180;  // logical points
inline constexpr std::uint32_t kEditorHeight = 760;
inline constexpr std::uint32_t kEditorMinWidth = 940;
inline constexpr std::uint32_t kEditorMinHeight = 620;
inline constexpr std::uint64_t kNotificationTimerMilliseconds = 16;

// The running editor of a view: none, a child window or a frame surface.
using EditorHandle = std::variant<std::monostate, std::shared_ptr<ChildEditorRuntime>, SurfaceEditor>;

// The plug-in's ITimerHandler: each tick delivers the link's queued notifications.
struct ViewTimer {
    const Vst3ITimerHandlerVtbl* table;
    std::atomic<std::uint64_t> refs{1};
    std::shared_ptr<NotificationLink> link;
};

struct TimerRegistration {
    Vst3IRunLoop* run_loop = nullptr;  // counted
    ViewTimer* timer = nullptr;        // counted
};

// What the component's link reaches of a view: the host frame, the running
// editor and the timer registration, each under its own lock.
class ViewShared final : public LinkedView {
public:
    ~ViewShared() override;
    void close_editor() noexcept override;

    BreakableLock<Vst3IPlugFrame*> frame{nullptr};  // counted
    BreakableLock<EditorHandle> editor;
    BreakableLock<std::optional<TimerRegistration>> timer;
};

struct ViewGeometry {
    std::uint32_t width = kEditorWidth;  // logical points
    std::uint32_t height = kEditorHeight;
    float scale = 1.0f;
    bool frame_surface = false;
};

struct EditorView {
    const Vst3IPlugViewVtbl* view_table = nullptr;
    const Vst3IPlugViewContentScaleSupportVtbl* scale_table = nullptr;
    std::atomic<std::uint64_t> refs{1};
    std::shared_ptr<EditorHost> host;
    std::shared_ptr<ViewShared> shared;
    EditorAppConstructor constructor = nullptr;
    BreakableLock<ViewGeometry> geometry{ViewGeometry{}};

    Vst3IPlugView* iface() { return reinterpret_cast<Vst3IPlugView*>(&view_table); }
};

// A new view (count 1) over the component's controls and link, whose attach
// builds its editor with `constructor`; null while the link is closed or
// without a constructor.
Vst3IPlugView* create_editor_view(const ComponentObject& component, EditorAppConstructor constructor);

// The editor the module registers: the editor state with the zenity dialogs,
// drawn by the shell's views.
std::unique_ptr<EditorApp> editor_state_new(EditorHost& host, const EditorHostTable& table);

// The view behind either of its interface pointers.
EditorView& editor_view_from(Vst3IPlugView* view) noexcept;

// kResultTrue for exactly "X11EmbedWindowID" and "QuelorFrameSurface",
// kResultFalse for any other text, kInvalidArgument for null.
vst3_tresult platform_type_supported(const char* type) noexcept;

// The body of attached.
vst3_tresult view_attach(EditorView& view, void* parent, const char* type);

// The editor of one attach, or none when it could not start.
EditorHandle start_hwnd_editor(EditorView& view, std::uint64_t parent, Vst3IRunLoop* run_loop, PixelSize size,
                               float scale);
EditorHandle start_embedded_editor(EditorView& view, const FrameSurfaceDescriptor& descriptor, PixelSize size,
                                   float scale);

// Hands `event` to the running editor (waits for room on a full channel).
void editor_view_event(EditorHandle& handle, const ViewEvent& event);
// Closes the editor and leaves the handle none.
void editor_close(EditorHandle& handle) noexcept;

// The stored logical size.
PixelSize editor_logical_size(EditorView& view);
// Logical size times the scale (clamped, non-finite as 1), each side rounded, at least 1.
PixelSize editor_physical_size(const ViewGeometry& geometry) noexcept;
// Asks the host frame to resize the view to its physical size.
void editor_apply_content_scale(EditorView& view);
// Sets up (frame-surface mode) or removes (child-window mode) the run-loop timer.
void editor_frame_timer(EditorView& view, bool child_window);

bool editor_is_open(ViewShared& shared) noexcept;
void editor_timer_unregister(ViewShared& shared) noexcept;
// A counted reference to the stored frame (the caller releases it); null without one.
Vst3IPlugFrame* editor_host_frame(ViewShared& shared) noexcept;

}  // namespace sorvint
