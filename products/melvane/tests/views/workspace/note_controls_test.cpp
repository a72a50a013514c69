/*
 * Checks the row of pitch nudge buttons, first as plain layout arithmetic and then by clicking it
 * in a test frame. The fixture draws the row for a target, either one note with its pitch or a
 * list of note ids, and the tests read the single action that a click leaves in the list. The last
 * test checks the item spacing that the inspector's scroll body puts in force for its contents.
 */
#include "views/workspace/note_controls.hpp"

#include <gtest/gtest.h>

#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

TEST(PitchNudgeRow, OneRowFrom252PixelsElseTwoRowsOfThree) {
    struct Case {
        float width;
        int columns;
        float gap;
        float button;
    };
    // Widths come out in whole pixels: (251 - 2 x 4) / 3 is 81, and (252 - 5 x 3) / 6 is 39.5, cut
    // to 39. At 120 and 0 the three-column button stays at 64, wider than an even share.
    const Case cases[] = {{251, 3, 4, 81}, {252, 6, 3, 39}, {400, 6, 3, 64}, {120, 3, 4, 64}, {0, 3, 4, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const NudgeLayout layout = nudge_layout(c.width);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.gap, c.gap);
        EXPECT_EQ(layout.button_width, c.button);
    }
}

struct NudgeFrames : ::testing::Test {
    // Draws the row in a child of `width` at (20, 20); returns the actions of the last frame.
    void draw_row(float width) {
        ImGui::SetCursorScreenPos({20, 20});
        ImGui::BeginChild("row", {width, 200});
        show_pitch_nudge_row(target, actions);
        ImGui::EndChild();
    }
    testing::WorkspaceUi ui;
    NudgeTarget target = NudgedNote{7, 3550.0f};
    AppActionList actions;
};

TEST_F(NudgeFrames, At251PixelsTheLastButtonSitsInTheSecondRowAndClampsTheNote) {
    const auto draw = [&] { draw_row(251); };
    // "+1st" is the third of the second row: x from 20 + 2 x (81 + 4).
    ui.click(20 + 2 * 85 + 40, 20 + 24 + 4 + 12, draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* set = std::get_if<action::SetNotePitch>(&actions[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->note, 7u);
    // 3550 plus the button's 100 cents would be 3650, so 3600 shows the upper limit at work.
    EXPECT_EQ(set->value, 3600.0f);
    EXPECT_FALSE(set->continuing);
}

TEST_F(NudgeFrames, SeveralNotesAreNudgedByIdWithTheButtonsCents) {
    target = std::vector<NoteId>{3, 4};
    const auto draw = [&] { draw_row(251); };
    ui.click(20 + 85 + 40, 20 + 12, draw);  // "-10¢"
    ASSERT_EQ(actions.size(), 1u);
    const auto* nudge = std::get_if<action::NudgeNotes>(&actions[0]);
    ASSERT_NE(nudge, nullptr);
    EXPECT_EQ(nudge->notes, (std::vector<NoteId>{3, 4}));
    EXPECT_EQ(nudge->cents, -10.0f);
}

TEST_F(NudgeFrames, TheBodySetsSixPixelsBetweenItems) {
    float spacing = 0.0f;
    ui.frame([&] { show_inspector_scroll_body([&] { spacing = ImGui::GetStyle().ItemSpacing.y; }); });
    EXPECT_EQ(spacing, 6.0f);
}

}  // namespace
}  // namespace app::views
