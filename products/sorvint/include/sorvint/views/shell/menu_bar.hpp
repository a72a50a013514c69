#pragma once
// The editor's menu bar: Voice, Edit, View and Help. Titles and rows are
// the product catalogue's texts in the active language. Each menu is a list
// of rows worked out for this pass, drawn with the kit's row functions
// inside the menu's open popup. A chosen row queues its action (push_editor_action, so an
// action already queued this frame is not queued again) or, for "Voices"
// and "Modules", writes the view's modules flag.
//
// [UI thread, inside a pass; the show_menu_* inside an open kit menu]

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_item.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// What the menus read each frame, built by the shell from its view state.
struct MenuBarState {
    std::optional<std::string> voice_name;  // the current voice; none without one
    bool can_delete_voice = false;          // the current voice may be deleted
    bool settings_open = false;
    bool modules_view = false;  // the side panel shows the modules, else the voices browser
};

// A row of label and icon that queues `action` when chosen.
struct MenuActionRow {
    std::string_view label;
    kavri::IconId icon = kavri::kNoIcon;
    EditorAction action;
};
// Choosing the row writes `modules_view` into the view's modules flag.
struct WritesModulesView {
    bool modules_view = false;
};
// A row with more than label and icon; when chosen it does `effect`, or
// nothing without one.
struct MenuItemRow {
    kavri::MenuItem item;
    std::optional<std::variant<EditorAction, WritesModulesView>> effect;
};
struct MenuSeparator {};
using PluginMenuLine = std::variant<MenuActionRow, MenuItemRow, MenuSeparator>;

// "Voice", "Edit", "View", "Help" in `catalog`'s language; the shell lays
// the bar out from their widths.
std::array<std::string_view, 4> plugin_menu_titles(const kavri::TextCatalog& catalog);

// Each menu's rows for this pass, top to bottom.
std::vector<PluginMenuLine> voice_menu_rows(const MenuBarState& state, const kavri::TextCatalog& catalog);
std::vector<PluginMenuLine> edit_menu_rows(const kavri::TextCatalog& catalog);
std::vector<PluginMenuLine> view_menu_rows(const MenuBarState& state, const kavri::TextCatalog& catalog);
std::vector<PluginMenuLine> help_menu_rows(const kavri::TextCatalog& catalog);

// The menus' bodies, labelled in the active language at each call.
void show_menu_voice(kavri::KitContext& context, const MenuBarState& state, EditorActionList& actions);
void show_menu_edit(kavri::KitContext& context, EditorActionList& actions);
// `modules_view` is the view state's flag that "Voices" and "Modules" write.
void show_menu_view(kavri::KitContext& context, const MenuBarState& state, bool& modules_view,
                    EditorActionList& actions);
void show_menu_help(kavri::KitContext& context, EditorActionList& actions);

// The bar with its four headings in order, each keeping one id in every
// language ("Voice###voice").
void show_plugin_menu_bar(kavri::KitContext& context, const MenuBarState& state, bool& modules_view,
                          EditorActionList& actions);

}  // namespace sorvint
