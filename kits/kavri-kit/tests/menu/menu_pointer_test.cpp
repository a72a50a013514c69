/*
 * Drives the same bar with pointer events and checks which menu opens, switches or closes and
 * which rows get chosen. Tests draw a frame first and then aim at the rects that frame reported,
 * since no position of a heading or row is fixed here. Hover rules depend on motion and its
 * direction, so the path of the pointer matters as much as where it ends. The last test adds a
 * button under the popup to see which of the two a click reaches.
 */
#include <gtest/gtest.h>

#include "kavri/buttons.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;

TEST(MenuPointer, AClickOpensTheHeadingsMenuAndAClickOutsideClosesIt) {
    MenuBarFixture f;
    f.frame();
    EXPECT_EQ(f.open_menu(), "");
    f.click(centre(f.a.response.rect));
    EXPECT_EQ(f.open_menu(), "A");
    // Below its heading.
    EXPECT_GE(f.rows.at("A1").rect.top, f.a.response.rect.bottom);
    f.click({700.0f, 500.0f});
    EXPECT_EQ(f.open_menu(), "");
    EXPECT_TRUE(f.chosen.empty());
}

// Escape closes a menu the pointer opened and leaves no focus ring on its heading.
TEST(MenuPointer, EscapeClosesAClickedMenuWithNothingFocused) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    f.frames({key_press(Key::Escape)});
    EXPECT_EQ(f.open_menu(), "");
    EXPECT_FALSE(f.kit().focus().focused().has_value());
}

TEST(MenuPointer, AClickOnTheOpenHeadingClosesItsMenu) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    f.click(centre(f.a.response.rect));
    EXPECT_EQ(f.open_menu(), "");
}

TEST(MenuPointer, HoverSwitchesBarMenusWithoutAFrameShowingBoth) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    const kavri::Point start = centre(f.a.response.rect);
    const kavri::Point end = centre(f.c.response.rect);
    // Across the bar in steps, skipping nothing; B is disabled and keeps A open.
    bool seen_c = false;
    // t runs from 1/12 to 1, so the last step ends on C's centre. Both menus are checked in each
    // frame, as an overlap lasting a single frame would be gone from the final state.
    for (int i = 1; i <= 12; ++i) {
        const float t = static_cast<float>(i) / 12.0f;
        f.frame({move_to({start.x + (end.x - start.x) * t, start.y})});
        EXPECT_FALSE(f.a.shown && f.c.shown) << "step " << i;
        EXPECT_FALSE(f.b.shown) << "step " << i;
        seen_c = seen_c || f.c.shown;
    }
    f.frame();
    EXPECT_TRUE(seen_c);
    EXPECT_EQ(f.open_menu(), "C");
    EXPECT_EQ(f.focused_label(), "C");
    EXPECT_TRUE(f.chosen.empty());
}

// The text event shares the frame with the motion, so the pass is not motion alone and A stays
// open, even in the empty frame after it with the pointer resting on C.
TEST(MenuPointer, MotionInAPassWithOtherInputDoesNotSwitch) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    const kavri::Point on_c = centre(f.c.response.rect);
    f.frame({move_to(on_c), kavri::TextEvent{"x"}});
    f.frame();
    EXPECT_EQ(f.open_menu(), "A");
    // The next pass of motion alone switches.
    f.frames({move_to({on_c.x + 1.0f, on_c.y})});
    EXPECT_EQ(f.open_menu(), "C");
}

TEST(MenuPointer, HoverOntoADisabledHeadingLeavesTheOpenMenu) {
    MenuBarFixture f;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    const kavri::Rect a1 = f.rows.at("A1").rect;
    for (int i = 0; i < 3; ++i) {
        // Each round shifts the pointer by one more unit, so each frame brings real motion and not
        // a resting pointer.
        f.frame({move_to({centre(f.b.response.rect).x + static_cast<float>(i), centre(f.b.response.rect).y})});
        EXPECT_EQ(f.open_menu(), "A");
    }
    EXPECT_EQ(f.rows.at("A1").rect, a1);
}

TEST(MenuPointer, AHeadingTurnedDisabledAfterTheSwitchRollsBack) {
    MenuBarFixture f;
    f.b_enabled = true;
    f.open_by_click("A");
    ASSERT_EQ(f.open_menu(), "A");
    // B was enabled in the last pass, the switch happens, then B is drawn disabled.
    f.b_enabled = false;
    // The switch goes by the entries of the last pass, where B was enabled. This pass then draws B
    // disabled, gets discarded with the reason checked below, and A is the open menu again.
    f.frame({move_to(centre(f.b.response.rect))});
    EXPECT_FALSE(f.b.shown);
    EXPECT_NE(std::find(f.kit().discard_reasons().begin(), f.kit().discard_reasons().end(),
                        "menu hover target became disabled this pass"),
              f.kit().discard_reasons().end());
    f.frame();
    f.frame();
    EXPECT_EQ(f.open_menu(), "A");
    EXPECT_FALSE(f.b.shown);
}

TEST(MenuPointer, ASubmenuOpensOnHoverAndStaysOpenWhileThePointerHeadsForIt) {
    MenuBarFixture f;
    f.open_by_click("C");
    ASSERT_EQ(f.open_menu(), "C");
    const kavri::Rect more = f.more.response.rect;
    // Well left of the button's right edge, so that the later move to 4 units from that edge goes
    // 36 units towards the submenu while it drops onto C3.
    const kavri::Point on_more{more.right - 40.0f, centre(more).y};
    f.frames({move_to(on_more)});
    ASSERT_EQ(f.open_menu(), "More");
    const kavri::Rect s1 = f.rows.at("S1").rect;
    EXPECT_GT(s1.left, more.right);

    // A diagonal move toward the submenu that crosses C3 keeps it open...
    const kavri::Rect c3 = f.rows.at("C3").rect;
    f.frames({move_to({more.right - 4.0f, centre(c3).y})});
    // Shows that the pointer really is on C3, so the submenu stays open because of the direction
    // and not because the row was missed.
    EXPECT_TRUE(f.rows.at("C3").hovered);
    EXPECT_EQ(f.open_menu(), "More");
    f.frames({move_to(centre(s1))});
    EXPECT_EQ(f.open_menu(), "More");

    // ...while a move straight down onto C3 closes it.
    f.frames({move_to(on_more)});
    ASSERT_EQ(f.open_menu(), "More");
    f.frames({move_to({on_more.x, centre(c3).y})});
    EXPECT_EQ(f.open_menu(), "C");
}

TEST(MenuPointer, AChosenRowIsReportedOnceAndClosesTheWholeChain) {
    MenuBarFixture f;
    f.open_by_click("C");
    f.frames({move_to({f.more.response.rect.right - 40.0f, centre(f.more.response.rect).y})});
    ASSERT_EQ(f.open_menu(), "More");
    const kavri::Point s2 = centre(f.rows.at("S2").rect);
    // Enters the submenu at S1 and only then goes down to S2, which keeps the last move inside the
    // submenu.
    f.frames({move_to({s2.x, f.rows.at("S1").rect.top + 2.0f})});
    f.frames({move_to(s2)});
    f.click(s2);
    EXPECT_EQ(f.chosen, std::vector<std::string>{"S2"});
    EXPECT_EQ(f.open_menu(), "");
    EXPECT_FALSE(f.c.shown);
}

TEST(MenuPointer, AClickInsideAPopupDoesNotReachTheWidgetBelow) {
    MenuBarFixture f;
    int below_clicks = 0;
    const auto draw = [&] {
        f.draw();
        ImGui::SetCursorScreenPos({0.0f, 30.0f});
        if (kavri::show_text_button(kavri::set_button_width(kavri::secondary_button("Under"), 400.0f)).clicked) {
            ++below_clicks;
        }
    };
    // The fixture's own frame() and click() would draw the bar without the button, so this test
    // sends its frames through its own draw.
    const auto frame = [&](std::vector<InputEvent> e) { f.headless.frame(e, draw); };
    frame({});
    const kavri::Point a = centre(f.a.response.rect);
    frame({move_to(a), press_at(a)});
    frame({release_at(a)});
    frame({});
    frame({});
    ASSERT_EQ(f.open_menu(), "A");
    const kavri::Point a1 = centre(f.rows.at("A1").rect);
    frame({move_to(a1), press_at(a1)});
    frame({release_at(a1)});
    frame({});
    EXPECT_EQ(f.chosen, std::vector<std::string>{"A1"});
    EXPECT_EQ(below_clicks, 0);
    // With the menu closed the same click reaches it.
    frame({press_at(a1)});
    frame({release_at(a1)});
    EXPECT_EQ(below_clicks, 1);
    // A menu opened again lies above the window that took the last click.
    frame({move_to(a), press_at(a)});
    frame({release_at(a)});
    frame({});
    frame({});
    ASSERT_EQ(f.open_menu(), "A");
    frame({move_to(a1), press_at(a1)});
    frame({release_at(a1)});
    // Still 1 from the click made while the menu was closed; the second menu click adds only to
    // the chosen rows.
    EXPECT_EQ(below_clicks, 1);
    EXPECT_EQ(f.chosen, (std::vector<std::string>{"A1", "A1"}));
}

}  // namespace
