/*
 * Checks when a tooltip becomes visible and where it is placed. The visibility tests run several
 * passes, because ImGui keeps a new tooltip window hidden at first, and then look the window up in
 * ImGui's internals. The placement tests call the two placing functions directly with plain
 * rectangles, with and without windows in the way.
 */
#include "kavri/tooltip.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "kavri/testing/headless_context.hpp"

namespace {

// What one pass showed: `repaint` is read while the frame runs, `shown` from ImGui's window after
// it.
struct Pass {
    bool repaint = false;  // asked for another pass
    bool shown = false;    // the tooltip window was drawn in this pass
};

TEST(Tooltip, AsksForThePassThatShowsIt) {
    kavri::testing::HeadlessContext headless;
    const auto pass = [&](bool tip) {
        Pass out;
        headless.frame([&] {
            if (tip) kavri::show_tooltip_text("Reset to default size");
            out.repaint = headless.kit().repaint_deadline().has_value();
        });
        ImGui::SetCurrentContext(headless.kit().imgui());  // the frame restores the context before it
        const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        // ImGui keeps the window object after the tooltip is gone, so finding it is not enough: it
        // must have been submitted in this pass and not be hidden.
        out.shown = w != nullptr && w->Active && !w->Hidden;
        return out;
    };
    const Pass first = pass(true);
    EXPECT_TRUE(first.repaint);  // ImGui hides a new tooltip window in its first pass
    EXPECT_FALSE(first.shown);
    const Pass second = pass(true);
    EXPECT_TRUE(second.shown);
    EXPECT_FALSE(second.repaint);
    EXPECT_FALSE(pass(false).shown);
}

TEST(Tooltip, GoesBelowItsItemOrAboveItAtTheDisplaysBottomAndStaysOnTheDisplay) {
    const kavri::Rect display{0.0f, 0.0f, 800.0f, 600.0f};
    struct Case {
        const char* name;
        kavri::Rect item;
        float x;
        float y;
    };
    // The box is 120 by 24 and the gap 6. Below: 68 + 6 = 74. At the bottom 588 + 6 + 24 = 618
    // passes 600, so it goes above: 560 - 6 - 24 = 530. On the right, x is held at 800 - 120 =
    // 680. In the last case above would start at -20, so below is kept: 590 + 6 = 596.
    const Case cases[] = {
        {"below", {100, 40, 160, 68}, 100, 74},
        {"above at the bottom", {100, 560, 160, 588}, 100, 530},
        {"kept inside on the right", {760, 40, 790, 68}, 680, 74},
        {"below when neither fits", {100, 10, 160, 590}, 100, 596},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kavri::TooltipPlace at = kavri::tooltip_place(c.item, 120.0f, 24.0f, display);
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
    }
}

// Hovering a button in a row: the tooltip's window lies under the row, in the kit's padding.
TEST(Tooltip, AHoveredButtonsTooltipLiesBelowItsRow) {
    kavri::testing::HeadlessContext headless;
    ImVec2 item_min, item_max;
    const auto pass = [&](const std::vector<kavri::InputEvent>& events) {
        headless.frame(events, [&] {
            ImGui::SetCursorScreenPos({200.0f, 100.0f});
            ImGui::Button("Record", {80.0f, 28.0f});
            item_min = ImGui::GetItemRectMin();
            item_max = ImGui::GetItemRectMax();
            if (ImGui::IsItemHovered()) kavri::show_tooltip_text("Record from the microphone");
        });
    };
    // The pointer lands inside the button, which spans 200 to 280 by 100 to 128. ImGui gives the
    // hover to a window known from an earlier pass and hides a new tooltip window in its first
    // one, so more passes follow with the pointer at rest.
    pass({kavri::PointerMoved{240.0f, 114.0f}});
    pass({});
    pass({});
    ImGui::SetCurrentContext(headless.kit().imgui());
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(w != nullptr && w->Active && !w->Hidden);
    EXPECT_FLOAT_EQ(w->Pos.x, item_min.x);
    EXPECT_FLOAT_EQ(w->Pos.y, item_max.y + kavri::kTooltipGap);
    EXPECT_FLOAT_EQ(w->WindowPadding.x, kavri::kTooltipPadding.x);
    EXPECT_FLOAT_EQ(w->WindowPadding.y, kavri::kTooltipPadding.y);
}

}  // namespace

namespace {

TEST(Tooltip, KeepsClearOfTheWindowsInFrontOrStaysAway) {
    const kavri::Rect display{0.0f, 0.0f, 800.0f, 600.0f};
    const kavri::Rect item{300, 200, 360, 228};
    const kavri::Rect below{290, 230, 600, 500};  // a list hanging from the item
    const kavri::Rect above{290, 0, 600, 198};
    const kavri::Rect right{362, 150, 800, 300};
    const kavri::Rect left{0, 150, 298, 300};
    struct Case {
        const char* name;
        std::vector<kavri::Rect> obstacles;
        std::optional<kavri::Point> at;  // none: no tooltip
    };
    // The sides are tried in the order below, above, right, left, with the box of 120 by 24 and a
    // gap of 6: y = 228 + 6 = 234, y = 200 - 24 - 6 = 170, x = 360 + 6 = 366, x = 300 - 120 - 6 =
    // 174. Beside the item the box spans y 200 to 224, which passes between `above`, ending at
    // 198, and `below`, starting at 230.
    const Case cases[] = {
        {"nothing in front: below", {}, kavri::Point{300, 234}},
        {"a list below: above", {below}, kavri::Point{300, 170}},
        {"blocked below and above: to the right", {below, above}, kavri::Point{366, 200}},
        {"blocked on three sides: to the left", {below, above, right}, kavri::Point{174, 200}},
        {"blocked all round: none", {below, above, right, left}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = kavri::tooltip_place_clear_of(item, 120.0f, 24.0f, display, c.obstacles);
        // Stops the test when just one of the two has a place, so both can be dereferenced below.
        ASSERT_EQ(at.has_value(), c.at.has_value());
        if (at) {
            EXPECT_FLOAT_EQ(at->x, c.at->x);
            EXPECT_FLOAT_EQ(at->y, c.at->y);
        }
    }
}

}  // namespace
