/*
 * Draws the notice chip in a child window and checks what reaches the draw list, the access nodes
 * and the action list. Colours are verified by looking up vertices inside known rectangles, while
 * the close button is found by its label, so its position is not fixed in the tests. One test
 * changes the opacity between frames, one clicks the close button, and one compares the chip's
 * height with the number of text lines it should hold.
 */
#include "views/workspace/notice_chip.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <variant>

#include "app/views/shell/start_status_notice.hpp"
#include "kavri/font_table.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views {
namespace {

// Keeps the opacity as a member so that a test can change it between frames and draw the same chip
// again. Actions gather in one list for the whole test, since drawing does not empty it.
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
    // For example, at 0.15 the red channel is 251 x 0.15 + 0.5 = 38.15, cut to 38, and alpha is
    // 255 x 0.15 + 0.5 = 38.75, also 38.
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
        // One matching vertex is enough, because the edge vertices of a smoothed circle may carry
        // another alpha.
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), near));
        // The close button fades with it.
        const auto& nodes = ui_.kit().access_nodes();
        const auto close = std::ranges::find_if(nodes, [](const kavri::AccessNode& n) { return n.label == "Close"; });
        ASSERT_NE(close, nodes.end());
        const auto icon = ui_.drawn().vertices_in(close->rect.expanded(-3.0f));  // the cross, not the region's edge
        ASSERT_FALSE(icon.empty());
        for (const auto& v : icon) EXPECT_LE(v.color.a, std::lround(255.0f * c.opacity) + 1);
    }
}

TEST_F(NoticeChip, TheCloseButtonDismissesTheNotice) {
    ui_.frame([&] { draw(); });
    const auto& nodes = ui_.kit().access_nodes();
    const auto close = std::ranges::find_if(nodes, [](const kavri::AccessNode& n) { return n.label == "Close"; });
    ASSERT_NE(close, nodes.end());
    EXPECT_GT(close->rect.left, 100.0f + 8.0f + 8.0f);  // after the dot and the text
    EXPECT_TRUE(actions_.empty());
    // Copied before the click, which draws further frames while `close` still points into the list
    // of an earlier one.
    const kavri::Rect r = close->rect;
    ui_.click((r.left + r.right) / 2, (r.top + r.bottom) / 2, [&] { draw(); });
    ASSERT_EQ(actions_.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::DismissNotice>(actions_[0]));
}

TEST_F(NoticeChip, TheChipGrowsWithItsLinesUpToFourAndCutsTheRest) {
    std::string two_lines, long_text;
    for (int i = 0; i < 3; ++i) two_lines += "take.wav could not be read. ";
    for (int i = 0; i < 40; ++i) long_text += "take-" + std::to_string(i) + ".wav could not be read. ";
    struct Case {
        const char* name;
        std::string text;
        bool cut;
        int lines;
    };
    const Case cases[] = {{"one line", "Saved take", false, 1},
                          {"two lines", two_lines, false, 2},
                          {"too long", long_text, true, kNoticeMaxLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = false;
        float height = 0.0f;
        float line = 0.0f;
        ui_.frame([&] {
            ImGui::SetCursorScreenPos({100, 100});
            ImGui::BeginChild("chip", {400, 200});
            cut = show_notice_chip(kavri::Color{251, 191, 36, 255}, 1.0f, c.text, kavri::Color{230, 230, 230, 255},
                                   ui_.texts(), actions_);
            // Has to be read before EndChild, after which the last item is the child window and no
            // longer the chip.
            height = ImGui::GetItemRectSize().y;
            // The expected height below rests on this font size being the one the chip's text
            // uses.
            ImGui::PushFont(ui_.kit().fonts().font_for(kavri::FontFamily::Proportional, 12.5f));
            line = ImGui::GetTextLineHeight();
            ImGui::PopFont();
            ImGui::EndChild();
        });
        // With a line height of 14, for instance, one line needs 2 + 14 = 16 and the 18 of the
        // cell wins, while two lines need 2 + 28 = 30.
        EXPECT_EQ(cut, c.cut);
        // The first line centred on the dot's 18-point cell; the close button adds no height.
        EXPECT_FLOAT_EQ(height, std::max(18.0f, (18.0f - line) / 2.0f + static_cast<float>(c.lines) * line));
    }
}

}  // namespace
}  // namespace app::views
