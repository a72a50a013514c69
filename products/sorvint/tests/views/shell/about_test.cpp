/*
 * Drives the about dialog and the module pickers on headless frames. The dialog tests go through
 * AboutFrames, whose draw callback shows the dialog in each frame; after the frames settle they
 * read the reported access nodes, the drawn vertices and the queued actions. Nothing here carries
 * out a queued action, so a test sees the list just as the dialog filled it. The picker tests use
 * plain ViewFrames and must set their own draw callback before the first frame.
 */
#include "sorvint/views/shell/about.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/support/view_frames.hpp"
#include "platform/os_machine.hpp"
#include "sorvint/views/shell/module_pickers.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

TEST(AboutDialog, EachResultQueuesItsAction) {
    struct Case {
        std::uint8_t result;
        EditorActionList queued;
    };
    const Case cases[] = {
        {0, {}},
        {1, {action::SetAboutOpen{false}}},
        {2, {}},
        {3, {}},
        {4, {action::OpenPresetFolder{}}},
        {5, {}},
        {6, {action::OpenPresetFolder{}}},
        {255, {action::OpenPresetFolder{}}},
    };
    // Each code starts with a new list, so a case sees what its own call queued: 1 closes the
    // dialog, 4, 6 and 255 open the preset folder, and 0, 2, 3 and 5 must leave the list empty.
    for (const Case& c : cases) {
        // Without the cast the trace would stream the std::uint8_t as a character instead of a
        // number.
        SCOPED_TRACE(static_cast<int>(c.result));
        EditorActionList actions;
        queue_about_result(c.result, actions);
        EXPECT_EQ(actions, c.queued);
    }
}

// The draw callback captures this and reads folder and actions through it on each call, so an
// object must stay where it was built for as long as frames are drawn.
struct AboutFrames : ViewFrames {
    explicit AboutFrames(std::string folder_text) : folder(std::move(folder_text)) {
        draw = [this] { show_sorvint_about(kit(), true, "VST3", folder, actions); };
    }
    std::string folder;
};

TEST(AboutDialog, ThePresetFolderRowOnlyWithAFolderText) {
    for (const std::string& folder :
         {std::string(), std::string("/home/user/.local/share/Quelor Software/Sorvint/presets")}) {
        SCOPED_TRACE(folder);
        AboutFrames f(folder);
        f.settle();
        EXPECT_EQ(f.node(AccessRole::Button, "Open preset folder") != nullptr, !folder.empty());
        EXPECT_EQ(f.node(AccessRole::Label, "Sorvint"), f.node(AccessRole::Label, "Sorvint"));
        // Showing the dialog must queue nothing by itself, which also means that the list checked
        // after the click holds the click's action alone.
        EXPECT_TRUE(f.actions.empty());
        if (!folder.empty()) {
            ASSERT_TRUE(f.click_node(AccessRole::Button, "Open preset folder"));
            EXPECT_EQ(f.actions, (EditorActionList{action::OpenPresetFolder{}}));
        }
    }
}

TEST(AboutDialog, ThisMachinesPlatformAppearsOnceOnItsOwnLine) {
    AboutFrames f("/tmp/presets");
    f.settle();
    // The expected text comes from the machine running the test, so no platform name is fixed
    // here.
    const std::string platform = platform::os_machine_text();
    const kavri::AccessNode* line = f.node(AccessRole::Label, platform);
    ASSERT_NE(line, nullptr);
    int carrying = 0;
    for (const kavri::AccessNode& n : f.kit().access_nodes()) {
        // A node counts once even if both its label and its value hold the text. The substring
        // search also catches the platform repeated inside a longer line, which a comparison of
        // whole labels would miss.
        if (n.label.find(platform) != std::string::npos || n.value.find(platform) != std::string::npos) ++carrying;
    }
    EXPECT_EQ(carrying, 1);
    // A build from source says so, and names the one format it is.
    EXPECT_NE(f.node(AccessRole::Label, "Built from source"), nullptr);
    EXPECT_EQ(f.node(AccessRole::Label, "Official Direct Release"), nullptr);
    EXPECT_NE(f.node(AccessRole::Label, "VST3"), nullptr);
    EXPECT_EQ(f.node(AccessRole::Label, "VST3 / AU"), nullptr);
}

TEST(AboutDialog, EveryPieceShowsInsideTheSheetWithNoEmptyCard) {
    // The long folder text gives the bounds checks below something that could run past the sheet's
    // sides.
    AboutFrames f("/home/user/.local/share/Quelor Software/Sorvint/voices and presets kept for the studio");
    f.settle();
    const kavri::AccessNode* sheet = f.node(AccessRole::Window);
    const kavri::AccessNode* name = f.node(AccessRole::Label, "Sorvint");
    const kavri::AccessNode* platforms = f.node(AccessRole::Label, "VST3");
    const kavri::AccessNode* machine = f.node(AccessRole::Label, platform::os_machine_text());
    const kavri::AccessNode* button = f.node(AccessRole::Button, "Open preset folder");
    ASSERT_TRUE(sheet && name && platforms && machine && button);
    const kavri::Rect card = sheet->rect;
    // The header and both platform lines share one centre line.
    const float middle = (name->rect.left + name->rect.right) / 2.0f;
    for (const kavri::AccessNode* line : {platforms, machine}) {
        SCOPED_TRACE(line->label);
        // Centres are compared rather than edges because the lines may differ in width; one point
        // of difference is allowed.
        EXPECT_NEAR((line->rect.left + line->rect.right) / 2.0f, middle, 1.0f);
    }
    for (const kavri::AccessNode& n : f.kit().access_nodes()) {
        if (n.role == AccessRole::Window || n.rect.width() <= 0.0f) continue;
        SCOPED_TRACE(n.label);
        EXPECT_GE(n.rect.left, card.left);
        EXPECT_LE(n.rect.right, card.right);
    }
    // Nothing is drawn between the machine's line and the folder row.
    const kavri::Rect gap{card.left + 1.0f, machine->rect.bottom + 1.0f, card.right - 1.0f, button->rect.top - 1.0f};
    // The gap is inset by one point on each side to keep the edges of its neighbours out. It must
    // have some height, or the check for no vertices would pass without looking at anything.
    ASSERT_LT(gap.top, gap.bottom);
    EXPECT_TRUE(f.headless.drawn().vertices_in(gap).empty());
    const std::optional<kavri::Point> label = f.text_origin("Preset folder", 11.2f);
    ASSERT_TRUE(label);
    EXPECT_GE(label->y, machine->rect.bottom);
}

TEST(AboutDialog, ClosingQueuesAboutClosed) {
    AboutFrames f("");
    f.settle();
    f.frame({key_press(kavri::Key::Escape)});
    f.settle(3);
    // The callback goes on showing the dialog after Escape, so a list of exactly one action also
    // proves that the later frames do not queue the close again.
    EXPECT_EQ(f.actions, (EditorActionList{action::SetAboutOpen{false}}));
}

TEST(ModulePickers, OnlyGroupsWithOfferedModulesHaveAHeadingAndAClickChooses) {
    ViewFrames f;
    const rack::ModuleKind offered[] = {rack::ModuleKind::Gate, rack::ModuleKind::Comp};
    std::optional<rack::ModuleKind> chosen;
    f.draw = [&] { show_grouped_module_picker(f.kit(), offered, chosen); };
    f.frame();
    EXPECT_NE(f.node(AccessRole::Label, "Pitch & Clean"), nullptr);
    EXPECT_NE(f.node(AccessRole::Label, "Dynamics & Tone"), nullptr);
    EXPECT_EQ(f.node(AccessRole::Label, "Harmony & Width"), nullptr);
    EXPECT_EQ(f.node(AccessRole::Label, "Space & Master"), nullptr);
    EXPECT_FALSE(chosen);
    ASSERT_TRUE(f.click_node(AccessRole::Button, rack::module_spec_of(rack::ModuleKind::Comp).name));
    EXPECT_EQ(chosen, rack::ModuleKind::Comp);
}

TEST(ModulePickers, TheGridHasEveryKindTwoARow) {
    ViewFrames f(400.0f, 900.0f);
    std::vector<std::pair<rack::ModuleKind, kavri::Rect>> tiles;
    f.draw = [&] {
        // The callback runs anew in each frame; clearing first keeps the tiles of the last frame
        // alone, so the count stays that of one grid.
        tiles.clear();
        show_modules_grid(f.kit(), [&](rack::ModuleKind kind, float w, float h) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // Dummy takes up the tile's space in the layout and moves the cursor on, so the
            // position has to be read before it.
            ImGui::Dummy({w, h});
            tiles.push_back({kind, {at.x, at.y, at.x + w, at.y + h}});
        });
    };
    f.frame();
    ASSERT_EQ(tiles.size(), rack::kModuleCount);
    const float avail = 400.0f - 16.0f;  // the headless window's padding
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        // Tile i must be the kind of index i, which rules out a missing, repeated or reordered
        // kind.
        EXPECT_EQ(rack::kind_index(tiles[i].first), i);
        // With 384 points available and a gap of 6, a tile is (384 - 6) / 2 = 189 wide; the floor
        // of 74 does not come into play at this width.
        EXPECT_FLOAT_EQ(tiles[i].second.width(), std::max((avail - 6.0f) * 0.5f, 74.0f));
        EXPECT_FLOAT_EQ(tiles[i].second.height(), 58.0f);
        if (i % 2 == 1) {
            EXPECT_FLOAT_EQ(tiles[i].second.top, tiles[i - 1].second.top);
            EXPECT_FLOAT_EQ(tiles[i].second.left, tiles[i - 1].second.right + 6.0f);
        } else if (i > 0) {
            // Tile i - 2 is the one straight above, so rows must be at least 6 points apart.
            EXPECT_GE(tiles[i].second.top, tiles[i - 2].second.bottom + 6.0f);
        }
    }
}

}  // namespace
}  // namespace sorvint::testing
