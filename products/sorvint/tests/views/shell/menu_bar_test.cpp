/*
 * Checks the plugin's menu bar in two ways: through the row tables each menu is built from, and
 * through the bar as drawn, opened and clicked by way of its accessibility nodes. Each test sets
 * `menus` and `view` on a fresh BarFrames, opens a heading with open(), then reads nodes or the
 * queued `actions`. State has to be set before open(), because open() draws the first frame from
 * it. A chosen row either queues an action or writes `view.modules_view`, so the test of chosen
 * rows compares both.
 */
#include "sorvint/views/shell/menu_bar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/buttons.hpp"
#include "kavri/i18n/language_state.hpp"
#include "sorvint/components/text/product_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// The bar at the top of the editor's window.
struct BarFrames : ViewFrames {
    BarFrames() {
        // A named voice that may be deleted is the starting state, so the delete row is enabled
        // unless a test changes one of these two.
        menus.voice_name = "Lead Vocal";
        menus.can_delete_voice = true;
        // The callback holds `this` and reads the members on every draw, so later changes to
        // `menus` show in the next frame. A BarFrames must stay where it was built; a copy would
        // still draw from the first object.
        draw = [this] { show_plugin_menu_bar(kit(), menus, view.modules_view, actions); };
    }
    // Draws once before clicking so that the heading has a node to find. An ASSERT that fails in
    // here leaves this helper only, not the calling test, whose next lines still run.
    void open(std::string_view heading) {
        frame();
        ASSERT_TRUE(click_node(AccessRole::Menu, heading)) << heading;
        settle(2);
        // An open menu is known by `selected` on its heading's node.
        ASSERT_TRUE(node(AccessRole::Menu, heading)->selected) << heading << " did not open";
    }
    // Keeps the order nodes() gives, so comparing the result checks order as well as wording.
    std::vector<std::string> labels(AccessRole role) {
        std::vector<std::string> out;
        for (const kavri::AccessNode& n : nodes(role)) out.push_back(n.label);
        return out;
    }
};

// A row as its menu's table gives it; an empty label is a separator.
struct Line {
    std::string_view label;
    kavri::IconId icon = kavri::kNoIcon;
    bool checked = false;
    bool destructive = false;
    // Compared as formatted text; empty means the row has no shortcut.
    std::string_view shortcut = {};
};

kavri::TextCatalog english_texts() { return text_catalog_for(kavri::UiLanguage::English); }

// Brings both kinds of row to one MenuItem so the test can compare them field by field. An action
// row supplies only its label and icon; the rest stays as new_text_label() leaves it. Separators
// have to be skipped beforehand, since std::get throws on them.
kavri::MenuItem item_of(const PluginMenuLine& line) {
    if (const auto* row = std::get_if<MenuActionRow>(&line)) {
        kavri::MenuItem item = kavri::new_text_label(row->label);
        item.icon = row->icon;
        return item;
    }
    return std::get<MenuItemRow>(line).item;
}

TEST(PluginMenus, EachMenuShowsItsRowsInOrder) {
    struct Case {
        std::string_view heading;
        // The builders take different arguments, some the bar's state and some only the texts; the
        // lambdas give them one signature.
        std::function<std::vector<PluginMenuLine>(const MenuBarState&)> rows;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"Voice",
         [](const MenuBarState& s) { return voice_menu_rows(s, english_texts()); },
         {{"Save voice…", 65},
          {"Import preset…", 63},
          {"Export preset…", 64},
          {"Delete this voice", 81, false, true},
          {},
          {"Open preset folder", 51}}},
        {"Edit",
         [](const MenuBarState&) { return edit_menu_rows(english_texts()); },
         {{"Toggle A/B Compare", 93}, {"Copy Active to Other Slot", 79}, {}, {"Reset Vocal Chain", 77}}},
        {"View",
         [](const MenuBarState& s) { return view_menu_rows(s, english_texts()); },
         {{"Voices", 73, true}, {"Modules", 100, false}, {"Settings…", 195, true, false, "Ctrl+,"}}},
        {"Help", [](const MenuBarState&) { return help_menu_rows(english_texts()); }, {{"About Sorvint", 132}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        BarFrames f;
        // Settings is expected to be checked in the View table, which holds only while the sheet
        // counts as open.
        f.menus.settings_open = true;
        const std::vector<PluginMenuLine> rows = c.rows(f.menus);
        // Must stop the test on a mismatch: the loop below indexes `c.lines` by the position in
        // `rows`.
        ASSERT_EQ(rows.size(), c.lines.size());
        // Collects labels without separators, which have no MenuItem node. The Voice table has six
        // lines, for example, but gives five labels.
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Line& want = c.lines[i];
            SCOPED_TRACE(want.label.empty() ? "separator" : want.label);
            ASSERT_EQ(std::holds_alternative<MenuSeparator>(rows[i]), want.label.empty());
            if (want.label.empty()) continue;
            const kavri::MenuItem item = item_of(rows[i]);
            labels.emplace_back(want.label);
            EXPECT_EQ(item.label, want.label);
            EXPECT_EQ(item.icon, want.icon);
            EXPECT_EQ(item.checked, want.checked);
            EXPECT_EQ(item.destructive, want.destructive);
            EXPECT_FALSE(item.accent);
            // A missing shortcut becomes an empty string, so rows with and without one share this
            // comparison.
            EXPECT_EQ(item.shortcut ? kavri::format_shortcut_text(*item.shortcut) : std::string(), want.shortcut);
        }
        // The drawn menu: the same rows in order, checked where the table says.
        f.open(c.heading);
        EXPECT_EQ(f.labels(AccessRole::MenuItem), labels);
        for (const Line& want : c.lines) {
            if (want.label.empty()) continue;
            EXPECT_EQ(f.node(AccessRole::MenuItem, want.label)->selected, want.checked) << want.label;
        }
        // The shortcut has to be drawn as text, not just held in the table, and only the View menu
        // has one.
        EXPECT_EQ(f.text_origin("Ctrl+,", 12.0f).has_value(), c.heading == "View");
    }
}

TEST(PluginMenus, AChosenRowQueuesItsActionOnceOrWritesTheModulesFlag) {
    struct Case {
        const char* name;
        std::string_view heading;
        std::string_view row;
        // Left empty when the starting state will do; calling an empty std::function throws, hence
        // the test before the call below.
        std::function<void(BarFrames&)> setup;
        EditorActionList queued;
        bool modules_view_after = false;
    };
    // The bar is handed this flag twice, inside `menus` and as the separate argument it writes to,
    // so both are set to agree.
    const auto modules_shown = [](BarFrames& f) { f.menus.modules_view = f.view.modules_view = true; };
    const Case cases[] = {
        {"Save voice", "Voice", "Save voice…", {}, {action::OpenSaveDialog{}}},
        {"Import", "Voice", "Import preset…", {}, {action::ImportVoice{}}},
        {"Export", "Voice", "Export preset…", {}, {action::ExportVoice{}}},
        {"Delete asks with the voice's name", "Voice", "Delete this voice", {}, {action::AskDeleteVoice{"Lead Vocal"}}},
        {"Open preset folder", "Voice", "Open preset folder", {}, {action::OpenPresetFolder{}}},
        {"Toggle A/B", "Edit", "Toggle A/B Compare", {}, {action::ToggleAbSlot{}}},
        {"Copy to the other slot", "Edit", "Copy Active to Other Slot", {}, {action::CopyActiveSlot{}}},
        {"Reset", "Edit", "Reset Vocal Chain", {}, {action::ResetChain{}}},
        {"Reset chosen again in the same frame stays one action",
         "Edit",
         "Reset Vocal Chain",
         [](BarFrames& f) { f.actions.push_back(action::ResetChain{}); },
         {action::ResetChain{}}},
        {"Settings while open closes it",
         "View",
         "Settings…",
         [](BarFrames& f) { f.menus.settings_open = true; },
         {action::ShowPanel{EditorPanel::None}}},
        {"Settings while closed opens it", "View", "Settings…", {}, {action::ShowPanel{EditorPanel::Settings}}},
        {"Voices while the voices browser shows", "View", "Voices", {}, {}, false},
        {"Voices while the modules show", "View", "Voices", modules_shown, {}, false},
        {"Modules", "View", "Modules", {}, {}, true},
        {"About", "Help", "About Sorvint", {}, {action::SetAboutOpen{true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFrames f;
        if (c.setup) c.setup(f);
        f.open(c.heading);
        ASSERT_TRUE(f.click_node(AccessRole::MenuItem, c.row));
        // Compares the whole list, so a second action fails as well as a wrong one. In the
        // repeated reset case, setup puts one ResetChain in the list and choosing the row must
        // leave it at one.
        EXPECT_EQ(f.actions, c.queued);
        // Checked for rows that queue an action too: those must leave the flag alone.
        EXPECT_EQ(f.view.modules_view, c.modules_view_after);
        // A chosen row closes its menu.
        EXPECT_FALSE(f.node(AccessRole::Menu, c.heading)->selected);
    }
}

// Both conditions are needed. The first case has the delete flag set but no voice, and its row
// must still be disabled.
TEST(PluginMenus, DeleteThisVoiceNeedsACurrentVoiceThatMayBeDeleted) {
    struct Case {
        const char* name;
        std::optional<std::string> voice;
        bool can_delete;
        bool enabled;
    };
    const Case cases[] = {
        {"no voice, deletable", std::nullopt, true, false},
        {"no voice", std::nullopt, false, false},
        {"a factory voice", "Studio Lead", false, false},
        {"a user voice", "Lead Vocal", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarFrames f;
        f.menus.voice_name = c.voice;
        f.menus.can_delete_voice = c.can_delete;
        f.open("Voice");
        const kavri::AccessNode* row = f.node(AccessRole::MenuItem, "Delete this voice");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->enabled, c.enabled);
        // Clicks at the row's position, so a disabled row gets the same press as an enabled one
        // and has to ignore it.
        f.click(centre(row->rect));
        EditorActionList expected;
        // Only the enabled case reaches this, and it has a voice, so the optional is not read
        // while empty.
        if (c.enabled) expected.push_back(action::AskDeleteVoice{*c.voice});
        EXPECT_EQ(f.actions, expected);
    }
}

TEST(PluginMenus, TitlesAndRowsAreInTheActiveLanguage) {
    struct Case {
        kavri::UiLanguage language;
        std::vector<std::string> titles;
        std::vector<std::string> voice_rows;
    };
    const Case cases[] = {
        {kavri::UiLanguage::English,
         {"Voice", "Edit", "View", "Help"},
         {"Save voice…", "Import preset…", "Export preset…", "Delete this voice", "Open preset folder"}},
        {kavri::UiLanguage::SimplifiedChinese,
         {"音色", "编辑", "视图", "帮助"},
         {"保存音色…", "导入预设…", "导出预设…", "删除当前音色", "打开预设目录"}},
        {kavri::UiLanguage::TraditionalChinese,
         {"音色", "編輯", "檢視", "說明"},
         {"儲存音色…", "匯入預設集…", "匯出預設集…", "刪除目前音色", "開啟預設集資料夾"}},
        {kavri::UiLanguage::German,
         {"Stimme", "Bearbeiten", "Ansicht", "Hilfe"},
         {"Stimme speichern…", "Preset importieren…", "Preset exportieren…", "Diese Stimme löschen",
          "Preset-Ordner öffnen"}},
        {kavri::UiLanguage::Korean,
         {"보이스", "편집", "보기", "도움말"},
         {"보이스 저장…", "프리셋 가져오기…", "프리셋 내보내기…", "이 보이스 삭제", "프리셋 폴더 열기"}},
    };
    // Lives outside the loop to carry the heading's id from one language to the next.
    std::optional<kavri::KitId> voice_heading;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        // The titles are checked straight from the catalog first, then again as drawn nodes below.
        const auto titles = plugin_menu_titles(text_catalog_for(c.language));
        EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.end()), c.titles);
        BarFrames f;
        // Comes before open(), which looks the heading up by its translated title.
        kavri::store_active_language(f.kit(), c.language);
        f.open(c.titles[0]);
        EXPECT_EQ(f.labels(AccessRole::Menu), c.titles);
        EXPECT_EQ(f.labels(AccessRole::MenuItem), c.voice_rows);
        // The Voice heading keeps its id in every language.
        const kavri::KitId id = f.nodes(AccessRole::Menu).front().id;
        // The first language has nothing to compare with and only stores its id; each later one is
        // compared with the language before it.
        if (voice_heading) {
            EXPECT_EQ(id, *voice_heading);
        }
        voice_heading = id;
    }
}

TEST(PluginMenus, ArrowRightOpensTheNextMenuOfTheBarAndEscapeFocusesItsHeading) {
    BarFrames f;
    f.open("Voice");
    f.frame({key_press(kavri::Key::Right)});
    f.settle(2);
    EXPECT_FALSE(f.node(AccessRole::Menu, "Voice")->selected);
    ASSERT_TRUE(f.node(AccessRole::Menu, "Edit")->selected);
    EXPECT_EQ(f.labels(AccessRole::MenuItem),
              (std::vector<std::string>{"Toggle A/B Compare", "Copy Active to Other Slot", "Reset Vocal Chain"}));
    f.frame({key_press(kavri::Key::Escape)});
    f.settle(2);
    EXPECT_FALSE(f.node(AccessRole::Menu, "Edit")->selected);
    // Focus lands on Edit, the menu that was open when Escape came, not on Voice where the walk
    // began.
    EXPECT_EQ(f.kit().focus().focused(), f.node(AccessRole::Menu, "Edit")->id);
    // Moving through the menus by keyboard must not choose a row on the way.
    EXPECT_TRUE(f.actions.empty());
}

}  // namespace
}  // namespace sorvint::testing
