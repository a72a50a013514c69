/*
 * Opens a plug-in's editor, trying an embedded one first and falling back to a native window
 * titled with the class and track names.
 */
#include "vst3host/editor/open_editor.hpp"

#include <string>

namespace vst3host {

namespace {

std::string native_window_title(const SharedHostedProcessor& processor, std::string_view track_name) {
    std::string class_name;
    if (processor) class_name = processor->lock()->class_record.name;
    return class_name + " \u00B7 " + std::string(track_name) + " - Melvane";
}

}  // namespace

std::expected<OpenedEditor, Vst3HostError> open_editor(const SharedHostedProcessor& processor,
                                                       std::string_view track_name, float content_scale,
                                                       RedrawWaker redraw_waker) {
    const float scale = clamp_scale(content_scale, kMinEmbeddedScale, kMaxEmbeddedScale);
    // A failed embedded attempt is not reported; the caller sees an error only when the native
    // window fails too, and then it is that one.
    if (auto embedded = attach_embedded_editor(processor, scale, std::move(redraw_waker))) {
        return OpenedEditor(std::move(*embedded));
    }
    auto native = open_native_editor(NativeEditorRequest{processor, native_window_title(processor, track_name), scale});
    if (!native) return std::unexpected(native.error());
    return OpenedEditor(std::move(*native));
}

}  // namespace vst3host
