/*
 * Drives the drawn title bar menus the way a user would, with pointer and key events, and checks
 * what reaches the action queue and the view state. The fixture finds headings and rows by role
 * and label among the access nodes of the last frame and clicks the middle of their rectangles.
 * Because of that, a frame has to be drawn before a node is looked up, and a menu has to be opened
 * before its rows can be found. Labels are the translated texts, so they change with the chosen
 * language.
 */
#include "app/views/menus/app_menus.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/i18n/app_texts.hpp"
#include "app/views/shell/shortcuts.hpp"
#include "app/views/shell/title_menus.hpp"
#include "views/shell/shell_fixture.hpp"

namespace app::views {
namespace {

using namespace app::views::testing;
using kavri::AccessRole;

// The title bar with the menus, driven by clicks on access-node rectangles.
struct MenuBarFixture : ShellFixture {
    bool shortcuts_first = false;  // as the main window's pass runs them
    void draw() {
        if (shortcuts_first) handle_shortcuts(kit(), view, state, actions);
        show_title_menu_driver(kit(), view, state, actions, workspace_title_content(view));
    }
    // Hides the base frame function and hands it draw, so every frame in these tests runs the
    // menus.
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        ShellFixture::frame(events, [&] { draw(); });
    }
    // Move, press and release go into separate frames, so the bar sees the hover before the press
    // and the press before the release. The empty frame at the end lets the outcome show in the
    // nodes.
    void click(kavri::Point p) {
        frame({move_to(p)});
        frame({press_at(p)});
        frame({release_at(p)});
        frame();
    }
    // Clicks the node with `role` and `label`; false when it is not drawn.
    bool click_node(AccessRole role, std::string_view label) {
        // Reports a missing node by its return value, because the fatal ASSERT macros work only in
        // functions returning void. Callers wrap the call in ASSERT_TRUE.
        const kavri::AccessNode* n = node(role, label);
        if (n == nullptr) return false;
        click(centre(n->rect));
        return true;
    }
    // Hovers the submenu button `label` until its submenu shows, then moves
    // across into the submenu at the button's height.
    void enter_submenu(std::string_view label) {
        const kavri::AccessNode* button = node(AccessRole::Menu, label);
        ASSERT_NE(button, nullptr) << label;
        const kavri::Rect r = button->rect;
        // Stays 40 units inside the button's right edge, so the later move to 40 units beyond it
        // is short and level and does not cross a neighbouring row, which could take over the
        // hover.
        frame({move_to({r.right - 40.0f, centre(r).y})});
        frame();
        frame();
        ASSERT_TRUE(node(AccessRole::Menu, label)->selected) << label << " did not open";
        frame({move_to({r.right + 40.0f, centre(r).y})});
        frame();
    }
    void open(std::string_view heading) {
        // Draws once first, since a new fixture has no nodes to search.
        frame();
        ASSERT_TRUE(click_node(AccessRole::Menu, heading)) << heading;
        ASSERT_TRUE(node(AccessRole::Menu, heading)->selected) << heading << " did not open";
    }
};

TEST(MainMenuBar, AClickedRowQueuesItsActionOrSetsItsFlag) {
    struct Case {
        const char* name;
        std::function<void(MenuBarFixture&)> setup;
        std::vector<std::string_view> path;  // heading, (submenu,) row
        std::vector<AppAction> queued;
        // May be empty, in which case only the queue is checked.
        std::function<bool(const ViewState&)> state_holds;
    };
    const auto one_note = [](MenuBarFixture& f) { f.state.note_selection = {7}; };
    // Rows that only change the view state expect an empty queue, and that is checked as well. The
    // toggle case also requires the lane panel to stay shown, so a row wired to the wrong flag
    // fails. The Dark case starts at appearance 0 so that the 2 afterwards is a real change.
    const Case cases[] = {
        {"Open Vocal Audio", {}, {"File", "Open Vocal Audio…"}, {action::ChooseFile{FileDialogKind::VocalAudio}}, {}},
        {"Export Audio opens the export sheet",
         {},
         {"File", "Export Audio…"},
         {},
         [](const ViewState& s) { return s.export_open; }},
        {"Settings opens the settings sheet",
         {},
         {"File", "Settings…"},
         {},
         [](const ViewState& s) { return s.settings_open; }},
        {"Quit", {}, {"File", "Quit"}, {action::RunFileCommand{Quit{}}}, {}},
        {"Undo", [](MenuBarFixture& f) { f.view.can_undo = true; }, {"Edit", "Undo"}, {action::Undo{}}, {}},
        {"Split needs one note", one_note, {"Edit", "Split Note at Midpoint"}, {action::SplitSelected{}}, {}},
        {"Hard Tune", {}, {"Tune", "Hard Tune"}, {action::ApplyBuiltinPreset{BuiltinPreset::HardTune}}, {}},
        {"Pause while playing",
         [](MenuBarFixture& f) { f.view.audio_loaded = f.view.playing = true; },
         {"Playback", "Pause"},
         {action::TransportPause{}},
         {}},
        {"a toggle row inverts its option",
         {},
         {"View", "Waveform Overview"},
         {},
         [](const ViewState& s) { return !s.waveform_overview_shown && s.lane_panel_shown; }},
        {"Dark is stored and queued",
         [](MenuBarFixture& f) { f.state.appearance = 0; },
         {"View", "Appearance", "Dark"},
         {action::SetAppearance{2}},
         [](const ViewState& s) { return s.appearance == 2; }},
        {"Keyboard Shortcuts",
         {},
         {"Help", "Keyboard Shortcuts"},
         {},
         [](const ViewState& s) { return s.shortcuts_open && !s.about_open; }},
        {"About", {}, {"Help", "About Melvane"}, {}, [](const ViewState& s) { return s.about_open; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarFixture f;
        // Runs before the menu opens, because rows such as Undo and Split are disabled in the
        // default state.
        if (c.setup) c.setup(f);
        f.open(c.path.front());
        // Visits only the entries between heading and row: {"View", "Appearance", "Dark"} enters
        // "Appearance", and a path of two entries skips the loop.
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i) f.enter_submenu(c.path[i]);
        ASSERT_TRUE(f.click_node(AccessRole::MenuItem, c.path.back()));
        // The sizes have to match before the loop indexes the queue.
        ASSERT_EQ(f.actions.size(), c.queued.size());
        for (std::size_t i = 0; i < c.queued.size(); ++i) EXPECT_TRUE(same_action(f.actions[i], c.queued[i]));
        if (c.state_holds) {
            EXPECT_TRUE(c.state_holds(f.state));
        }
        // A chosen row closes the menu.
        EXPECT_FALSE(f.node(AccessRole::Menu, c.path.front())->selected);
    }
}

TEST(MainMenuBar, ArrowKeysMoveBetweenTheMenusNotTheNotes) {
    MenuBarFixture f;
    f.shortcuts_first = true;
    // Gives the arrow key notes it could select, so a key that slipped past the open menu would
    // show up in note_selection.
    f.use_clip({{10, 60.0f}, {11, 62.0f}});
    f.open("File");
    // File is the first menu, so Left wraps round to Help, the last one.
    f.frame({key(kavri::Key::Left)});
    f.frame();
    f.frame();
    EXPECT_FALSE(f.node(AccessRole::Menu, "File")->selected);
    EXPECT_TRUE(f.node(AccessRole::Menu, "Help")->selected);
    EXPECT_TRUE(f.state.note_selection.empty());
    EXPECT_TRUE(f.actions.empty());
}

TEST(MainMenuBar, DisabledRowsQueueNothing) {
    MenuBarFixture f;
    f.view.status = AppStatus::Analyzing;
    f.open("Edit");
    // This row needs no selection when the app is ready, so the busy status is what disables it
    // here. It is still drawn and has a rectangle, which lets the test click it.
    const kavri::AccessNode* reset_all = f.node(AccessRole::MenuItem, "Reset All Pitch Edits");
    ASSERT_NE(reset_all, nullptr);
    EXPECT_FALSE(reset_all->enabled);
    f.click(centre(reset_all->rect));
    EXPECT_TRUE(f.actions.empty());
}

TEST(MainMenuBar, TheChosenAppearanceAndLanguageShowChecked) {
    MenuBarFixture f;
    f.state.appearance = 2;
    f.state.ui_language = kavri::UiLanguage::French;
    // The headings are looked up in French, because the language was set before the first frame.
    f.open("Affichage");
    f.enter_submenu("Apparence");
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& n : f.nodes(AccessRole::MenuItem)) rows.emplace_back(n.label, n.selected);
    // The four view options (on), then the submenu's three choices.
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(rows[i].second) << rows[i].first;
    EXPECT_FALSE(rows[4].second);
    EXPECT_FALSE(rows[5].second);
    EXPECT_TRUE(rows[6].second) << rows[6].first;
}

TEST(MainMenuBar, ChoosingDeutschStoresItQueuesItAndRetitlesTheBar) {
    MenuBarFixture f;
    f.open("View");
    f.enter_submenu("Language");
    std::vector<std::string> names;
    for (const auto& n : f.nodes(AccessRole::MenuItem)) names.push_back(n.label);
    const std::vector<std::string> languages = {"English", "简体中文", "繁體中文", "日本語",    "한국어",
                                                "Deutsch", "Français", "Español",  "Português", "Русский"};
    // Makes sure that stepping back ten places from the end stays inside the list.
    ASSERT_GE(names.size(), languages.size());
    // The view menu's own rows come first among the nodes, so only the last ten are the language
    // choices. Each name is written in its own language and does not depend on the current one.
    EXPECT_EQ(std::vector<std::string>(names.end() - 10, names.end()), languages);
    ASSERT_TRUE(f.click_node(AccessRole::MenuItem, "Deutsch"));
    EXPECT_EQ(f.state.ui_language, kavri::UiLanguage::German);
    ASSERT_EQ(f.actions.size(), 1u);
    EXPECT_TRUE(same_action(f.actions[0], action::SetLanguage{kavri::UiLanguage::German}));
    // Draws the bar once more so that its headings are read in the new language.
    f.frame();
    std::vector<std::string> headings;
    for (const auto& n : f.nodes(AccessRole::Menu)) headings.push_back(n.label);
    // Submenu buttons share the Menu role with the headings, so finding exactly these six also
    // shows that the view menu has closed.
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Datei", "Bearbeiten", "Stimmung", "Wiedergabe", "Ansicht", "Hilfe"}));
}

}  // namespace
}  // namespace app::views
