#pragma once
// One floating kit window inside the main window that carries a hosted
// plug-in editor: its geometry, shadow, entrance, title bar, body and frame.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <string>

#include "kavri/hosted/hosted_chrome.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/hosted/hosted_window.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/shapes.hpp"
#include "kavri/ui_language.hpp"

namespace kavri {

// Kept by the caller per hosted window while it is open.
struct OpenHostedWindowState {
    HostedWindowState hosted;      // settings last sent, texture, entrance
    bool reset_pending = false;    // the next pass gives the window its default size
    HostedTitleBarResult title_bar;  // the title bar's flags of the last pass
    Rect last_rect;                // where the window was drawn last
};

struct HostedWindowOptions {
    std::string title;
    std::string subtitle;
    IconId icon = 128;
    std::uint8_t bypass = kBypassNone;
    UiLanguage language = UiLanguage::Unset;  // Unset: the active language
    std::uint8_t mode = 3;                    // forwarded to the editor; 3: unset
    bool close_on_escape = false;
    // The window's identity: the toolkit keeps its position and size under it.
    KitId id = KitId::of("kavri-hosted-window");
};

struct HostedWindowResult {
    bool closed = false;
    bool bypass_toggled = false;
    friend bool operator==(HostedWindowResult, HostedWindowResult) = default;
};

// The toolkit's name of the window with `id`.
std::string hosted_window_name(KitId id);

// Shows the window for this pass; nothing, and no result, once the editor is
// gone. Closed by its close button or, when the options ask for it, by
// Escape without modifiers (the press is consumed).
HostedWindowResult open_hosted_window(KitContext& context, OpenHostedWindowState& state,
                                      const HostedWindowOptions& options, HostedEditorHandle& editor);

}  // namespace kavri
