/*
 * Checks that the fixed points and rectangles of click_points.hpp still match the controls of the
 * shell as it is laid out at its default size. Each test settles a ShellFrames and compares the
 * constants with the rectangles of the access nodes. Menus, the language list and the popover are
 * opened by clicking the same constants, so a step depends on the ones before it. Where a click
 * just queues an action, the test sets the view state itself to have the next surface drawn.
 */
#include "editor/click_points.hpp"

#include <gtest/gtest.h>

#include <string>

#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// A missing node ends this helper alone, not the calling test, which goes on with its next step.
// The null check has to come first because the rectangle is read through the pointer.
void expect_inside(const kavri::AccessNode* node, kavri::Point p, const char* what) {
    ASSERT_NE(node, nullptr) << what << ": no such control at 1180 x 760";
    EXPECT_TRUE(node->rect.contains(p)) << what << " moved: the point (" << p.x << ", " << p.y
                                        << ") lies outside its control (" << node->rect.left << ", " << node->rect.top
                                        << ", " << node->rect.right << ", " << node->rect.bottom
                                        << "); update editor/click_points.hpp";
}

// Shared edges count as inside, so a rectangle lies within itself.
bool within(const kavri::Rect& inner, const kavri::Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The smallest rectangle holding both.
kavri::Rect spanning(const kavri::Rect& a, const kavri::Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

TEST(ClickPoints, EachPointLiesInItsControlAtTheDefaultSize) {
    ShellFrames f;
    f.settle(3);
    expect_inside(f.node(AccessRole::Menu, "Voice"), kVoiceMenuHeading, "the Voice heading");
    expect_inside(f.node(AccessRole::Menu, "View"), kViewMenuHeading, "the View heading");
    expect_inside(f.node(AccessRole::RadioButton, "Voices"), kVoicesTab, "the Voices tab");
    expect_inside(f.node(AccessRole::RadioButton, "Modules"), kModulesTab, "the Modules tab");
    expect_inside(f.node(AccessRole::Button, "Add FX"), kAddFxButton, "the rack toolbar's Add FX");
    // The click goes to the constant and not to the node's centre, which shows that the point
    // really opens the menu; the frames after it let the menu appear before its rows are looked
    // up.
    f.click(kViewMenuHeading);
    f.settle(5);
    expect_inside(f.node(AccessRole::MenuItem, "Settings…"), kSettingsMenuRow, "the View menu's Settings… row");
    f.click(kSettingsMenuRow);
    // The list keeps what was queued since the start, so this also shows that the click on the
    // heading queued nothing.
    ASSERT_EQ(f.actions, (EditorActionList{action::ShowPanel{EditorPanel::Settings}}));
    f.view.open_panel = EditorPanel::Settings;  // as the executor does after the frame
    f.settle();
    const kavri::AccessNode* sheet = f.node(AccessRole::Window, "Settings");
    ASSERT_NE(sheet, nullptr);
    // The constant may be smaller than the drawn sheet but must not reach outside it.
    EXPECT_TRUE(within(kSettingsSheet, sheet->rect))
        << sheet->rect.left << ", " << sheet->rect.top << ", " << sheet->rect.right << ", " << sheet->rect.bottom;
    // The area beside the sheet is tested by its top right corner, which must miss the drawn
    // sheet.
    EXPECT_FALSE(sheet->rect.contains({kBesideSettingsSheet.right, kBesideSettingsSheet.top}));
    // The select is looked up by the language it shows, so this works while the shell is still in
    // English and has to come before German is chosen.
    expect_inside(f.node(AccessRole::ComboBox, "English"), kLanguageSelect, "the settings' language select");
    f.click(kLanguageSelect);
    f.settle(5);
    expect_inside(f.node(AccessRole::ListItem, "Deutsch"), kGermanOption, "Deutsch in the open language list");
    f.click(kGermanOption);
    // Reading the language back shows that the click took effect, which goes further than finding
    // the point inside the option's rectangle.
    EXPECT_EQ(kavri::read_active_language(f.kit()), kavri::UiLanguage::German);
}

TEST(ClickPoints, TheBandsAndPanesLieBetweenTheirEdges) {
    ShellFrames f;
    f.settle(3);
    const kavri::AccessNode* left = f.node(AccessRole::Other, "sorvint-left-split");
    const kavri::AccessNode* right = f.node(AccessRole::Other, "sorvint-right-split");
    const kavri::AccessNode* voices = f.node(AccessRole::RadioButton, "Voices");
    ASSERT_TRUE(left && right && voices);
    const auto text = [](const kavri::Rect& r) {
        return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
               std::to_string(r.bottom);
    };
    // From left to right the order is voices pane, left split, rack column, right split, studio
    // rail. Neighbours may touch but not overlap.
    EXPECT_LE(kVoicesPane.right, left->rect.left) << text(left->rect);
    EXPECT_GE(kRackColumn.left, left->rect.right) << text(left->rect);
    EXPECT_LE(kRackColumn.right, right->rect.left) << text(right->rect);
    EXPECT_GE(kStudioRail.left, right->rect.right) << text(right->rect);
    // Here the control must fit inside the constant, the other way round from the point checks,
    // because kSideTabs is an area around the tabs.
    EXPECT_TRUE(within(voices->rect, kSideTabs)) << text(voices->rect);
    // The body's tabs begin the pane's 10-point margin below the deck; the
    // status bar is the last 29 points.
    EXPECT_FLOAT_EQ(kDeckBand.top, kTitleBand.bottom);
    EXPECT_LE(kDeckBand.bottom, voices->rect.top) << text(voices->rect);
    // Together with the line above, this lets the tab start from 0 to just under 14 points below
    // the deck, a small leeway around the 10-point margin.
    EXPECT_GT(kDeckBand.bottom + 14.0f, voices->rect.top) << text(voices->rect);
    // The three panes must fill the height between the deck and the status bar exactly, so a
    // change to either band has to be carried over to each pane.
    for (const kavri::Rect& pane : {kVoicesPane, kRackColumn, kStudioRail}) {
        EXPECT_FLOAT_EQ(pane.top, kDeckBand.bottom);
        EXPECT_FLOAT_EQ(pane.bottom, kStatusBand.top);
    }
    EXPECT_FLOAT_EQ(kStatusBand.bottom - kStatusBand.top, 29.0f);
}

TEST(ClickPoints, TheVoiceMenuAreaLiesInTheOpenMenu) {
    ShellFrames f;
    f.settle(3);
    f.click(kVoiceMenuHeading);
    f.settle(5);
    const kavri::AccessNode* first = f.node(AccessRole::MenuItem, "Save voice…");
    ASSERT_NE(first, nullptr);
    kavri::Rect menu = first->rect;
    // The menu's extent is taken as the union of its rows, so any padding around them is not
    // counted and the constant must stay within the rows.
    for (const kavri::AccessNode& n : f.nodes(AccessRole::MenuItem)) menu = spanning(menu, n.rect);
    EXPECT_TRUE(within(kVoiceMenuArea, menu))
        << menu.left << ", " << menu.top << ", " << menu.right << ", " << menu.bottom;
}

TEST(ClickPoints, TheSaveFlowsPointsLieInTheBrowserAndTheDialog) {
    ShellFrames f;
    f.settle(3);
    expect_inside(f.node(AccessRole::Button, "Save"), kBrowserSave, "the browser's Save");
    const kavri::AccessNode* none_yet = f.node(AccessRole::Label, "none yet");
    ASSERT_NE(none_yet, nullptr);
    // As with the side tabs, the area must hold the node: the label shown in place of saved voices
    // has to lie inside the list's rectangle.
    EXPECT_TRUE(within(none_yet->rect, kVoicesList)) << none_yet->rect.left << ", " << none_yet->rect.top << ", "
                                                     << none_yet->rect.right << ", " << none_yet->rect.bottom;
    f.click(kBrowserSave);
    ASSERT_EQ(f.actions, (EditorActionList{action::OpenSaveDialog{}}));
    f.view.save_dialog_open = true;  // as the executor does after the frame
    f.view.save_dialog_requested = true;
    f.settle();
    expect_inside(f.node(AccessRole::TextInput, "Voice name"), kSaveNameField, "the name field");
    // The dialog's window and its button carry the same label, so the role is what tells them
    // apart.
    expect_inside(f.node(AccessRole::Button, "Save voice"), kSaveDialogSave, "the dialog's save button");
    const kavri::AccessNode* dialog = f.node(AccessRole::Window, "Save voice");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(within(kSaveDialog, dialog->rect))
        << dialog->rect.left << ", " << dialog->rect.top << ", " << dialog->rect.right << ", " << dialog->rect.bottom;
}

TEST(ClickPoints, TheRailsMasterControlsAndThePeakGuardPopover) {
    ShellFrames f;
    f.settle(3);
    const kavri::AccessNode* level = f.node(AccessRole::Slider, "Level");
    // Both ends of the drag are tested against the same fader, as a level drag has to start and
    // end on it.
    expect_inside(level, kRailLevelDragStart, "the rail's level fader where the drag starts");
    expect_inside(level, kRailLevelDragEnd, "the rail's level fader where the drag ends");
    expect_inside(f.node(AccessRole::Button, "Peak Guard"), kRailPeakGuardButton, "the rail's Peak Guard button");
    f.click(kRailPeakGuardButton);
    f.settle(3);
    // The guard's switch and the two mode segments span the area.
    const kavri::AccessNode* toggle = f.node(AccessRole::CheckBox, "Peak Guard");
    ASSERT_NE(toggle, nullptr);
    // The area starts as the switch's rectangle and grows by each mode segment. All three nodes
    // must exist, or the union would be too small and the check below would mislead.
    kavri::Rect popover = toggle->rect;
    for (const char* segment : {"Live monitoring", "True peak"}) {
        const kavri::AccessNode* n = f.node(AccessRole::RadioButton, segment);
        ASSERT_NE(n, nullptr) << segment;
        popover = spanning(popover, n->rect);
    }
    EXPECT_TRUE(within(kPeakGuardPopoverArea, popover))
        << popover.left << ", " << popover.top << ", " << popover.right << ", " << popover.bottom;
}

}  // namespace
}  // namespace sorvint::testing
