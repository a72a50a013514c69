/*
 * Adapts an engine editor handle to the interface that the window toolkit draws and feeds with
 * input. The wrapper forwards its calls to the engine bridge and keeps the frame serial between
 * them. The waker made here passes redraw wishes on to a repaint relay.
 */
#include "app/state/plugin_glue/hosted_editor.hpp"

#include <utility>

#include "app/state/app_state.hpp"
#include "engine/plugins/embedded_editor_bridge.hpp"

namespace app {

namespace {

class EmbeddedEditorWindow final : public kavri::HostedEditorHandle {
public:
    explicit EmbeddedEditorWindow(engine::EmbeddedEditorHandle editor) : editor_(std::move(editor)) {}

    bool alive() const override { return engine::is_embedded_editor_attached(editor_); }
    kavri::EditorSize preferred_size() const override {
        const vst3host::LogicalSize size = engine::preferred_editor_size(editor_);
        return {size.width, size.height};
    }
    std::optional<kavri::EditorFrame> take_frame() override {
        // The serial lives in this wrapper, so a wrapper made anew for the same editor starts
        // again from 0.
        auto frame = engine::take_embedded_frame(editor_, serial_);
        if (!frame) return std::nullopt;
        return kavri::EditorFrame{frame->width, frame->height, std::move(frame->pixels)};
    }
    void resize(kavri::EditorSize size, float scale) override {
        engine::resize_embedded_editor(editor_, size.width, size.height, scale);
    }
    void send_input(const kavri::EditorInputEvent& r) override {
        // The event is filled by position, with the modifiers between `a` and `b`.
        engine::send_embedded_input(editor_, FrameSurfaceInputEvent{r.type, r.a, r.modifiers, r.b, r.x, r.y});
    }
    void set_keyboard_focus(bool focused) override { engine::focus_embedded_editor(editor_, focused); }
    std::uint32_t requested_cursor() const override { return engine::embedded_cursor_state(editor_); }

private:
    engine::EmbeddedEditorHandle editor_;
    std::uint64_t serial_ = 0;
};

}  // namespace

std::unique_ptr<kavri::HostedEditorHandle> hosted_editor_window(engine::EmbeddedEditorHandle editor) {
    if (!editor) return nullptr;
    return std::make_unique<EmbeddedEditorWindow>(std::move(editor));
}

vst3host::RedrawWaker embedded_redraw_waker(std::shared_ptr<RepaintRelay> relay) {
    // The closure shares ownership of the relay, which therefore lives at least as long as the
    // waker. With a null relay a wake does nothing.
    return [relay = std::move(relay)] {
        if (relay) relay->request();
    };
}

}  // namespace app
