#include "views/workspace/notice_chip.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <variant>

#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

class NoticeChip : public ::testing::Test {
protected:
    void draw() {
        ImGui::SetCursorScreenPos({100, 100});
        ImGui::BeginChild("chip", {400, 30});
        show_notice_chip(kavri::Color{251, 191, 36, 255}, opacity_, "Saved take", kavri::Color{230, 230, 230, 255},
                         ui_.texts(), actions_);
        ImGui::EndChild();
    }

    testing::WorkspaceUi ui_;
    AppActionList actions_;
    float opacity_ = 1.0f;
};

TEST_F(NoticeChip, TheDotFadesWithTheNotice) {
    struct Case {
        float opacity;
        kavri::Color dot;  // each channel x opacity + 0.5, truncated
    };
    const Case cases[] = {{1.0f, {251, 191, 36, 255}}, {0.5f, {126, 96, 18, 128}}, {0.15f, {38, 29, 5, 38}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        opacity_ = c.opacity;
        ui_.frame([&] { draw(); });
        // The dot: radius 4 at the centre of the 8 x 18 cell.
        const auto inside = ui_.drawn().vertices_in({100, 105, 108, 113});
        // Within 1 per channel: the draw list keeps colours unmultiplied.
        const auto near = [&](const kavri::testing::DrawnVertex& v) {
            const auto close = [](int a, int b) { return std::abs(a - b) <= 1; };
            return close(v.color.r, c.dot.r) && close(v.color.g, c.dot.g) && close(v.color.b, c.dot.b) &&
                   close(v.color.a, c.dot.a);
        };
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), near));
    }
}

TEST_F(NoticeChip, TheCloseButtonDismissesTheNotice) {
    ui_.frame([&] { draw(); });
    const auto& nodes = ui_.kit().access_nodes();
    const auto close = std::ranges::find_if(nodes, [](const kavri::AccessNode& n) { return n.label == "Close"; });
    ASSERT_NE(close, nodes.end());
    EXPECT_GT(close->rect.left, 100.0f + 8.0f + 8.0f);  // after the dot and the text
    EXPECT_TRUE(actions_.empty());
    const kavri::Rect r = close->rect;
    ui_.click((r.left + r.right) / 2, (r.top + r.bottom) / 2, [&] { draw(); });
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::DismissNotice>(actions_[0]));
}

}  // namespace
}  // namespace app::views
