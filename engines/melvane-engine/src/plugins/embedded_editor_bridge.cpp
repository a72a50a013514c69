/*
 * Passes the engine's embedded editor calls on to vst3host, dereferencing the handle on the way,
 * so callers must hand in a handle that is not null.
 */
#include "engine/plugins/embedded_editor_bridge.hpp"

#include "vst3host/editor/embedded_editor.hpp"

namespace engine {

void send_embedded_input(const EmbeddedEditorHandle& editor, const FrameSurfaceInputEvent& event) {
    vst3host::send_embedded_input(*editor, event);
}

void resize_embedded_editor(const EmbeddedEditorHandle& editor, std::uint32_t width, std::uint32_t height,
                            float scale) {
    vst3host::resize_embedded_editor(*editor, width, height, scale);
}

std::optional<vst3host::SurfaceFrame> take_embedded_frame(const EmbeddedEditorHandle& editor,
                                                          std::uint64_t& last_serial) {
    // The serial goes on by non-const reference, so the caller has to keep the same variable from
    // one call to the next.
    return vst3host::take_embedded_frame(*editor, last_serial);
}

vst3host::LogicalSize preferred_editor_size(const EmbeddedEditorHandle& editor) {
    return vst3host::preferred_editor_size(*editor);
}

std::uint32_t embedded_cursor_state(const EmbeddedEditorHandle& editor) {
    return vst3host::embedded_cursor_state(*editor);
}

bool is_embedded_editor_attached(const EmbeddedEditorHandle& editor) {
    // Unlike is_insert_editor_open, which tests the handle first, this does not accept a null one.
    return vst3host::is_embedded_editor_attached(*editor);
}

void focus_embedded_editor(const EmbeddedEditorHandle& editor, bool focused) {
    vst3host::focus_embedded_editor(*editor, focused);
}

}  // namespace engine
