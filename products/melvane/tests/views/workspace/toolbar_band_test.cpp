/*
 * Checks which width class the toolbar row gets and where its last control ends up. The classes
 * are compared with a table, while the placement is read from a headless frame: the row's
 * rectangle comes from ImGui's last item and the button's from its access node.
 */
#include "views/workspace/toolbar_band.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

TEST(ToolbarBand, TheWidthClassesOfTheRow) {
    struct Case {
        float available;
        ToolbarWidth expected;
    };
    // Below 1080 the row is narrow, from 1180 on it is wide, and between the two it is neither. A
    // width of 100 is raised to 240 before it is reported.
    const Case cases[] = {{100.0f, {240.0f, true, false}},
                          {1079.0f, {1079.0f, true, false}},
                          {1080.0f, {1080.0f, false, false}},
                          {1179.0f, {1179.0f, false, false}},
                          {1180.0f, {1180.0f, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        const ToolbarWidth w = toolbar_width_classes(c.available);
        EXPECT_EQ(w.width, c.expected.width);
        EXPECT_EQ(w.narrow, c.expected.narrow);
        EXPECT_EQ(w.wide, c.expected.wide);
    }
}

TEST(ToolbarBand, TheCompanionControlEndsTheRowInsideTheBandsMargins) {
    for (const float width : {900.0f, 1440.0f}) {
        SCOPED_TRACE(width);
        testing::WorkspaceUi ui(width, 600.0f);
        ViewContext view;
        ViewState state = init_view_state();
        AppActionList actions;
        kavri::Rect band;
        const auto draw = [&] {
            ImGui::SetCursorScreenPos({0, 0});
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
            ImGui::BeginChild("page", {width, 600.0f});
            // BeginChild has already taken the zero padding, so popping here keeps it away from
            // anything the row opens itself.
            ImGui::PopStyleVar();
            show_catalog_row_frame(view, state, CompanionInsert{}, actions);
            // Relies on the row leaving its whole frame behind as the last item.
            band = {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                    ImGui::GetItemRectMax().y};
            ImGui::EndChild();
        };
        for (int pass = 0; pass < 3; ++pass) ui.frame(draw);  // placed by its size in the last pass
        // The height is 28 for the controls plus 6 above and below, 40 in all. The button must
        // then lie between 6 and 34, and end 12 before the right edge.
        EXPECT_EQ(band, (kavri::Rect{0.0f, 0.0f, width, 6.0f + 28.0f + 6.0f}));
        const kavri::AccessNode* companion = nullptr;
        for (const kavri::AccessNode& n : ui.kit().access_nodes())
            if (n.role == kavri::AccessRole::Button && n.label == "Sorvint") companion = &n;
        ASSERT_NE(companion, nullptr);
        EXPECT_NEAR(companion->rect.right, width - 12.0f, 0.5f);
        EXPECT_GE(companion->rect.top, 6.0f);
        EXPECT_LE(companion->rect.bottom, 34.0f);
    }
}

}  // namespace
}  // namespace app::views
