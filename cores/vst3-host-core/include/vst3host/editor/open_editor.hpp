#pragma once
// Opening a hosted plug-in's editor: embedded in melvane's window through
// the frame surface when the plug-in supports it, else in a native window.

#include <expected>
#include <memory>
#include <string_view>
#include <variant>

#include "vst3host/editor/embedded_editor.hpp"
#include "vst3host/editor/native_editor.hpp"

namespace vst3host {

using OpenedEditor = std::variant<std::shared_ptr<EmbeddedEditorAttachment>, NativeEditorHandle>;

// [UI-thread, without the processor's lock] Clamps `content_scale` to
// 0.75..3 (NaN 0.75) and tries the embedded editor first; when it does not
// attach, opens a native window titled "<class name> · <track_name> -
// Melvane". Errors: the native attempt's, when both fail.
[[nodiscard]] std::expected<OpenedEditor, Vst3HostError> open_editor(const SharedHostedProcessor& processor,
                                                                     std::string_view track_name, float content_scale,
                                                                     RedrawWaker redraw_waker);

}  // namespace vst3host
