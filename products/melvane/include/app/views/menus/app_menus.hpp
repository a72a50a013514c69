#pragma once
// The main window's menus: File, Edit, Tune, Playback, View (with the
// Appearance and Language submenus) and Help. Each menu is a list of rows
// worked out for this pass from the view snapshot and the view record, then
// drawn with the kit's row functions inside the menu's open popup. A chosen
// row queues its action or edits the view record; a row whose action has a
// window shortcut shows it at its right.
//
// [UI thread, inside an open kit menu]

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/buttons.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

// What choosing a row does: queue an action, set a dialog's open flag, or
// invert a view option.
struct SetsFlag {
    bool ViewState::*flag = nullptr;
};
struct TogglesFlag {
    bool ViewState::*flag = nullptr;
};
using MenuRowEffect = std::variant<AppAction, SetsFlag, TogglesFlag>;

struct MenuRow {
    std::string_view key;  // the label's catalogue key
    kavri::IconId icon = kavri::kNoIcon;
    bool enabled = true;
    MenuRowEffect effect;
    std::optional<kavri::Shortcut> shortcut = std::nullopt;  // the window's key for the same action
};
// The rule between two groups of rows.
struct MenuSeparator {};
using MenuLine = std::variant<MenuRow, MenuSeparator>;

// The rows of each menu for this pass, top to bottom. "Ready" is the ready
// status; the Edit rows count the selected notes.
std::vector<MenuLine> file_menu_rows(const ViewContext& view);
std::vector<MenuLine> edit_menu_rows(const ViewContext& view, const ViewState& state);
std::vector<MenuLine> tune_menu_rows(const ViewContext& view);
std::vector<MenuLine> playback_menu_rows(const ViewContext& view);
// The four view-option rows above the two submenus.
std::vector<MenuLine> view_menu_rows();
// Keyboard Shortcuts, the rule and About; the updater's entry goes after the first row.
std::vector<MenuLine> help_menu_rows();

// The menus' bodies, drawn inside their open popups; labels in the view
// record's language.
void show_file_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
void show_edit_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
void show_tune_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
void show_playback_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);
// The option rows, then the Appearance and Language submenu buttons.
void show_view_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions);
// "System", "Light", "Dark" over the appearance; choosing one stores it and queues SetAppearance.
void show_appearance_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions);
// The ten languages in their own names over the UI language; choosing one
// stores it and queues SetLanguage.
void show_language_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions);
// Keyboard Shortcuts, the updater's entry (when the application has an
// updater), About.
void show_help_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions);

// The bar of the six menus, each heading titled in the view record's language.
void show_main_menu_bar(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions);

}  // namespace app::views
