#pragma once
// The hosted window of a plug-in editor that draws into an off-screen frame
// surface: its texts, geometry and entrance, and the editor area that keeps
// the editor's size, scale, language and appearance in step, uploads its
// frames as a texture and forwards the area's input.
//
// [UI thread, inside a pass] unless a function says otherwise.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/hosted/editor_bridge.hpp"
#include "kavri/hosted/hosted_editor_handle.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/ui_language.hpp"
#include "kavri/window_hooks.hpp"

namespace kavri {

// The hosted window's six texts in one language. [any-thread] static.
struct HostedChromeTexts {
    std::string_view connecting;
    std::string_view active;
    std::string_view bypassed;
    std::string_view toggle_bypass;
    std::string_view reset_size;
    std::string_view close;
};
inline constexpr std::size_t kHostedChromeTextCount = 6;

// The texts of `language`; English for Unset or any value past 9.
const HostedChromeTexts& hosted_chrome_texts(UiLanguage language);
// The texts as [key, text] rows ("hosted.connecting", ...), for the
// structural check of every text set.
std::array<CatalogEntry, kHostedChromeTextCount> hosted_chrome_text_rows(const HostedChromeTexts& texts);

// The entrance of one opening.
struct HostedEnter {
    bool started = false;
    double start_time = 0.0;  // seconds of the frame clock
};

// Kept by the caller per hosted editor while its window is open.
struct HostedWindowState {
    std::optional<TextureId> texture;  // none until the first frame
    EditorSize logical_size;           // last sent; 0 × 0 before the first resize
    float scale = 0.0f;                // last sent
    std::optional<bool> dark;          // last sent; none: not yet
    std::optional<UiLanguage> language;
    std::optional<std::uint8_t> mode;
    HostedEnter enter;
    EditorBridgeState bridge;
};

struct HostedChromeOptions {
    std::string title;
    EditorSize minimum_size{320, 220};
    CornerRadius corner_radius;
    std::uint8_t status = 100;  // the plug-in's state as the chrome shows it
    UiLanguage language = UiLanguage::Unset;
    std::uint8_t mode = 3;      // display mode; 3: unset
    std::uint8_t icon = 128;    // the placeholder's badge icon (a cable plug)
};

HostedChromeOptions new_hosted_chrome_options();
// The options with `title`; a title that is empty or only white space keeps the earlier one.
HostedChromeOptions hosted_with_title(HostedChromeOptions options, std::string_view title);

// Points of the screen. [any-thread]
struct HostedWindowGeometry {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float min_width = 0.0f;
    float min_height = 0.0f;
    float max_width = 0.0f;
    float max_height = 0.0f;
    friend bool operator==(const HostedWindowGeometry&, const HostedWindowGeometry&) = default;
};

// Where a hosted window opens on `screen` for an editor preferring `editor`:
// centred, the title bar's 38 points added to the editor's height, within
// 80 % of the width and 78 % of the height. [any-thread]
HostedWindowGeometry hosted_window_geometry(const Rect& screen, EditorSize editor);

// The entrance progress 0..1: 1 - (1 - t)³ over 0.16 s from the first call,
// repaints asked while it runs; 1 at once under reduced motion.
float hosted_enter_progress(HostedEnter& enter, KitContext& context, const ThemePalette& palette);

// Sends the appearance, language and mode records whose value differs from
// the one last sent. `language` Unset means the active language, `mode` 3
// means 0. Returns the language in force.
UiLanguage sync_hosted_editor_settings(HostedWindowState& state, KitContext& context, UiLanguage language,
                                       std::uint8_t mode, HostedEditorHandle& editor);

// Frames wider or higher than this are refused.
inline constexpr std::uint32_t kMaxHostedFrameSide = 8192;

// Takes the editor's newest frame and shows it in the window's texture
// ("kavri-hosted-" + title under `window`): the first one creates it, later
// ones replace its image. A missing, empty, oversized or short frame is
// skipped and the last texture stays.
void upload_hosted_frame(HostedWindowState& state, KitContext& context, KitId window, std::string_view title,
                         HostedEditorHandle& editor);

// The editor area at the cursor, filling the available space (at least the
// minimum size): settings sync, frame upload, resize requests, the frame (or
// the placeholder with the connecting text until the first one) and the input bridge.
EditorAreaResponse show_hosted_editor(HostedWindowState& state, KitContext& context, HostedEditorHandle& editor,
                                      const HostedChromeOptions& options);

// What the hosted window shows of its plug-in.
struct HostedWindowContent {
    std::string_view title;
    std::uint8_t status = 100;
    UiLanguage language = UiLanguage::Unset;
    std::uint8_t mode = 3;
    std::uint8_t icon = 128;
    // Drawn above the editor area inside the fade, when given: the title bar.
    std::function<void()> title_bar;
};

// The hosted window's content for one pass, inside the caller's window:
// faded in with the entrance, no item spacing, the title bar, then the
// editor area with rounded bottom corners. Draws nothing once the editor is gone.
void show_hosted_window_content(HostedWindowState& state, KitContext& context, HostedEditorHandle& editor,
                                const HostedWindowContent& content);

}  // namespace kavri
