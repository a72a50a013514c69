/*
 * Checks the tables behind the app's menus without drawing them. Each table is built from a small
 * description of the app's state and compared row by row for text key, icon and effect, then again
 * for which rows are enabled. A row's effect is either an action to queue or a view flag to
 * change, and the helpers compare the two kinds differently. The last test gathers the keys from
 * these tables and looks them up in the English texts.
 */
#include "app/views/menus/app_menus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/i18n/app_texts.hpp"
#include "views/shell/shell_fixture.hpp"

namespace app::views {
namespace {

using namespace app::views::testing;

// What a row's table says of it; `effect` is an action, or a flag's name.
struct Row {
    std::string_view key;
    kavri::IconId icon;
    std::variant<AppAction, std::string_view> effect;
};

// A pointer to a member has no readable printed form, so flags are compared by name and a failure
// shows which flag was meant. A flag not listed here gives "?", which matches no expected name, so
// a new menu flag needs its own line.
std::string_view flag_name(bool ViewState::*flag) {
    if (flag == &ViewState::export_open) return "export_open";
    if (flag == &ViewState::settings_open) return "settings_open";
    if (flag == &ViewState::shortcuts_open) return "shortcuts_open";
    if (flag == &ViewState::about_open) return "about_open";
    if (flag == &ViewState::waveform_overview_shown) return "waveform_overview_shown";
    if (flag == &ViewState::lane_panel_shown) return "lane_panel_shown";
    if (flag == &ViewState::references_shown) return "references_shown";
    if (flag == &ViewState::follow_playhead) return "follow_playhead";
    return "?";
}

// Keeps the rows in order and drops every other line; expect_rows counts the dropped ones as
// separators.
std::vector<MenuRow> rows_of(const std::vector<MenuLine>& lines) {
    std::vector<MenuRow> out;
    for (const MenuLine& l : lines) {
        if (const auto* r = std::get_if<MenuRow>(&l)) out.push_back(*r);
    }
    return out;
}

void expect_rows(const std::vector<MenuLine>& lines, const std::vector<Row>& expected, std::size_t separators) {
    const std::vector<MenuRow> rows = rows_of(lines);
    // Only the number of separators is compared, not where they stand.
    EXPECT_EQ(lines.size() - rows.size(), separators);
    // Stops before the loop, which indexes both lists with one counter. A fatal failure leaves
    // only this helper; the calling test goes on to its enabled checks.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(rows[i].key, expected[i].key);
        EXPECT_EQ(rows[i].icon, expected[i].icon);
        // The expected entry decides the branch: an action must be matched by an action, and a
        // name by a flag. The name does not tell setting from toggling, so either kind of row is
        // accepted for it.
        if (const auto* action = std::get_if<AppAction>(&expected[i].effect)) {
            // std::get on the wrong alternative throws, so the kind is settled first and a
            // mismatch is reported as an ordinary failure.
            ASSERT_TRUE(std::holds_alternative<AppAction>(rows[i].effect));
            EXPECT_TRUE(same_action(std::get<AppAction>(rows[i].effect), *action));
        } else if (const auto* sets = std::get_if<SetsFlag>(&rows[i].effect)) {
            EXPECT_EQ(flag_name(sets->flag), std::get<std::string_view>(expected[i].effect));
        } else {
            ASSERT_TRUE(std::holds_alternative<TogglesFlag>(rows[i].effect));
            EXPECT_EQ(flag_name(std::get<TogglesFlag>(rows[i].effect).flag),
                      std::get<std::string_view>(expected[i].effect));
        }
    }
}

// Gives one value per row with separators left out, so position i here is row i of the tables
// below.
std::vector<bool> enabled_of(const std::vector<MenuLine>& lines) {
    std::vector<bool> out;
    for (const MenuRow& r : rows_of(lines)) out.push_back(r.enabled);
    return out;
}

// The states the enabled conditions are read in.
struct MenuState {
    // The cases fill these fields by position and leave the rest at their defaults. A field
    // inserted in the middle would shift the later values, often without a compile error because
    // many are bools; a new one belongs at the end.
    const char* name;
    AppStatus status = AppStatus::Ready;
    bool recording = false;
    bool undo_redo = false;
    std::size_t selected = 0;
    bool clipboard = false;
    bool playback = false;
    bool playing = false;
    bool unedited = false;
};

ViewContext view_of(const MenuState& s) {
    ViewContext v;
    v.status = s.status;
    v.recording = s.recording;
    // One switch drives both undo and redo, so the cases do not tell the two conditions apart.
    v.can_undo = v.can_redo = s.undo_redo;
    v.note_clipboard_filled = s.clipboard;
    v.audio_loaded = s.playback;
    v.playing = s.playing;
    v.unedited_selected = s.unedited;
    return v;
}
ViewState state_of(const MenuState& s) {
    ViewState st = init_view_state();
    // Makes up ids from 1, so selected = 2 gives the set {1, 2}. The menu tests use only how many
    // notes are selected.
    for (std::size_t i = 0; i < s.selected; ++i) st.note_selection.insert(i + 1);
    return st;
}

TEST(FileMenu, RowsAndTheirEnabledStates) {
    expect_rows(file_menu_rows(view_of({"ready"})),
                {{"file.open_audio", 57, action::ChooseFile{FileDialogKind::VocalAudio}},
                 {"file.open_project", 51, action::ChooseFile{FileDialogKind::Project}},
                 {"file.new_demo", 217, action::RunFileCommand{LoadDemo{}}},
                 {"file.save", 65, action::Save{}},
                 {"file.save_as", 65, action::SaveAs{}},
                 {"file.export_audio", 61, "export_open"},
                 {"file.export_midi", 115, action::ExportMidi{}},
                 {"file.record_mic", 119, action::ToggleRecording{}},
                 {"file.settings", 195, "settings_open"},
                 {"file.quit", 76, action::RunFileCommand{Quit{}}}},
                4);
    struct Case {
        MenuState state;
        std::vector<bool> enabled;
    };
    // Analyzing leaves only the last two rows, settings and quit. If a recording is running as
    // well, the eighth row stays enabled too, since its action is the toggle that can end the
    // recording.
    const Case cases[] = {
        {{"ready"}, {true, true, true, true, true, true, true, true, true, true}},
        {{"busy", AppStatus::Analyzing}, {false, false, false, false, false, false, false, false, true, true}},
        {{"busy and recording", AppStatus::Importing, true},
         {false, false, false, false, false, false, false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.name);
        EXPECT_EQ(enabled_of(file_menu_rows(view_of(c.state))), c.enabled);
    }
}

TEST(EditMenu, RowsAndTheirEnabledStates) {
    expect_rows(edit_menu_rows(view_of({"ready"}), state_of({"none"})),
                {{"action.undo", 77, action::Undo{}},
                 {"action.redo", 78, action::Redo{}},
                 {"action.copy_notes", 79, action::CopyNoteSettings{}},
                 {"action.paste_notes", 68, action::PasteNoteSettings{}},
                 {"action.delete_notes", 81, action::DeleteSelected{}},
                 {"action.snap_selected", 217, action::SnapSelected{}},
                 {"action.split_mid", 83, action::SplitSelected{}},
                 {"action.glue_selected", 71, action::GlueSelected{}},
                 {"action.reanalyze", 93, action::ReanalyzeSelected{}},
                 {"action.reset_selected", 93, action::ResetSelected{}},
                 {"action.reset_all", 93, action::ResetAll{}}},
                3);
    // Single letters keep each row of eleven values on one line, in the order given beside the
    // enabled field.
    const bool T = true, F = false;
    struct Case {
        MenuState state;
        std::vector<bool> enabled;  // undo redo copy paste delete snap split glue reseg reset reset-all
    };
    // Undo and redo follow their own switches. Copy, delete, snap, reanalyze and reset need a
    // selection; split works with one note but not with two, and glue the other way round. Paste
    // needs both a selection and a filled clipboard, which is why the second case still has it
    // off. Reset all asks only that the app is not busy, and a busy app turns every row off.
    const Case cases[] = {
        {{"nothing selected, can undo and redo", AppStatus::Ready, false, true}, {T, T, F, F, F, F, F, F, F, F, T}},
        {{"nothing selected, clipboard filled", AppStatus::Ready, false, false, 0, true},
         {F, F, F, F, F, F, F, F, F, F, T}},
        {{"one selected", AppStatus::Ready, false, false, 1}, {F, F, T, F, T, T, T, F, T, T, T}},
        {{"two selected, clipboard filled", AppStatus::Ready, false, false, 2, true},
         {F, F, T, T, T, T, F, T, T, T, T}},
        {{"busy with everything", AppStatus::Rendering, false, true, 2, true}, {F, F, F, F, F, F, F, F, F, F, F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.name);
        EXPECT_EQ(enabled_of(edit_menu_rows(view_of(c.state), state_of(c.state))), c.enabled);
    }
}

TEST(TuneMenu, RowsAndTheirEnabledStates) {
    expect_rows(tune_menu_rows(view_of({"ready"})),
                {{"preset.clean", 100, action::ApplyBuiltinPreset{BuiltinPreset::Clean}},
                 {"preset.natural", 100, action::ApplyBuiltinPreset{BuiltinPreset::Natural}},
                 {"preset.balanced", 100, action::ApplyBuiltinPreset{BuiltinPreset::Balanced}},
                 {"preset.tight", 100, action::ApplyBuiltinPreset{BuiltinPreset::Tight}},
                 {"preset.hard_tune", 100, action::ApplyBuiltinPreset{BuiltinPreset::HardTune}},
                 {"preset.leveling_only", 100, action::ApplyBuiltinPreset{BuiltinPreset::LevelingOnly}},
                 {"preset.save_custom", 65, action::OpenSavePreset{}},
                 {"scale.auto_key", 217, action::ApplyDetectedKey{}}},
                1);
    EXPECT_EQ(enabled_of(tune_menu_rows(view_of({"ready"}))), std::vector<bool>(8, true));
    // A busy status disables the whole menu, presets included, unlike the playback menu below,
    // which stays usable during analysis.
    EXPECT_EQ(enabled_of(tune_menu_rows(view_of({"busy", AppStatus::Exporting}))), std::vector<bool>(8, false));
}

TEST(PlaybackMenu, LabelsFollowThePlayingAndAuditionStates) {
    struct Case {
        MenuState state;
        std::vector<Row> rows;
        bool enabled;
    };
    // The first row offers pause while playing and play otherwise; the last names the version a
    // click would switch to, so it reads "edited" while the unedited take is selected. The second
    // case is busy analyzing yet enabled, because these rows depend on loaded audio and not on the
    // status. Without audio the labels stay as when stopped.
    const Case cases[] = {
        {{"stopped", AppStatus::Ready, false, false, 0, false, true},
         {{"transport.play", 104, action::TransportPlay{}},
          {"transport.stop", 106, action::TransportStop{}},
          {"transport.loop", 112, action::TransportToggleLoop{}},
          {"transport.original", 102, action::TransportToggleMonitor{}}},
         true},
        {{"playing the unedited take", AppStatus::Analyzing, false, false, 0, false, true, true, true},
         {{"transport.pause", 104, action::TransportPause{}},
          {"transport.stop", 106, action::TransportStop{}},
          {"transport.loop", 112, action::TransportToggleLoop{}},
          {"transport.edited", 102, action::TransportToggleMonitor{}}},
         true},
        {{"no playback"},
         {{"transport.play", 104, action::TransportPlay{}},
          {"transport.stop", 106, action::TransportStop{}},
          {"transport.loop", 112, action::TransportToggleLoop{}},
          {"transport.original", 102, action::TransportToggleMonitor{}}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.name);
        expect_rows(playback_menu_rows(view_of(c.state)), c.rows, 1);
        // The four rows are enabled or disabled together, so one bool per case is enough.
        EXPECT_EQ(enabled_of(playback_menu_rows(view_of(c.state))), std::vector<bool>(4, c.enabled));
    }
}

TEST(ViewMenu, ToggleRowsAlwaysEnabled) {
    // The rows are built without any view context, so no app state can disable them. The
    // appearance and language submenus of this menu are not part of the table.
    expect_rows(view_menu_rows(),
                {{"view.waveform", 102, "waveform_overview_shown"},
                 {"view.lane", 100, "lane_panel_shown"},
                 {"view.references", 46, "references_shown"},
                 {"view.follow", 104, "follow_playhead"}},
                0);
    EXPECT_EQ(enabled_of(view_menu_rows()), std::vector<bool>(4, true));
}

TEST(HelpMenu, RowsAlwaysEnabled) {
    expect_rows(help_menu_rows(), {{"help.shortcuts", 205, "shortcuts_open"}, {"help.about", 132, "about_open"}}, 1);
    EXPECT_EQ(enabled_of(help_menu_rows()), std::vector<bool>(2, true));
}

TEST(AppMenus, EveryKeyIsInTheEnglishCatalogue) {
    const kavri::TextCatalog english = app_text_catalog(kavri::UiLanguage::English);
    // Menu headings, submenu titles and theme names appear in none of the row tables, so they are
    // listed by hand. A new one has to be added here to be checked.
    std::vector<std::string_view> keys = {"menu.file",    "menu.edit",   "menu.tune",       "menu.playback",
                                          "menu.view",    "menu.help",   "menu.appearance", "menu.language",
                                          "theme.system", "theme.light", "theme.dark"};
    // A second playback state is needed because the pause and edited labels replace play and
    // original, and one state shows only one of each pair.
    const ViewContext playing = view_of({"playing", AppStatus::Ready, false, false, 0, false, true, true, true});
    // The braced list keeps the temporary tables alive until the loop ends.
    for (const auto& lines :
         {file_menu_rows(view_of({"ready"})), edit_menu_rows(view_of({"ready"}), state_of({"none"})),
          tune_menu_rows(view_of({"ready"})), playback_menu_rows(view_of({"stopped"})), playback_menu_rows(playing),
          view_menu_rows(), help_menu_rows()}) {
        for (const MenuRow& r : rows_of(lines)) keys.push_back(r.key);
    }
    for (const std::string_view key : keys) {
        EXPECT_TRUE(kavri::find_catalog_entry(english.default_entries, key).has_value()) << key;
    }
}

}  // namespace
}  // namespace app::views
