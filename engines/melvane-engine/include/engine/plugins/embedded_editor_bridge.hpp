#pragma once
// What the application's hosted window does with an embedded editor, each
// through the handle that opening the editor returned. After the editor is
// closed a kept handle stays valid and every call gets the "not attached"
// answer. [UI-thread]

#include <cstdint>
#include <optional>

#include "engine/plugins/track_fx_host.hpp"
#include "vst3/frame_surface.h"
#include "vst3host/editor/frame_surface.hpp"

namespace engine {

// Queues one input event (see vst3host::send_embedded_input).
void send_embedded_input(const EmbeddedEditorHandle& editor, const FrameSurfaceInputEvent& event);

// Logical size and content scale (see vst3host::resize_embedded_editor).
void resize_embedded_editor(const EmbeddedEditorHandle& editor, std::uint32_t width, std::uint32_t height, float scale);

// Runs the editor's due timers, then the newest frame when its serial differs
// from `last_serial`, which then becomes its serial.
std::optional<vst3host::SurfaceFrame> take_embedded_frame(const EmbeddedEditorHandle& editor,
                                                          std::uint64_t& last_serial);

// The logical size the plug-in prefers (980 x 620 until it says).
vst3host::LogicalSize preferred_editor_size(const EmbeddedEditorHandle& editor);

// The cursor asked for, 1..6, else 0.
std::uint32_t embedded_cursor_state(const EmbeddedEditorHandle& editor);

// Whether the view is still attached.
bool is_embedded_editor_attached(const EmbeddedEditorHandle& editor);

// Focus in or out.
void focus_embedded_editor(const EmbeddedEditorHandle& editor, bool focused);

}  // namespace engine
