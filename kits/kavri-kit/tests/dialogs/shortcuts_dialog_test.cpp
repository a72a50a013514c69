/*
 * Tests the shortcuts dialog at two levels. The functions that filter groups, split chords and
 * size the key column are called directly, while the dialog itself is drawn frame by frame in a
 * scene. There, input goes in as events, and results are read back from the access nodes and from
 * the filter stored in the kit. Clicks aim at rectangles from an earlier frame, so the scene tests
 * draw, look up, click and draw again.
 */
#include "kavri/dialogs/shortcuts_dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "components/notice_scene.hpp"
#include "kavri/testing/app_dialog_fixtures.hpp"
#include "kavri/dialogs/shortcut_keys.hpp"
#include "kavri/dialogs/state_records.hpp"

namespace {

using namespace notice_test;
using kavri::ShortcutFilterResult;
using kavri::ShortcutGroup;

// Group title → kept labels, in order.
using Kept = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Copies the result into plain strings so a whole result compares at once. A group without rows
// would still appear here, so the comparisons also require the filter to drop such groups.
Kept kept(const ShortcutFilterResult& r) {
    Kept out;
    for (const auto& g : r.groups) {
        std::vector<std::string> labels;
        for (const auto& row : g.rows) labels.emplace_back(row.label);
        out.emplace_back(std::string(g.title), std::move(labels));
    }
    return out;
}

std::vector<std::string> labels_of(const ShortcutGroup& g) {
    std::vector<std::string> out;
    for (const auto& r : g.rows) out.push_back(r.label);
    return out;
}

TEST(ShortcutsDialog, FilterKeepsGroupsAndRows) {
    const auto groups = dialog_fixtures::app_shortcut_groups();
    std::vector<std::string> command_rows;
    for (const auto& r : groups[1].rows) {
        if (r.keys.find("⌘") != std::string::npos) command_rows.push_back(r.label);
    }
    std::vector<std::string> command_edit;
    for (const auto& r : groups[2].rows) {
        if (r.keys.find("⌘") != std::string::npos) command_edit.push_back(r.label);
    }
    struct Case {
        const char* name;
        std::string query;
        std::optional<std::size_t> category;
        Kept expected;
    };
    // A match in a group's title, as with “vocal”, keeps its rows whatever their own text; a match
    // in a row keeps just the matching rows. Category and query must both hold: Undo is in group
    // 2, so category 0 yields nothing.
    const Case cases[] = {
        {"trimmed and case-blind", "  UNDO ", std::nullopt, {{"Edit", {"Undo"}}}},
        {"group title keeps all rows", "vocal", std::nullopt, {{"Vocal Sculpt Tools", labels_of(groups[0])}}},
        {"command sign in keys", "⌘", std::nullopt, {{"Playback", command_rows}, {"Edit", command_edit}}},
        {"cmd is not in any keys", "cmd", std::nullopt, {}},
        {"category alone", "", 1, {{"Playback", labels_of(groups[1])}}},
        {"category and query", "undo", 0, {}},
        {"every row without filter", "", std::nullopt,
         {{"Vocal Sculpt Tools", labels_of(groups[0])}, {"Playback", labels_of(groups[1])}, {"Edit", labels_of(groups[2])}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kept(kavri::filter_shortcut_groups(groups, c.query, c.category)), c.expected);
    }
    // Pins the size of the two derived lists, since an expectation built from the fixture would
    // otherwise change along with it unnoticed.
    EXPECT_EQ(command_rows.size() + command_edit.size(), 8u);
}

TEST(ShortcutsDialog, FilterLowerCasesBeyondAscii) {
    const std::vector<ShortcutGroup> groups{{"Édition", {{"Ä", "Öffnen"}}, 115}};
    EXPECT_EQ(kept(kavri::filter_shortcut_groups(groups, "ÉDI", std::nullopt)).size(), 1u);
    EXPECT_EQ(kept(kavri::filter_shortcut_groups(groups, "öff", std::nullopt)).size(), 1u);
    EXPECT_TRUE(kavri::filter_shortcut_groups(groups, "x", std::nullopt).groups.empty());
}

TEST(ShortcutsDialog, KeysSplitAndFormat) {
    struct Case {
        std::string text;
        std::vector<std::string> keys;
    };
    // A plus separates keys unless it is the key itself: “Ctrl++” gives Ctrl and +. Empty text
    // still gives one key, and “ + + ”, with nothing between its separators, comes back unsplit
    // with its spaces.
    const Case splits[] = {
        {"Ctrl++", {"Ctrl", "+"}},
        {"+", {"+"}},
        {"", {""}},
        {"Ctrl + Shift + Z", {"Ctrl", "Shift", "Z"}},
        {"⌘ + Z", {"⌘", "Z"}},
        {" + + ", {" + + "}},
    };
    for (const Case& c : splits) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kavri::split_chord_keys(c.text), c.keys);
    }
    struct Format {
        std::string in, out;
    };
    // A Ctrl / Cmd pair folds into one Ctrl instead of becoming “Ctrl / Ctrl”, and the spacing
    // around the plus stays as written. The ⌘ sign is left alone.
    const Format formats[] = {
        {"Ctrl / Cmd + A", "Ctrl + A"},  {"Ctrl/Cmd+S", "Ctrl+S"}, {"Cmd+Q", "Ctrl+Q"},
        {"Option+Drag", "Alt+Drag"},     {"Option", "Alt"},        {"Ctrl / ⌘ + Z", "Ctrl / ⌘ + Z"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.in);
        EXPECT_EQ(kavri::format_modifier_label(f.in), f.out);
    }
}

struct DialogScene {
    NoticeScene scene;
    kavri::ShortcutsDialogSpec spec = dialog_fixtures::app_shortcuts_spec();
    bool closed = false;
    void draw() { closed = kavri::show_shortcuts_dialog(scene.kit(), spec); }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        scene.frame(events, [&] { draw(); });
    }
    // Uses the rectangle from the last drawn frame, so a frame must come first. A failed assertion
    // ends this helper, not the calling test.
    void click(const char* label) {
        const kavri::AccessNode* n = node_labelled(scene.kit(), label);
        ASSERT_NE(n, nullptr) << label;
        scene.click(centre(n->rect), [&] { draw(); });
    }
    kavri::ShortcutFilter filter() { return kavri::load_shortcut_filter(scene.kit(), spec.id, spec.groups.size()); }
    // Rebuilds row ids from group and row index. The bounds of 3 and 10 cover the fixture's groups
    // of 9, 6 and 8 rows; a larger fixture needs larger bounds, or rows go uncounted. Fetch the
    // list again after drawing.
    std::vector<const kavri::AccessNode*> rows() {
        std::vector<const kavri::AccessNode*> out;
        for (const auto& n : scene.kit().access_nodes()) {
            for (std::uint64_t g = 0; g < 3; ++g) {
                for (std::uint64_t r = 0; r < 10; ++r) {
                    if (n.id == spec.id.with("dk-sc-row").with(g).with(r)) out.push_back(&n);
                }
            }
        }
        return out;
    }
};

TEST(ShortcutsDialog, ChipsSelectAndClearTheCategory) {
    DialogScene d;
    for (int i = 0; i < 30; ++i) d.frame();  // past the entrance
    EXPECT_EQ(d.rows().size(), 23u);
    // The chip is a toggle: one click narrows 23 rows to Playback's 6, a second on the same chip
    // lifts the category. The extra frame redraws the list from the stored filter.
    d.click("Playback");
    d.frame();
    EXPECT_EQ(d.filter().category, 1u);
    EXPECT_EQ(d.rows().size(), 6u);
    d.click("Playback");
    d.frame();
    EXPECT_EQ(d.filter().category, std::nullopt);
    EXPECT_EQ(d.rows().size(), 23u);
}

TEST(ShortcutsDialog, RowsAndCapsKeepTheirMinimumSizes) {
    DialogScene d;
    for (int i = 0; i < 30; ++i) d.frame();
    for (const auto* row : d.rows()) {
        SCOPED_TRACE(row->label);
        EXPECT_GE(row->rect.height(), 32.0f);
    }
    d.scene.frame([&] {
        d.draw();
        EXPECT_GE(kavri::measure_key_chord("+"), 26.0f);
        EXPECT_GE(kavri::measure_key_chord("B"), 26.0f);
        const float plus = kavri::measure_key_chord("Ctrl++");
        EXPECT_GT(plus, kavri::measure_key_chord("Ctrl") + 26.0f + 8.0f);
        EXPECT_GT(kavri::measure_key_chord("Ctrl / ⌘ + Z"),
                  kavri::measure_key_chord("Ctrl") + kavri::measure_key_chord("⌘ + Z") + 8.0f);
    });
    struct Column {
        float width, widest, expected;
    };
    // The numbers fit a limit of 46 % of the width, held between 156 and 276: 500 gives 230, 620
    // would give 285.2 and stops at 276, 100 would give 46 and is raised to 156. Below that limit
    // the column follows its widest chord, but not under 80.
    const Column columns[] = {
        {620.0f, 400.0f, 276.0f}, {500.0f, 400.0f, 230.0f}, {100.0f, 400.0f, 156.0f},
        {620.0f, 120.0f, 120.0f}, {620.0f, 10.0f, 80.0f},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(kavri::shortcut_key_column(c.width, c.widest), c.expected);
    }
}

TEST(ShortcutsDialog, EmptyStateClearsTheFilter) {
    DialogScene d;
    // Stored before the first frame, with blanks that the message must trim. Clear has to reset
    // the category too, or the list would stay at one group instead of 23 rows.
    kavri::store_shortcut_query(d.scene.kit(), d.spec.id, {"  zzz  ", 2});
    for (int i = 0; i < 30; ++i) d.frame();
    EXPECT_TRUE(d.rows().empty());
    EXPECT_NE(node_labelled(d.scene.kit(), "No shortcuts match “zzz”."), nullptr);
    d.click("Clear");
    d.frame();
    EXPECT_EQ(d.filter().query, "");
    EXPECT_EQ(d.filter().category, std::nullopt);
    EXPECT_EQ(d.rows().size(), 23u);
}

TEST(ShortcutsDialog, TypedQueryLeavesOneRowUnderTheSearchField) {
    DialogScene d;
    for (int i = 0; i < 30; ++i) d.frame();
    const kavri::AccessNode* field = node_labelled(d.scene.kit(), "Filter shortcuts or keys…");
    ASSERT_NE(field, nullptr);
    const kavri::Rect at = field->rect;
    d.scene.click(centre(at), [&] { d.draw(); });
    d.frame({kavri::TextEvent{"undo"}});
    for (int i = 0; i < 3; ++i) d.frame();
    EXPECT_EQ(d.filter().query, "undo");
    const auto rows = d.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->label, "Undo");
    EXPECT_GT(rows[0]->rect.top, at.bottom);
}

TEST(ShortcutsDialog, StoredCategoryBeyondTheGroupsReadsAsNone) {
    DialogScene d;
    kavri::store_shortcut_query(d.scene.kit(), d.spec.id, {"", 3});
    EXPECT_EQ(d.filter().category, std::nullopt);
}

TEST(ShortcutsDialog, OneGroupHasNoChipsAndAnEmptySpecSaysNoResults) {
    DialogScene one;
    one.spec.groups.resize(1);
    for (int i = 0; i < 30; ++i) one.frame();
    EXPECT_EQ(node_labelled(one.scene.kit(), "Vocal Sculpt Tools"), nullptr);  // no chip
    EXPECT_EQ(one.rows().size(), 9u);

    // Without groups or a query there is no filter to lift, hence the plain message and no Clear
    // button.
    DialogScene none;
    none.spec.groups.clear();
    for (int i = 0; i < 30; ++i) none.frame();
    EXPECT_NE(node_labelled(none.scene.kit(), "No matching results"), nullptr);
    EXPECT_EQ(node_labelled(none.scene.kit(), "Clear"), nullptr);
}

TEST(ShortcutsDialog, ClosingForgetsTheFilter) {
    DialogScene d;
    kavri::store_shortcut_query(d.scene.kit(), d.spec.id, {"undo", 2});
    for (int i = 0; i < 30; ++i) {
        d.frame();
        EXPECT_FALSE(d.closed);
    }
    EXPECT_EQ(d.rows().size(), 1u);
    // The Escape pass itself reports the close and removes both stored slots. Drawing again opens
    // a fresh dialog with all 23 rows, not the single one left by “undo” in category 2.
    d.frame({key_press(kavri::Key::Escape)});
    EXPECT_TRUE(d.closed);
    EXPECT_FALSE(kavri::read_ui_state<kavri::ShortcutQuery>(d.scene.kit(), kavri::shortcut_query_id(d.spec.id)));
    EXPECT_FALSE(kavri::read_ui_state<kavri::ShortcutCategory>(d.scene.kit(), kavri::shortcut_category_id(d.spec.id)));
    d.frame();
    EXPECT_FALSE(d.closed);
    EXPECT_EQ(d.filter().query, "");
    EXPECT_EQ(d.rows().size(), 23u);
}

}  // namespace
