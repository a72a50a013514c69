/*
 * Builds the application's menus in two steps. The row functions describe a menu as plain data,
 * with labels and enabled flags worked out from the current view, and show_rows draws that data.
 * Choosing a row either queues an action in the caller's list, sets a flag in the view state or
 * toggles one; queued actions are not run here. Appearance and language are drawn without row
 * data, because their entries are compared with the current choice. The menu bar ties the menus
 * together and opens each through a callback.
 */
#include "app/views/menus/app_menus.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include "app/i18n/app_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/menu/menu.hpp"
#include "kavri/menu/menu_rows.hpp"
#include "update/ui/update_menu_entry.hpp"

namespace app::views {

namespace {

// Gates rows that work on the project. Settings, quit, view and help rows do without it and stay
// usable in other states.
bool ready(const ViewContext& view) { return view.status == AppStatus::Ready; }

using kavri::Key;
using kavri::Modifiers;

// The keys the window's shortcuts give the rows' actions.
constexpr kavri::Shortcut key(Key k, Modifiers modifiers = Modifiers::None) { return {modifiers, k}; }
constexpr kavri::Shortcut command(Key k) { return {Modifiers::Ctrl, k}; }


struct AppearanceChoice {
    std::string_view key;
    std::uint8_t value;
};
// The values follow the order of the saved appearance words in the preferences: system 0, light 1,
// dark 2. They are matched against the view state and carried by the queued action, so the order
// must stay the same in both places.
constexpr std::array<AppearanceChoice, 3> kAppearances = {{{"theme.system", 0}, {"theme.light", 1}, {"theme.dark", 2}}};

constexpr kavri::IconId kAppearanceIcon = 98;
constexpr kavri::IconId kLanguageIcon = 195;
// The language menu casts the indexes 0 to 9 to UiLanguage. A language added to the enum after
// these appears there only once this count is raised.
constexpr std::size_t kLanguageCount = 10;

// A translated label whose id is the key's alone ("###"), the same in every language.
std::string heading_label(const kavri::TextCatalog& catalog, std::string_view key) {
    // Dear ImGui takes the id from "###" onwards, so "File###menu.file" and "Datei###menu.file"
    // are the same menu, and an open one stays open when the language changes.
    return std::string(kavri::translate_text(catalog, key)) + "###" + std::string(key);
}

// Draws the lines in their given order; the type held in a row's effect decides how the row is
// drawn and what choosing it does. The catalog is fetched once per call for the language in force.
void show_rows(kavri::KitContext& context, const std::vector<MenuLine>& lines, ViewState& state,
               AppActionList& actions) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    for (const MenuLine& line : lines) {
        const auto* row = std::get_if<MenuRow>(&line);
        // A line that holds no MenuRow is a separator.
        if (row == nullptr) {
            ImGui::Separator();
            continue;
        }
        const std::string label = heading_label(catalog, row->key);
        if (const auto* action = std::get_if<AppAction>(&row->effect)) {
            kavri::MenuItem item = kavri::new_text_label(label);
            item.icon = row->icon;
            item.enabled = row->enabled;
            item.shortcut = row->shortcut;
            // The action is copied into the list, so it does not depend on the row data, which
            // lives only for this draw.
            if (kavri::show_menu_row_chosen(context, item)) actions.push_back(*action);
        } else if (const auto* sets = std::get_if<SetsFlag>(&row->effect)) {
            kavri::MenuItem item = kavri::new_text_label(label);
            item.icon = row->icon;
            item.enabled = row->enabled;
            // The flag is a pointer to a ViewState member, so one effect type serves any such
            // window. The row only ever sets it: choosing it again while the window is open
            // changes nothing.
            if (kavri::show_menu_row_chosen(context, item)) state.*sets->flag = true;
        } else {
            // The remaining effect must be TogglesFlag; std::get throws if a new kind is added to
            // the variant without a branch here. The toggle item is not given the row's enabled
            // flag or shortcut, so setting these on such a row has no effect.
            kavri::add_menu_toggle_item(context, label, row->icon, state.*std::get<TogglesFlag>(row->effect).flag);
        }
    }
}

}  // namespace

std::vector<MenuLine> file_menu_rows(const ViewContext& view) {
    const bool r = ready(view);
    return {
        MenuRow{"file.open_audio", 57, r, action::ChooseFile{FileDialogKind::VocalAudio}},
        MenuRow{"file.open_project", 51, r, action::ChooseFile{FileDialogKind::Project}},
        MenuRow{"file.new_demo", 217, r, action::RunFileCommand{LoadDemo{}}},
        MenuSeparator{},
        MenuRow{"file.save", 65, r, action::Save{}, command(Key::S)},
        MenuRow{"file.save_as", 65, r, action::SaveAs{}},
        MenuSeparator{},
        MenuRow{"file.export_audio", 61, r, SetsFlag{&ViewState::export_open}},
        MenuRow{"file.export_midi", 115, r, action::ExportMidi{}},
        // Enabled while recording, so that the same row stops the take.
        MenuRow{"file.record_mic", 119, r || view.recording, action::ToggleRecording{}, key(Key::R)},
        MenuSeparator{},
        MenuRow{"file.settings", 195, true, SetsFlag{&ViewState::settings_open}},
        MenuSeparator{},
        MenuRow{"file.quit", 76, true, action::RunFileCommand{Quit{}}},
    };
}

std::vector<MenuLine> edit_menu_rows(const ViewContext& view, const ViewState& state) {
    const bool r = ready(view);
    const std::size_t selected = state.note_selection.size();
    // Needs a ready application as well as a selection, so a selection left over in another state
    // does not enable the rows.
    const bool any = r && selected > 0;
    // The rows ask for different selections: one selected note enables split but not glue, two or
    // more enable glue but not split. Paste needs a filled clipboard and also a selection to apply
    // it to, while resetting everything ignores the selection.
    return {
        MenuRow{"action.undo", 77, r && view.can_undo, action::Undo{}, command(Key::Z)},
        MenuRow{"action.redo", 78, r && view.can_redo, action::Redo{}, key(Key::Z, Modifiers::Ctrl | Modifiers::Shift)},
        MenuSeparator{},
        MenuRow{"action.copy_notes", 79, any, action::CopyNoteSettings{}, command(Key::C)},
        MenuRow{"action.paste_notes", 68, any && view.note_clipboard_filled, action::PasteNoteSettings{}, command(Key::V)},
        MenuRow{"action.delete_notes", 81, any, action::DeleteSelected{}, key(Key::Delete)},
        MenuSeparator{},
        MenuRow{"action.snap_selected", 217, any, action::SnapSelected{}},
        MenuRow{"action.split_mid", 83, r && selected == 1, action::SplitSelected{}},
        MenuRow{"action.glue_selected", 71, r && selected >= 2, action::GlueSelected{}},
        MenuRow{"action.reanalyze", 93, any, action::ReanalyzeSelected{}},
        MenuSeparator{},
        MenuRow{"action.reset_selected", 93, any, action::ResetSelected{}, command(Key::Backspace)},
        MenuRow{"action.reset_all", 93, r, action::ResetAll{}},
    };
}

std::vector<MenuLine> tune_menu_rows(const ViewContext& view) {
    const bool r = ready(view);
    std::vector<MenuLine> lines;
    // The index is cast to BuiltinPreset, so the key list and the enum must keep the same order,
    // or a row applies another preset than its label names.
    for (std::size_t i = 0; i < kBuiltinPresetKeys.size(); ++i) {
        lines.emplace_back(MenuRow{kBuiltinPresetKeys[i], 100, r, action::ApplyBuiltinPreset{static_cast<BuiltinPreset>(i)}});
    }
    lines.emplace_back(MenuSeparator{});
    lines.emplace_back(MenuRow{"preset.save_custom", 65, r, action::OpenSavePreset{}});
    lines.emplace_back(MenuRow{"scale.auto_key", 217, r, action::ApplyDetectedKey{}});
    return lines;
}

std::vector<MenuLine> playback_menu_rows(const ViewContext& view) {
    // The playback rows depend on loaded audio and not on the ready state that governs the file,
    // edit and tune menus.
    const bool a = view.audio_loaded;
    // The labels are chosen with the actions, so a row always names what it queues.
    MenuRow play = view.playing ? MenuRow{"transport.pause", 104, a, action::TransportPause{}, key(Key::Space)}
                                : MenuRow{"transport.play", 104, a, action::TransportPlay{}, key(Key::Space)};
    // The monitor row names what choosing it leads to: while the unedited sound is selected, it
    // offers the edited one. Its action is the same toggle in both cases.
    return {
        std::move(play),
        MenuRow{"transport.stop", 106, a, action::TransportStop{}, key(Key::Enter)},
        MenuRow{"transport.loop", 112, a, action::TransportToggleLoop{}, key(Key::L)},
        MenuSeparator{},
        MenuRow{view.unedited_selected ? "transport.edited" : "transport.original", 102, a,
                action::TransportToggleMonitor{}, key(Key::B)},
    };
}

// Takes no view context, because these rows change only how things are displayed and are enabled
// in any state.
std::vector<MenuLine> view_menu_rows() {
    return {
        MenuRow{"view.waveform", 102, true, TogglesFlag{&ViewState::waveform_overview_shown}},
        MenuRow{"view.lane", 100, true, TogglesFlag{&ViewState::lane_panel_shown}},
        MenuRow{"view.references", 46, true, TogglesFlag{&ViewState::references_shown}},
        MenuRow{"view.follow", 104, true, TogglesFlag{&ViewState::follow_playhead}},
    };
}

// The rows are built anew for each draw, so enabled flags and labels follow the view without any
// update step. The other menus made of rows work the same way.
void show_file_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    show_rows(context, file_menu_rows(view), state, actions);
}

void show_edit_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    show_rows(context, edit_menu_rows(view, state), state, actions);
}

void show_tune_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    show_rows(context, tune_menu_rows(view), state, actions);
}

void show_playback_menu(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    show_rows(context, playback_menu_rows(view), state, actions);
}

void show_view_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions) {
    show_rows(context, view_menu_rows(), state, actions);
    ImGui::Separator();
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    // The submenus follow the toggles and are drawn by their own functions, because a choice among
    // several values does not fit the row effects.
    kavri::show_menu_button(heading_label(catalog, "menu.appearance"),
                            [&] { show_appearance_menu(context, state, actions); });
    kavri::show_menu_button(heading_label(catalog, "menu.language"),
                            [&] { show_language_menu(context, state, actions); });
}

void show_appearance_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    for (const AppearanceChoice& choice : kAppearances) {
        // Passes the current appearance next to the row's own value, so that the entry in force
        // can be told from the others, along with the action for a new choice.
        kavri::add_menu_choice_item(context, kavri::translate_text(catalog, choice.key), kAppearanceIcon,
                                    state.appearance, choice.value, action::SetAppearance{choice.value}, actions);
    }
}

void show_language_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions) {
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
        const auto language = static_cast<kavri::UiLanguage>(i);
        // Languages are listed under their own names and not translated, so users can find theirs
        // whatever language is active.
        kavri::add_menu_choice_item(context, kavri::native_language_name(language), kLanguageIcon, state.ui_language,
                                    language, action::SetLanguage{language}, actions);
    }
}

// The order matters to show_help_menu, which splits the list after the first row; a row put in
// front of the shortcuts would move them below the update entry.
std::vector<MenuLine> help_menu_rows() {
    return {
        MenuRow{"help.shortcuts", 205, true, SetsFlag{&ViewState::shortcuts_open}},
        MenuSeparator{},
        MenuRow{"help.about", 132, true, SetsFlag{&ViewState::about_open}},
    };
}

void show_help_menu(kavri::KitContext& context, ViewState& state, AppActionList& actions) {
    const std::vector<MenuLine> lines = help_menu_rows();
    // Drawn on its own to let the update entry follow it. The menu then reads shortcuts, update,
    // separator, about.
    show_rows(context, {lines.front()}, state, actions);
    // Draws nothing when the application runs without an updater.
    update::show_update_menu_entry(context);
    // Starts with the separator, so the line stays between the upper entries and the about row
    // whether or not an update entry was drawn.
    show_rows(context, {lines.begin() + 1, lines.end()}, state, actions);
}

void show_main_menu_bar(kavri::KitContext& context, const ViewContext& view, ViewState& state, AppActionList& actions) {
    const kavri::TextCatalog catalog = app_text_catalog(state.ui_language);
    // The callbacks refer to the local catalog and the caller's objects, so they are valid only
    // during this call and must not be kept for later.
    kavri::show_menu_bar([&] {
        kavri::show_menu_button(heading_label(catalog, "menu.file"),
                                [&] { show_file_menu(context, view, state, actions); });
        kavri::show_menu_button(heading_label(catalog, "menu.edit"),
                                [&] { show_edit_menu(context, view, state, actions); });
        kavri::show_menu_button(heading_label(catalog, "menu.tune"),
                                [&] { show_tune_menu(context, view, state, actions); });
        kavri::show_menu_button(heading_label(catalog, "menu.playback"),
                                [&] { show_playback_menu(context, view, state, actions); });
        // The view and help menus take no view context, since their rows do not depend on the
        // project or the audio.
        kavri::show_menu_button(heading_label(catalog, "menu.view"), [&] { show_view_menu(context, state, actions); });
        kavri::show_menu_button(heading_label(catalog, "menu.help"), [&] { show_help_menu(context, state, actions); });
    });
}

}  // namespace app::views
