/*
 * Embeds a plug-in's editor by giving its view a frame surface instead of a native window.
 * Attaching negotiates scale and size, hands the view a frame and a surface descriptor, and fills
 * an attachment that owns them all. After that the host sends input, resizes and focus changes in
 * and takes finished frames out, both through the shared FrameSurfaceState. The atomic attached
 * flag gates most of these calls, and closing clears it first, so the teardown runs only once
 * whether it comes from the destructor, the processor's hook or a direct call.
 */
#include "vst3host/editor/embedded_editor.hpp"

#include <algorithm>
#include <cmath>

#include "editor/embedded_attach.hpp"
#include "vst3host/editor/run_loop_service.hpp"

namespace vst3host {

namespace {

constexpr std::uint32_t kMinPhysicalWidth = 320;
constexpr std::uint32_t kMinPhysicalHeight = 220;
constexpr std::uint32_t kMaxPhysicalWidth = 3840;
constexpr std::uint32_t kMaxPhysicalHeight = 2160;

// Pixels are first held between raise_to and cut_at, then the logical result between lowest and
// highest.
struct SideLimits {
    std::uint32_t raise_to, cut_at, lowest, highest;
};
constexpr SideLimits kReportedWidth{360, 3840, 360, 1400};
constexpr SideLimits kReportedHeight{240, 2160, 260, 960};

// A side the view reported in pixels as a logical side at `scale`.
std::uint32_t logical_side(std::uint32_t pixels, float scale, const SideLimits& limits) {
    const std::uint32_t bounded = std::clamp(pixels, limits.raise_to, limits.cut_at);
    // For a width of 1000 pixels at scale 2 this gives 500. A width of 5000 is first cut to 3840,
    // gives 1920 and ends at the limit of 1400. The scale must be above zero.
    const auto logical = static_cast<std::uint32_t>(std::lround(bounded / static_cast<double>(scale)));
    return std::clamp(logical, limits.lowest, limits.highest);
}

// A logical side at `scale` in pixels, halves rounded away from zero.
std::uint32_t physical_side(std::uint32_t logical, std::uint32_t lowest, std::uint32_t highest, float scale) {
    // The minimum is applied before scaling and again after it: a width of 100 at scale 2 counts
    // as 320 and gives 640 pixels, while 2000 gives 4000 and is cut to 3840.
    const double scaled = std::max(logical, lowest) * static_cast<double>(scale);
    return static_cast<std::uint32_t>(std::clamp<double>(std::round(scaled), lowest, highest));
}

// Sizes the plug-in asks for are taken as logical and not divided by the scale, unlike the size it
// reports while being attached.
LogicalSize requested_size(std::uint32_t width, std::uint32_t height) {
    return {std::clamp<std::uint32_t>(width, 360, 1600), std::clamp<std::uint32_t>(height, 260, 1080)};
}

}  // namespace

EmbeddedEditorAttachment::~EmbeddedEditorAttachment() { close_embedded_editor(*this); }

namespace detail {

std::expected<std::shared_ptr<EmbeddedEditorAttachment>, Vst3HostError> attach_embedded_view(
    EditorView editor_view, SharedHostedProcessor processor, float content_scale, RedrawWaker redraw_waker) {
    Vst3IPlugView* view = editor_view.view.get();
    if (!view_supports(view, VST3_PLATFORM_TYPE_FRAME_SURFACE)) {
        return std::unexpected(
            Vst3HostError::editor_unavailable("plugin does not support in-app QuelorFrameSurface embedding"));
    }
    const float scale = clamp_scale(content_scale, kMinEmbeddedScale, kMaxEmbeddedScale);
    // Set before the size is asked for, so that the view can report a size that already fits this
    // scale.
    set_view_content_scale(view, scale);
    auto state = std::make_shared<FrameSurfaceState>(std::move(redraw_waker));

    Vst3ViewRect reported{0, 0, static_cast<std::int32_t>(kDefaultPreferredWidth),
                          static_cast<std::int32_t>(kDefaultPreferredHeight)};
    // If the view cannot give its size, the state keeps the preferred size it was created with.
    if (view->vtbl->get_size(view, &reported) == VST3_RESULT_OK) {
        state->set_preferred_size({logical_side(view_extent(reported.left, reported.right), scale, kReportedWidth),
                                   logical_side(view_extent(reported.top, reported.bottom), scale, kReportedHeight)});
    }

    // The callback holds its own reference to the state, so a resize request stays valid however
    // long the frame lives.
    HostRef<HostPlugFrame> frame = new_plug_frame([state](std::uint32_t width, std::uint32_t height) {
        state->set_preferred_size(requested_size(width, height));
    });
    if (!frame) return std::unexpected(Vst3HostError::abi_call_failed("HostPlugFrame::new", VST3_OUT_OF_MEMORY));
    // The frame is set before attached is called, because a view may ask for a resize while it is
    // being attached.
    view->vtbl->set_frame(view, frame->plug_frame());

    auto attachment = std::make_shared<EmbeddedEditorAttachment>();
    // The descriptor points into the state, and the attachment keeps both, so the pointers given
    // to the plug-in stay valid for as long as the attachment lives.
    attachment->descriptor = std::make_unique<FrameSurfaceDescriptor>(frame_surface_descriptor(*state));
    const vst3_tresult attached = view->vtbl->attached(view, attachment->descriptor.get(),
                                                       VST3_PLATFORM_TYPE_FRAME_SURFACE);
    if (attached != VST3_RESULT_OK) {
        // Undoes only what was done so far: the frame is closed and taken from the view, but
        // removed is not called, since attaching did not succeed.
        close_plug_frame(*frame);
        view->vtbl->set_frame(view, nullptr);
        return std::unexpected(Vst3HostError::abi_call_failed("IPlugView::attached(embedded)", attached));
    }
    attachment->view = std::move(editor_view);
    attachment->frame = std::move(frame);
    attachment->state = std::move(state);
    attachment->processor = std::move(processor);
    // Set only after view, frame and state are in place, because the other calls use them without
    // a further check once they see the flag.
    attachment->attached.store(true);
    if (attachment->processor) {
        // The hook holds a weak reference. The attachment owns the processor, whose plugin stores
        // this hook, so a strong one would form a cycle and keep both alive.
        set_editor_close_hook(attachment->processor, [weak = std::weak_ptr(attachment)] {
            if (const auto editor = weak.lock()) close_embedded_editor(*editor);
        });
    }
    return attachment;
}

}  // namespace detail

std::expected<std::shared_ptr<EmbeddedEditorAttachment>, Vst3HostError> attach_embedded_editor(
    const SharedHostedProcessor& processor, float content_scale, RedrawWaker redraw_waker) {
    // The processor's lock is released when this returns, before set_editor_close_hook takes it
    // again further on.
    auto view = create_locked_editor_view(processor, "plugin does not provide an editor view");
    if (!view) return std::unexpected(view.error());
    return detail::attach_embedded_view(std::move(*view), processor, content_scale, std::move(redraw_waker));
}

void send_embedded_input(EmbeddedEditorAttachment& editor, const FrameSurfaceInputEvent& event) {
    if (editor.attached.load()) editor.state->push_input(event);
}

void send_embedded_raise(EmbeddedEditorAttachment& editor) {
    send_embedded_input(editor, FrameSurfaceInputEvent{VST3_SURFACE_RAISE, 0, 0, 0, 0.0f, 0.0f});
}

void resize_embedded_editor(EmbeddedEditorAttachment& editor, std::uint32_t width, std::uint32_t height,
                            float scale) {
    if (!editor.attached.load()) return;
    const float clamped = clamp_scale(scale, kMinEmbeddedScale, kMaxEmbeddedScale);
    const std::uint32_t pixel_width = physical_side(width, kMinPhysicalWidth, kMaxPhysicalWidth, clamped);
    const std::uint32_t pixel_height = physical_side(height, kMinPhysicalHeight, kMaxPhysicalHeight, clamped);
    if (editor.view) {
        Vst3IPlugView* view = editor.view->view.get();
        set_view_content_scale(view, clamped);
        Vst3ViewRect rect{0, 0, static_cast<std::int32_t>(pixel_width), static_cast<std::int32_t>(pixel_height)};
        view->vtbl->on_size(view, &rect);
    }
    // Wakes a plug-in thread blocked in wait_input, so that it can draw at the new size without
    // waiting for an event.
    editor.state->wake_input();
}

std::optional<SurfaceFrame> take_embedded_frame(EmbeddedEditorAttachment& editor, std::uint64_t& last_serial) {
    // A frame the plug-in drew as it was being closed is not shown.
    if (!editor.state || !editor.attached.load()) return std::nullopt;
    // The plug-in's run loop is served first, so a frame drawn by one of its handlers can be
    // picked up in this same call.
    if (editor.frame) serve_run_loop(*editor.frame, {}, std::chrono::milliseconds(0));
    try {
        return editor.state->take_frame(last_serial);
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // no room for the copy: this frame is skipped
    }
}

LogicalSize preferred_editor_size(EmbeddedEditorAttachment& editor) {
    if (!editor.state) return {kDefaultPreferredWidth, kDefaultPreferredHeight};
    return editor.state->preferred_size();
}

std::uint32_t embedded_cursor_state(const EmbeddedEditorAttachment& editor) {
    const std::uint32_t value = editor.state ? editor.state->cursor() : 0;
    // Values outside 1 to 6 come back as 0, so callers need not handle arbitrary numbers from the
    // plug-in.
    return value >= 1 && value <= 6 ? value : 0;
}

void focus_embedded_editor(EmbeddedEditorAttachment& editor, bool focused) {
    if (!editor.attached.load() || !editor.view) return;
    Vst3IPlugView* view = editor.view->view.get();
    view->vtbl->on_focus(view, focused ? 1 : 0);
    editor.state->wake_input();
}

// Looks at the view and not at the flag; close_embedded_editor empties the view before it calls
// removed.
bool is_embedded_editor_attached(const EmbeddedEditorAttachment& editor) { return editor.view.has_value(); }

void close_embedded_editor(EmbeddedEditorAttachment& editor) {
    // The exchange lets exactly one caller go on. A second or nested close, for example from the
    // destructor after the hook has run, returns here.
    if (!editor.attached.exchange(false)) return;
    // Comes before removed, so a plug-in thread blocked in wait_input returns at once and cannot
    // hold up the removal.
    editor.state->close_input();
    close_plug_frame(*editor.frame);
    // Moved into a local, so the view is released only at the end, after removed and after its
    // frame pointer has been cleared. The state stays in the attachment, as the descriptor still
    // points to it.
    std::optional<EditorView> taken = std::exchange(editor.view, std::nullopt);
    if (taken) {
        Vst3IPlugView* view = taken->view.get();
        view->vtbl->removed(view);
        view->vtbl->set_frame(view, nullptr);
    }
}

}  // namespace vst3host
