#include "kavri/tooltip.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kavri/testing/headless_context.hpp"

namespace {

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
        const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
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

}  // namespace
