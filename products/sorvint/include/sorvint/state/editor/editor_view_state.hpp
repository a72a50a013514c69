#pragma once
// The editor's UI state: what the views keep between frames and what the
// executed actions set (open panels and dialogs, drawers, the selected
// module, the save dialog's name and the pending confirmation).
// [editor-thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/status_line.hpp"

namespace sorvint {

// A module card's drawer.
enum class DrawerState : std::uint8_t { Closed = 0, Open = 1, FollowEnabled = 2 };

// Confirming saves the live rack over the user voice `name` (the stem of its
// file). An import that would replace a voice holds its rack here instead:
// confirming saves that rack, with the import's status and current voice.
struct ReplaceVoice {
    std::string name;
    std::optional<rack::RackState> imported_rack;
};
// Confirming deletes the user voice `name`.
struct DeleteVoice {
    std::string name;
};
// Confirming replaces the live rack with the default chain.
struct ResetRack {};
// Nothing pending, or the question a confirmation dialog shows.
using PendingConfirm = std::variant<std::monostate, ReplaceVoice, DeleteVoice, ResetRack>;

namespace detail {
constexpr std::array<DrawerState, rack::kModuleCount> drawers_following_enabled() {
    std::array<DrawerState, rack::kModuleCount> drawers{};
    drawers.fill(DrawerState::FollowEnabled);
    return drawers;
}
}  // namespace detail

inline constexpr float kDefaultLeftPaneWidth = 232.0f;   // points
inline constexpr float kDefaultRightPaneWidth = 236.0f;  // points

struct EditorViewState {
    std::string voice_name_input;  // the save dialog's name field
    std::optional<StatusLine> save_error;  // why the save dialog's last save failed; cleared by an edit or reopening
    std::string voice_search;      // the voices browser's search text
    std::uint8_t voice_category = 6;  // the voices browser's category: 0..5, or 6 for all
    bool text_focus = false;          // raised by a text field of the views holding the keyboard focus
    PendingConfirm pending_confirm;
    // The host's latency in samples as read this frame; none before the first.
    std::optional<std::uint32_t> latency_samples;
    std::optional<std::uint32_t> sample_rate;  // the processing rate of this frame's snapshot
    float left_pane_width = kDefaultLeftPaneWidth;    // a non-finite width stands for the default
    float right_pane_width = kDefaultRightPaneWidth;
    EditorPanel open_panel = EditorPanel::None;
    bool save_dialog_open = false;
    bool save_dialog_requested = false;  // raised with save_dialog_open; the save dialog's own use
    bool about_open = false;
    bool audio_alert_dismissed = false;  // the audio alert's "Dismiss" was pressed
    bool modules_view = false;  // the side panel shows the modules rail, else the voices browser
    std::array<DrawerState, rack::kModuleCount> drawer_state = detail::drawers_following_enabled();
    std::optional<rack::ModuleKind> selected_module;  // none: no module selected
    std::optional<rack::ModuleKind> scroll_to_module;
};

}  // namespace sorvint
