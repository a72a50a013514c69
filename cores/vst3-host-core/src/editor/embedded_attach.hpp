#pragma once
// Attaching a view already created (the second half of attach_embedded_editor).

#include "vst3host/editor/embedded_editor.hpp"

namespace vst3host::detail {

// Steps 2 onwards of attach_embedded_editor for `view`; `processor` is kept
// by the attachment and may be null.
[[nodiscard]] std::expected<std::shared_ptr<EmbeddedEditorAttachment>, Vst3HostError> attach_embedded_view(
    EditorView view, SharedHostedProcessor processor, float content_scale, RedrawWaker redraw_waker);

}  // namespace vst3host::detail
