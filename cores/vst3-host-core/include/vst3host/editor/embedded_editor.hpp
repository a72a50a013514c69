#pragma once
// A plug-in editor embedded in melvane's own window through the private
// frame surface: attaching the view, and the operations the hosting window
// drives it with. Every operation runs on the UI thread; the plug-in's
// editor thread talks to the surface only through its callbacks.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "vst3/frame_surface.h"
#include "vst3host/com/plug_frame.hpp"
#include "vst3host/editor/editor_view.hpp"
#include "vst3host/editor/frame_surface.hpp"

namespace vst3host {

inline constexpr float kMinEmbeddedScale = 0.75f;
inline constexpr float kMaxEmbeddedScale = 3.0f;

// The host's record of an attached embedded editor. The descriptor and the
// state outlive the close, so that callbacks racing with it find valid
// memory; dropping the record closes the editor first.
struct EmbeddedEditorAttachment {
    std::optional<EditorView> view;  // taken out by the close
    HostRef<HostPlugFrame> frame;
    std::unique_ptr<FrameSurfaceDescriptor> descriptor;
    std::shared_ptr<FrameSurfaceState> state;
    SharedHostedProcessor processor;
    std::atomic<bool> attached{false};

    EmbeddedEditorAttachment() = default;
    EmbeddedEditorAttachment(const EmbeddedEditorAttachment&) = delete;
    EmbeddedEditorAttachment& operator=(const EmbeddedEditorAttachment&) = delete;
    ~EmbeddedEditorAttachment();
};

// [UI-thread, without the processor's lock] Creates the processor's view
// under its lock and attaches it to a new frame surface at `content_scale`
// (clamped to 0.75..3), with
// `redraw_waker` called after each frame and each change of the preferred
// size. The processor's shutdown closes the editor first.
// Errors: kind 49 "plugin does not provide an editor view" or "plugin does
// not support in-app QuelorFrameSurface embedding"; kind 7
// "IPlugView::attached(embedded)" with the plug-in's result; kind 47 for a
// poisoned processor. A failure leaves nothing attached.
[[nodiscard]] std::expected<std::shared_ptr<EmbeddedEditorAttachment>, Vst3HostError> attach_embedded_editor(
    const SharedHostedProcessor& processor, float content_scale, RedrawWaker redraw_waker);

// [UI-thread] Queues one input event for the plug-in (only while attached):
// consecutive pointer moves coalesce; a full queue (256) gives up pointer
// moves, wheel steps and pointer-left first, never presses, releases, keys
// or text; settings events replace their own kind.
void send_embedded_input(EmbeddedEditorAttachment& editor, const FrameSurfaceInputEvent& event);

// [UI-thread] Queues a raise request (kind 11).
void send_embedded_raise(EmbeddedEditorAttachment& editor);

// [UI-thread] Only while attached: the logical size (raised to 320 x 220)
// times `scale` (clamped to 0.75..3), rounded and clamped to 320..3840 x
// 220..2160, goes to the view as its content scale and onSize; wakes the
// plug-in.
void resize_embedded_editor(EmbeddedEditorAttachment& editor, std::uint32_t width, std::uint32_t height, float scale);

// [UI-thread] Called every frame of the hosting window; only while attached
// (none once closed): runs the editor's due run-loop timers and readable
// descriptors on the calling thread, then answers the newest frame when its
// serial differs from `last_serial`, which then becomes its serial.
std::optional<SurfaceFrame> take_embedded_frame(EmbeddedEditorAttachment& editor, std::uint64_t& last_serial);

// [UI-thread] The logical size the plug-in prefers (980 x 620 until it says).
LogicalSize preferred_editor_size(EmbeddedEditorAttachment& editor);

// [UI-thread] The cursor the plug-in asked for when 1..6, else 0.
std::uint32_t embedded_cursor_state(const EmbeddedEditorAttachment& editor);

// [UI-thread] Only while attached: onFocus(focused), then wakes the plug-in.
void focus_embedded_editor(EmbeddedEditorAttachment& editor, bool focused);

// [UI-thread] Whether the attachment still holds its view.
bool is_embedded_editor_attached(const EmbeddedEditorAttachment& editor);

// [UI-thread] Ends the attachment once: wakes and closes the input slot,
// closes the frame, then removed() and setFrame(null) on the view, which is
// released. Later operations do nothing.
void close_embedded_editor(EmbeddedEditorAttachment& editor);

}  // namespace vst3host
