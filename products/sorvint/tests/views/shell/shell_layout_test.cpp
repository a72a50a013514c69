/*
 * Tests the editor shell's layout, status bar, title band, settings shortcut and Chinese texts on
 * the ShellFrames bench. A test sets the view, host or language, settles some frames so the layout
 * is drawn, then sends pointer or key events and reads back node rectangles, stored pane widths or
 * queued actions. Tests that look at actions after an event clear the list first where settling
 * could have filled it. Expected positions are worked out from the window width, the stored pane
 * width and the 8 point split handle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "kavri/hosted/window_titlebar.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/window_hooks.hpp"
#include "sorvint/views/shell/layout.hpp"
#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// Returns a copy of the handle's rectangle, or none when there is no such node, which is how the
// tests tell that a side pane is hidden.
std::optional<kavri::Rect> split_handle(ShellFrames& f, std::string_view id) {
    const kavri::AccessNode* n = f.node(AccessRole::Other, id);
    if (n == nullptr) return std::nullopt;
    return n->rect;
}

// The left handle starts where the left pane ends, so its edge equals that pane's width. The right
// handle sits just before the rail: at the default size 1180 - 236 - 8 = 936. The pairs 1019 and
// 1020, and 759 and 760, stand on either side of the widths where a pane goes away.
TEST(ShellLayout, ThePanesFollowTheWidthAndTheStoredWidths) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float width;
        float left, right;                       // stored
        std::optional<float> left_at, right_at;  // the handles' left edges; none: no such pane
    };
    const Case cases[] = {
        {"default size: the side panel and the rail", 1180.0f, 232.0f, 236.0f, 232.0f, 1180.0f - 236.0f - 8.0f},
        {"stored widths", 1180.0f, 300.0f, 250.0f, 300.0f, 1180.0f - 250.0f - 8.0f},
        {"1019: no rail", 1019.0f, 232.0f, 250.0f, 232.0f, std::nullopt},
        {"1020: the rail again", 1020.0f, 232.0f, 250.0f, 232.0f, 1020.0f - 250.0f - 8.0f},
        {"760: the side panel", 760.0f, 232.0f, 236.0f, 232.0f, std::nullopt},
        {"759: the centre alone", 759.0f, 232.0f, 236.0f, std::nullopt, std::nullopt},
        {"NaN and infinite widths open at the defaults", 1180.0f, kNaN, kInf, 232.0f, 1180.0f - 236.0f - 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFrames f(c.width);
        f.view.left_pane_width = c.left;
        f.view.right_pane_width = c.right;
        f.settle(3);
        const auto left = split_handle(f, "sorvint-left-split");
        const auto right = split_handle(f, "sorvint-right-split");
        // Presence is settled before position, so a pane that should be hidden but shows fails
        // here and the optionals below are read only when both hold a value.
        ASSERT_EQ(left.has_value(), c.left_at.has_value());
        ASSERT_EQ(right.has_value(), c.right_at.has_value());
        if (left) {
            EXPECT_FLOAT_EQ(left->left, *c.left_at);
        }
        if (right) {
            EXPECT_FLOAT_EQ(right->left, *c.right_at);
        }
        // A width that is not shown stays stored.
        EXPECT_EQ(std::isnan(f.view.right_pane_width), std::isnan(c.right));
        // NaN is unequal even to itself, so the value is compared only when finite. At 1019 the
        // rail is hidden, yet its 250 must still be stored.
        if (std::isfinite(c.right)) {
            EXPECT_FLOAT_EQ(f.view.right_pane_width, c.right);
        }
    }
}

// Hiding the rail must not lose its width: after widening, the handle is at 1180 - 250 - 8 = 922,
// not at the default rail's 936.
TEST(ShellLayout, WideningAgainRestoresTheRailAtItsStoredWidth) {
    ShellFrames f(1019.0f);
    f.view.right_pane_width = 250.0f;
    f.settle(3);
    ASSERT_FALSE(split_handle(f, "sorvint-right-split"));
    // The headless window and the bench's own `size` are separate values and have to change
    // together.
    f.headless.resize(1180.0f, 760.0f);
    f.size = {1180.0f, 760.0f};
    f.settle(3);
    const auto right = split_handle(f, "sorvint-right-split");
    ASSERT_TRUE(right);
    EXPECT_FLOAT_EQ(right->left, 1180.0f - 250.0f - 8.0f);
}

// The 420 points cover everything right of the handle, the rail included. The pane stops at 1180 -
// 8 - 420 = 752, although the pointer goes on to 1150.
TEST(ShellLayout, ALeftPaneDraggedRightStopsWhereTheOtherSideKeeps420Points) {
    ShellFrames f;
    f.settle(3);
    const auto handle = split_handle(f, "sorvint-left-split");
    ASSERT_TRUE(handle);
    const kavri::Point grip = centre(*handle);
    // The pointer reaches the handle a frame before the press, so the press lands on something
    // already under it.
    f.frame({move_to(grip)});
    f.frame({press_at(grip)});
    // Moves in steps of 100 points, one per frame, like a real drag; the last step to 1150 follows
    // separately because the steps need not end there.
    for (float x = grip.x; x < 1150.0f; x += 100.0f) f.frame({move_to({x, grip.y})});
    f.frame({move_to({1150.0f, grip.y})});
    f.frame({release_at({1150.0f, grip.y})});
    EXPECT_FLOAT_EQ(f.view.left_pane_width, 1180.0f - 8.0f - 420.0f);
}

TEST(ShellLayout, TheStatusBarSitsAtTheBottomWithTheStatusAndTheRate) {
    ShellFrames f;
    f.settle(3);
    const kavri::AccessNode* message = f.node(AccessRole::Label, "Hosted by your DAW");
    ASSERT_NE(message, nullptr);
    // Joins the snapshot's meter rate and the host's format name, both set by ShellFrames.
    EXPECT_EQ(message->value, "44100 Hz · VST3");
    // The message must lie within the lowest 29 points, from 731 to 760.
    EXPECT_GE(message->rect.top, 760.0f - 29.0f);
    EXPECT_LE(message->rect.bottom, 760.0f);
}

TEST(ShellTitleBar, AClickOnTheLogoQueuesAboutOnceEvenWhenTheFrameQueuesItToo) {
    ShellFrames f;
    // Runs after the shell in every drawn frame, so the click's action meets an equal one that is
    // queued in the same frame.
    f.also = [&] { push_editor_action(f.actions, action::SetAboutOpen{true}); };
    f.settle(3);
    f.actions.clear();
    const kavri::AccessNode* logo = f.node(AccessRole::Other, "Sorvint · About");
    ASSERT_NE(logo, nullptr);
    const kavri::Point p = centre(logo->rect);
    f.frame({move_to(p)});
    // Drops what the move's frame queued, leaving the list to the press and release alone.
    f.actions.clear();
    f.frame({press_at(p)});
    f.frame({release_at(p)});
    // push_editor_action() has to keep equal actions single: several frames queue About, and one
    // entry remains.
    EXPECT_EQ(f.actions, (EditorActionList{action::SetAboutOpen{true}}));
}

TEST(ShellTitleBar, DragsAndDoubleClicksOnTheBandAskTheWindowForNothing) {
    ShellFrames f;
    // Records what the shell asks of its window, so an empty list shows that neither the drag nor
    // the double click asked for anything.
    auto hooks = std::make_shared<kavri::testing::RecordingWindowHooks>();
    kavri::install_window_hooks(f.kit(), hooks);
    f.settle(3);
    // Free space of the band: right of the menu titles.
    const kavri::Point free{900.0f, 22.0f};
    f.frame({move_to(free)});
    f.frame({press_at(free)});
    f.frame({move_to({700.0f, 30.0f})});
    f.frame({release_at({700.0f, 30.0f})});
    // This press and the next one at the same point differ in the last field, 1 and then 2, which
    // makes the second a double click.
    f.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, free.x, free.y, kavri::Modifiers::None, 1}});
    f.frame({release_at(free)});
    f.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, free.x, free.y, kavri::Modifiers::None, 2}});
    f.frame({release_at(free)});
    EXPECT_TRUE(hooks->requests.empty());
    for (const kavri::AccessNode& n : f.kit().access_nodes()) {
        // Only nodes wholly within the title band are looked at; a Close button further down would
        // be no window button.
        if (n.rect.bottom <= kavri::kTitlebarHeight) {
            EXPECT_NE(n.label, "Close");
            EXPECT_NE(n.label, "Minimize");
            EXPECT_NE(n.label, "Maximize");
        }
    }
    EXPECT_TRUE(f.actions.empty());
}

TEST(ShellTitleBar, TheSettingsSheetIsDrawnOnceAndOnlyWhileThePanelIsOpen) {
    for (const EditorPanel panel : {EditorPanel::None, EditorPanel::Settings}) {
        SCOPED_TRACE(static_cast<int>(panel));
        ShellFrames f;
        f.view.open_panel = panel;
        f.settle();
        // The sheet is the only Window node expected, so a count of 1 also rules out drawing it
        // twice.
        EXPECT_EQ(f.nodes(AccessRole::Window).size(), panel == EditorPanel::None ? 0u : 1u);
    }
}

// The shortcut toggles: it asks for None while the sheet is open. Ctrl and Command both work, but
// adding Shift or holding no modifier must queue nothing.
TEST(ShellShortcuts, CtrlCommaOpensAndClosesTheSettingsSheet) {
    struct Case {
        const char* name;
        EditorPanel open;
        kavri::Modifiers modifiers;
        std::optional<EditorPanel> asked;  // none: nothing queued
    };
    const Case cases[] = {
        {"Ctrl+Comma while closed", EditorPanel::None, kavri::Modifiers::Ctrl, EditorPanel::Settings},
        {"Command+Comma while closed", EditorPanel::None, kavri::Modifiers::Command, EditorPanel::Settings},
        {"Ctrl+Comma while open", EditorPanel::Settings, kavri::Modifiers::Ctrl, EditorPanel::None},
        {"a plain comma", EditorPanel::None, kavri::Modifiers::None, std::nullopt},
        {"Ctrl+Shift+Comma", EditorPanel::None, kavri::Modifiers::Ctrl | kavri::Modifiers::Shift, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFrames f;
        f.view.open_panel = c.open;
        f.settle(2);
        f.actions.clear();
        f.frame({kavri::KeyEvent{kavri::Key::Comma, true, false, c.modifiers}});
        // Looks for a ShowPanel among whatever the frame queued, so other actions do not disturb
        // the result.
        const auto shown = std::find_if(f.actions.begin(), f.actions.end(), [](const EditorAction& a) {
            return std::holds_alternative<action::ShowPanel>(a);
        });
        // Stops the test on a mismatch, since reading `shown` below would otherwise go through the
        // end iterator.
        ASSERT_EQ(shown != f.actions.end(), c.asked.has_value());
        if (c.asked) {
            EXPECT_EQ(std::get<action::ShowPanel>(*shown).panel, *c.asked);
        }
    }
}

}  // namespace
}  // namespace sorvint::testing

namespace sorvint::testing {
namespace {

TEST(ShellLayout, InChineseTheTitleMenusAndStatusReadChinese) {
    ShellFrames f;
    // Set before the first frame, so every text read below was drawn in Chinese.
    f.set_language(kavri::UiLanguage::SimplifiedChinese);
    f.settle(3);
    EXPECT_NE(f.node(kavri::AccessRole::Label, "宿主工程"), nullptr);
    EXPECT_NE(f.node(kavri::AccessRole::Label, "由宿主托管"), nullptr);
    std::vector<std::string> titles;
    for (const kavri::AccessNode& n : f.nodes(kavri::AccessRole::Menu)) titles.push_back(n.label);
    EXPECT_EQ(titles, (std::vector<std::string>{"音色", "编辑", "视图", "帮助"}));
}

}  // namespace
}  // namespace sorvint::testing
