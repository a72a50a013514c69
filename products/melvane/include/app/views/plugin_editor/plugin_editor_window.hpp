#pragma once
// The window that shows a plug-in editor inside the main window: a kit hosted
// window titled from the plug-in's display text.
//
// [UI thread, inside a pass]

#include <string>
#include <string_view>

#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/hosted/open_hosted_window.hpp"
#include "kavri/kit_context.hpp"

namespace app {

// The badge icon of plug-in editor windows.
inline constexpr kavri::IconId kPluginEditorIcon = 102;

// `text` split at its first " · ": the part before is the title, the part
// after the subtitle; without the separator all of it is the title.
struct EditorWindowTitle {
    std::string title;
    std::string subtitle;
    friend bool operator==(const EditorWindowTitle&, const EditorWindowTitle&) = default;
};
EditorWindowTitle split_editor_window_title(std::string_view text);

// Shows `editor` in a hosted window for this pass: `title` split as above,
// icon 102, and the rest of `flags` (id, bypass state, language, mode,
// close on Escape) as the caller gives them. Its result: closed, bypass
// toggled; nothing once the editor is gone.
kavri::HostedWindowResult open_plugin_editor_window(kavri::KitContext& context, kavri::OpenHostedWindowState& state,
                                                    std::string_view title, kavri::HostedWindowOptions flags,
                                                    kavri::HostedEditorHandle& editor);

}  // namespace app
