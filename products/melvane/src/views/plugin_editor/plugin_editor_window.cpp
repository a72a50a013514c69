/*
 * Splits a plugin editor's one-line title into title and subtitle, then opens the hosted window
 * with both and the plugin editor icon.
 */
#include "app/views/plugin_editor/plugin_editor_window.hpp"

#include <utility>

namespace app {

namespace {
constexpr std::string_view kTitleSeparator = " \u00b7 ";
}  // namespace

// Cuts at the first separator only: "A · B · C" gives "A" and "B · C". Without a separator the
// whole text becomes the title and the subtitle is empty.
EditorWindowTitle split_editor_window_title(std::string_view text) {
    const std::size_t at = text.find(kTitleSeparator);
    if (at == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + kTitleSeparator.size()))};
}

kavri::HostedWindowResult open_plugin_editor_window(kavri::KitContext& context, kavri::OpenHostedWindowState& state,
                                                    std::string_view title, kavri::HostedWindowOptions flags,
                                                    kavri::HostedEditorHandle& editor) {
    EditorWindowTitle split = split_editor_window_title(title);
    flags.title = std::move(split.title);
    flags.subtitle = std::move(split.subtitle);
    flags.icon = kPluginEditorIcon;
    return kavri::open_hosted_window(context, state, flags, editor);
}

}  // namespace app
