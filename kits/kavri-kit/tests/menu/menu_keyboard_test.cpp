/*
 * Drives the fixture's menu bar with key events and checks where the focus lands, which menu is
 * innermost open, which rows are chosen and which keys are left for widgets drawn after the bar.
 * Each fixture test first draws the bar through focus_on or open_by_click, because the ids and
 * rects it needs come from a drawn frame. Keys then go in one per frame, with empty frames where a
 * popup has to settle. The last test draws nothing and calls the stepping function on hand-made
 * entries.
 */
#include <gtest/gtest.h>

#include "kavri/menu/menu_navigation.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::MenuEntry;
using kavri::MenuStep;
using kavri::Modifiers;

struct KeyStep {
    Key key;
    Modifiers modifiers = Modifiers::None;
};

// One table row: the starting focus, the keys and the state expected after the last one has
// settled. The last two members have defaults, so a row that chooses nothing and leaves A's rows
// enabled stops after expected_open.
struct KeyCase {
    const char* name;
    const char* focus;          // the element focused before the keys ("" nothing)
    std::vector<KeyStep> keys;  // one per frame, each followed by settling frames
    const char* expected_focus;
    const char* expected_open;  // innermost open menu, "" none
    std::vector<std::string> expected_chosen = {};
    bool a_rows_enabled = true;
};

// In "Down skips the disabled row" the first Down opens A on A1, and the second passes over A2 and
// lands on A3 with A still open. B stays disabled in the whole table, so Right from menu A goes to
// C.
TEST(MenuKeyboard, KeySequencesFocusAndOpenAsTheRulesSay) {
    const KeyCase cases[] = {
        {"Down on a heading opens it on the first row", "A", {{Key::Down}}, "A1", "A"},
        {"Up on a heading opens it on the last row", "A", {{Key::Up}}, "A3", "A"},
        {"Down skips the disabled row", "A", {{Key::Down}, {Key::Down}}, "A3", "A"},
        {"Down wraps from the last row", "A", {{Key::Down}, {Key::Down}, {Key::Down}}, "A1", "A"},
        {"Up wraps from the first row", "A", {{Key::Down}, {Key::Up}}, "A3", "A"},
        {"End focuses the last row", "A", {{Key::Down}, {Key::End}}, "A3", "A"},
        {"Home focuses the first row", "A", {{Key::Up}, {Key::Home}}, "A1", "A"},
        {"Right on a submenu button opens it on its first row",
         "C",
         {{Key::Down}, {Key::Down}, {Key::Right}},
         "S1",
         "More"},
        {"Left closes the submenu and focuses its button",
         "C",
         {{Key::Down}, {Key::Down}, {Key::Right}, {Key::Left}},
         "More",
         "C"},
        {"Escape closes only the innermost menu",
         "C",
         {{Key::Down}, {Key::Down}, {Key::Right}, {Key::Escape}},
         "More",
         "C"},
        {"A second Escape closes the root menu onto its heading",
         "C",
         {{Key::Down}, {Key::Down}, {Key::Right}, {Key::Escape}, {Key::Escape}},
         "C",
         ""},
        {"Right in a root menu moves to the next enabled menu", "A", {{Key::Down}, {Key::Right}}, "C1", "C"},
        {"Left in the first menu wraps to the last", "A", {{Key::Down}, {Key::Left}}, "C1", "C"},
        {"Right in the last menu wraps to the first", "C", {{Key::Down}, {Key::Right}}, "A1", "A"},
        {"Right in a submenu moves the bar along",
         "C",
         {{Key::Down}, {Key::Down}, {Key::Right}, {Key::Right}},
         "A1",
         "A"},
        {"Right on a closed heading moves the focus only", "A", {{Key::Right}}, "C", ""},
        {"Left on a closed heading wraps", "A", {{Key::Left}}, "C", ""},
        {"Enter chooses the focused row and closes", "A", {{Key::Down}, {Key::Enter}}, "A1", "", {"A1"}},
        {"Space chooses the focused row", "A", {{Key::Down}, {Key::Down}, {Key::Space}}, "A3", "", {"A3"}},
        {"Enter on a closed heading opens it on the first row", "A", {{Key::Enter}}, "A1", "A"},
        {"Enter on a submenu button opens it", "C", {{Key::Down}, {Key::Down}, {Key::Enter}}, "S1", "More"},
        {"Ctrl held: the menu leaves the key", "A", {{Key::Down, Modifiers::Ctrl}}, "A", ""},
        {"Super held still counts", "A", {{Key::Down, Modifiers::Command}}, "A1", "A"},
        {"All rows disabled: Down opens and focuses nothing",
         "A",
         {{Key::Down}, {Key::Down}, {Key::Home}, {Key::End}},
         "A",
         "A",
         {},
         false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarFixture f;
        f.a_rows_enabled = c.a_rows_enabled;
        f.focus_on(c.focus);
        for (const KeyStep& k : c.keys) {
            // The two empty frames after each key let an opened popup measure itself and the focus
            // arrive. Without them the Left that follows Right on More would be sent while the
            // focus is still on the submenu's button.
            f.frames({key_press(k.key, k.modifiers)});
        }
        EXPECT_EQ(f.focused_label(), c.expected_focus);
        EXPECT_EQ(f.open_menu(), c.expected_open);
        EXPECT_EQ(f.chosen, c.expected_chosen);
    }
}

// Down opens A while no row in it can take the focus, so the request for the first row is kept
// instead of dropped. It is met by a plain redraw once A1 is enabled, with no second key press.
TEST(MenuKeyboard, APendingFocusWaitsForAnEnabledRow) {
    MenuBarFixture f;
    f.a_rows_enabled = false;
    f.focus_on("A");
    f.frames({key_press(Key::Down)});
    const KitId menu = f.ids.at("A").with("popup");
    EXPECT_EQ(kavri::read_menu_navigation(f.kit(), menu).pending_focus, 0);
    // Once a row is enabled the pending focus lands on it.
    f.a_rows_enabled = true;
    f.frames({});
    EXPECT_EQ(f.focused_label(), "A1");
    EXPECT_EQ(kavri::read_menu_navigation(f.kit(), menu).pending_focus, kavri::kNoPending);
}

TEST(MenuKeyboard, ASubmenuOpenedWithRightFocusesItsFirstRowInALaterPass) {
    MenuBarFixture f;
    f.focus_on("C");
    f.frames({key_press(Key::Down)});
    f.frames({key_press(Key::Down)});
    ASSERT_EQ(f.focused_label(), "More");
    // A single frame rather than frames(), whose settling frames would already have moved the
    // focus to S1.
    f.frame({key_press(Key::Right)});
    // The submenu measures itself in this pass; the focus is still on its button.
    EXPECT_EQ(f.focused_label(), "More");
    f.frame();
    f.frame();
    EXPECT_EQ(f.focused_label(), "S1");
}

TEST(MenuKeyboard, AFocusElsewhereMakesTheMenuIgnoreTheKeys) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    const KitId elsewhere = KitId::of("another-widget");
    f.kit().focus().request(elsewhere);
    for (const Key k : {Key::Down, Key::Up, Key::Home, Key::End}) {
        f.frame({key_press(k)});
        // seen_after_bar is rebuilt in each draw, so the one-element list means this frame's key
        // passed the open menu unconsumed.
        EXPECT_EQ(f.seen_after_bar, std::vector<Key>{k});
    }
    EXPECT_EQ(f.kit().focus().focused(), elsewhere);
    EXPECT_EQ(f.open_menu(), "A");
}

TEST(MenuKeyboard, HandledKeysAreConsumedBeforeLaterWidgets) {
    MenuBarFixture f;
    f.focus_on("A");
    // Checked after one frame only: the next draw clears seen_after_bar, and an empty list would
    // then prove nothing about the key.
    f.frame({key_press(Key::Down)});
    EXPECT_TRUE(f.seen_after_bar.empty());
    f.frames({});
    f.frame({key_press(Key::Down)});
    EXPECT_TRUE(f.seen_after_bar.empty());
    f.frame({key_press(Key::Escape)});
    EXPECT_TRUE(f.seen_after_bar.empty());
    // With no menu open and nothing focused, the keys stay for others.
    f.kit().focus().surrender(f.ids.at("A"));
    f.frames({});
    f.frame({key_press(Key::Down)});
    EXPECT_EQ(f.seen_after_bar, std::vector<Key>{Key::Down});
}

// Two Downs take the focus to A3, past the disabled A2. Pointer motion ends keyboard mode but
// leaves that focus in place, so the next Down wraps from A3 to A1 and turns the mode on again.
TEST(MenuKeyboard, MovingThePointerLeavesKeyboardMode) {
    MenuBarFixture f;
    f.focus_on("A");
    f.frames({key_press(Key::Down)});
    f.frames({key_press(Key::Down)});
    const KitId menu = f.ids.at("A").with("popup");
    EXPECT_TRUE(kavri::read_menu_navigation(f.kit(), menu).keyboard_active);
    f.frames({move_to({600.0f, 400.0f})});
    EXPECT_FALSE(kavri::read_menu_navigation(f.kit(), menu).keyboard_active);
    // The next arrow resumes from the focused row.
    f.frames({key_press(Key::Down)});
    EXPECT_EQ(f.focused_label(), "A1");
    EXPECT_TRUE(kavri::read_menu_navigation(f.kit(), menu).keyboard_active);
}

// Hover opens a submenu on motion, not on mere presence: after Left closes More, the pointer still
// lies on its button, and the empty frames that follow must not open it again.
TEST(MenuKeyboard, ASubmenuClosedByKeyStaysClosedUnderARestingPointer) {
    MenuBarFixture f;
    f.open_by_click("C");
    const kavri::Point on_more = centre(f.more.response.rect);
    f.frames({move_to(on_more)});
    ASSERT_EQ(f.open_menu(), "More");
    // Hover opened the submenu, so a row in it is given the focus by hand for Left to act from
    // there.
    f.kit().focus().request(f.ids.at("S1"));
    f.frames({key_press(Key::Left)});
    EXPECT_EQ(f.open_menu(), "C");
    f.frames({});
    EXPECT_EQ(f.open_menu(), "C");
    // Moving the pointer reopens it under the hover rule.
    f.frames({move_to({on_more.x + 3.0f, on_more.y})});
    EXPECT_EQ(f.open_menu(), "More");
}

// Only enabled entries count, and a disabled current entry is treated like an absent one: Next
// from b gives a, not c, while Next from a passes over b to c. With nothing to choose from the
// result is empty.
TEST(StepMenuBarIndex, ChoosesAmongTheEnabledEntries) {
    const KitId a{1}, b{2}, c{3}, d{4};
    const std::vector<MenuEntry> bar = {{a, true}, {b, false}, {c, true}, {d, true}};
    const std::vector<MenuEntry> none = {{a, false}, {b, false}};
    struct Case {
        const char* name;
        std::vector<MenuEntry> entries;
        KitId current;
        MenuStep mode;
        bool backwards;
        std::optional<KitId> expected;
    };
    const Case cases[] = {
        {"first", bar, c, MenuStep::First, false, a},
        {"first ignores backwards", bar, c, MenuStep::First, true, a},
        {"last", bar, a, MenuStep::Last, false, d},
        {"next skips the disabled entry", bar, a, MenuStep::Next, false, c},
        {"next wraps", bar, d, MenuStep::Next, false, a},
        {"backwards skips the disabled entry", bar, c, MenuStep::Next, true, a},
        {"backwards wraps", bar, a, MenuStep::Next, true, d},
        {"current absent: first", bar, KitId{99}, MenuStep::Next, false, a},
        {"current absent backwards: last", bar, KitId{99}, MenuStep::Next, true, d},
        {"current disabled: first", bar, b, MenuStep::Next, false, a},
        {"no current: first", bar, KitId{}, MenuStep::Next, false, a},
        {"all disabled", none, a, MenuStep::First, false, std::nullopt},
        {"empty", {}, a, MenuStep::Next, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::step_menu_bar_index(c.entries, c.current, c.mode, c.backwards), c.expected);
    }
}

}  // namespace
