/*
 * Builds the four plugin menus as lists of row data and draws them through one shared loop. The
 * row builders turn the menu state and a text catalog into lines without drawing anything;
 * show_rows then draws the lines and carries out the effect of a chosen one. Requests go into the
 * caller's action queue, while the choice of side panel is written straight to a flag. The menu
 * state is a snapshot, so ticks show what held when it was taken.
 */
#include "sorvint/views/shell/menu_bar.hpp"

#include <imgui.h>

#include <string>
#include <utility>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/input_event.hpp"
#include "kavri/menu/menu.hpp"
#include "kavri/menu/menu_rows.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/shell/closures.hpp"

namespace sorvint {

namespace {

// The headings' ids, the same in every language.
constexpr std::array<std::string_view, 4> kTitleIds = {"###voice", "###edit", "###view", "###help"};

// The editor's queue as a container for the kit's action rows.
struct EditorActionSink {
    using value_type = EditorAction;
    // Borrowed, so the sink must not outlive the queue; show_rows makes a new one for each call.
    EditorActionList& list;
    // Both row types end up here, so push_editor_action sees each action whichever way its row was
    // drawn.
    void push_back(EditorAction action) { push_editor_action(list, std::move(action)); }
};

// The effect is left empty for the caller to fill in; a row that keeps it empty is drawn but does
// nothing when chosen.
MenuItemRow item_row(std::string_view label, kavri::IconId icon) {
    MenuItemRow row{kavri::new_text_label(label), std::nullopt};
    row.item.icon = icon;
    return row;
}

// modules_view may be null, and is for the menus that have no panel rows; a panel effect is then
// ignored.
void show_rows(kavri::KitContext& context, const std::vector<PluginMenuLine>& lines, bool* modules_view,
               EditorActionList& actions) {
    EditorActionSink sink{actions};
    for (const PluginMenuLine& line : lines) {
        if (const auto* row = std::get_if<MenuActionRow>(&line)) {
            kavri::add_menu_action_item(context, row->label, row->icon, true, row->action, sink);
        } else if (const auto* row = std::get_if<MenuItemRow>(&line)) {
            // The row is drawn by this call, so it has to come before the test of the effect; the
            // other way round, rows without an effect would not appear.
            if (!kavri::show_menu_row_chosen(context, row->item) || !row->effect) continue;
            // An effect is either a request for the queue or a new value for the panel flag, so
            // whatever is not an EditorAction is read as WritesModulesView.
            if (const auto* action = std::get_if<EditorAction>(&*row->effect)) {
                sink.push_back(*action);
            } else if (modules_view != nullptr) {
                *modules_view = std::get<WritesModulesView>(*row->effect).modules_view;
            }
        } else {
            ImGui::Separator();
        }
    }
}

}  // namespace

// The order must match kTitleIds, as the menu bar pairs the two by index. The title bar measures
// the same titles to reserve their width.
std::array<std::string_view, 4> plugin_menu_titles(const kavri::TextCatalog& catalog) {
    return {kavri::translate_text(catalog, "Voice"), kavri::translate_text(catalog, "Edit"),
            kavri::translate_text(catalog, "View"), kavri::translate_text(catalog, "Help")};
}

std::vector<PluginMenuLine> voice_menu_rows(const MenuBarState& state, const kavri::TextCatalog& catalog) {
    MenuItemRow remove = item_row(kavri::translate_text(catalog, "Delete this voice"), 81);
    remove.item.destructive = true;
    // Needs both a name and a deletable voice. A voice that is not the user's still gets its
    // effect below, but the row stays disabled.
    remove.item.enabled = state.voice_name.has_value() && state.can_delete_voice;
    if (state.voice_name) remove.effect = EditorAction{action::AskDeleteVoice{*state.voice_name}};
    return {
        MenuActionRow{kavri::translate_text(catalog, "Save voice…"), 65, action::OpenSaveDialog{}},
        MenuActionRow{kavri::translate_text(catalog, "Import preset…"), 63, action::ImportVoice{}},
        MenuActionRow{kavri::translate_text(catalog, "Export preset…"), 64, action::ExportVoice{}},
        std::move(remove),
        MenuSeparator{},
        MenuActionRow{kavri::translate_text(catalog, "Open preset folder"), 51, action::OpenPresetFolder{}},
    };
}

std::vector<PluginMenuLine> edit_menu_rows(const kavri::TextCatalog& catalog) {
    return {
        MenuActionRow{kavri::translate_text(catalog, "Toggle A/B Compare"), 93, action::ToggleAbSlot{}},
        MenuActionRow{kavri::translate_text(catalog, "Copy Active to Other Slot"), 79, action::CopyActiveSlot{}},
        MenuSeparator{},
        MenuActionRow{kavri::translate_text(catalog, "Reset Vocal Chain"), 77, action::ResetChain{}},
    };
}

// Both panel rows read the same flag, so exactly one is ticked. Their effects set a fixed value
// and do not toggle, so choosing the ticked row changes nothing.
std::vector<PluginMenuLine> view_menu_rows(const MenuBarState& state, const kavri::TextCatalog& catalog) {
    MenuItemRow voices = item_row(kavri::translate_text(catalog, "Voices"), 73);
    voices.item.checked = !state.modules_view;
    voices.effect = WritesModulesView{false};
    MenuItemRow modules = item_row(kavri::translate_text(catalog, "Modules"), 100);
    modules.item.checked = state.modules_view;
    modules.effect = WritesModulesView{true};
    MenuItemRow settings = item_row(kavri::translate_text(catalog, "Settings…"), 195);
    // The shell reads the key itself in settings_shortcut_pressed, which takes Ctrl as well, so a
    // new shortcut has to be entered in both places.
    settings.item.shortcut = kavri::Shortcut{kavri::Modifiers::Command, kavri::Key::Comma};
    settings.item.checked = state.settings_open;
    // The same toggle as the shortcut: with any panel open, the row asks for None.
    settings.effect = EditorAction{action::ShowPanel{state.settings_open ? EditorPanel::None : EditorPanel::Settings}};
    return {std::move(voices), std::move(modules), std::move(settings)};
}

std::vector<PluginMenuLine> help_menu_rows(const kavri::TextCatalog& catalog) {
    return {MenuActionRow{kavri::translate_text(catalog, "About Sorvint"), 132, action::SetAboutOpen{true}}};
}

void show_menu_voice(kavri::KitContext& context, const MenuBarState& state, EditorActionList& actions) {
    show_rows(context, voice_menu_rows(state, text_catalog_for(kavri::read_active_language(context))), nullptr,
              actions);
}

void show_menu_edit(kavri::KitContext& context, EditorActionList& actions) {
    show_rows(context, edit_menu_rows(text_catalog_for(kavri::read_active_language(context))), nullptr, actions);
}

void show_menu_view(kavri::KitContext& context, const MenuBarState& state, bool& modules_view,
                    EditorActionList& actions) {
    show_rows(context, view_menu_rows(state, text_catalog_for(kavri::read_active_language(context))), &modules_view,
              actions);
}

void show_menu_help(kavri::KitContext& context, EditorActionList& actions) {
    show_rows(context, help_menu_rows(text_catalog_for(kavri::read_active_language(context))), nullptr, actions);
}

// The headings are made anew on each draw, so a change of language shows at once.
void show_plugin_menu_bar(kavri::KitContext& context, const MenuBarState& state, bool& modules_view,
                          EditorActionList& actions) {
    const std::array<std::string_view, 4> titles =
        plugin_menu_titles(text_catalog_for(kavri::read_active_language(context)));
    // ImGui takes the id from the part starting at ###, so "Voice###voice" keeps its identity when
    // the visible word is translated and an open menu is not lost.
    const auto heading = [&](std::size_t menu) { return std::string(titles[menu]) + std::string(kTitleIds[menu]); };
    kavri::show_menu_bar([&] {
        kavri::show_menu_button(heading(0), [&] { show_menu_voice(context, state, actions); });
        kavri::show_menu_button(heading(1), [&] { show_menu_edit(context, actions); });
        kavri::show_menu_button(heading(2), [&] {
            // The width is read when the callback runs, not when the bar is set up.
            menu_bar_view_entry(context, ImGui::GetContentRegionAvail().x, state, modules_view, actions);
        });
        kavri::show_menu_button(heading(3), [&] { show_menu_help(context, actions); });
    });
}

}  // namespace sorvint
