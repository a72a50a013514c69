// The editor's popovers and tooltips at the smallest editor size: each
// popover shows its content whole, and no tooltip covers an open popover.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string_view>

#include "views/shell/shell_frames.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

// An active window of the last pass whose name starts with `prefix` (and
// that is no child window); none without one.
std::optional<kavri::Rect> window_named(ShellFrames& f, std::string_view prefix) {
    ImGui::SetCurrentContext(f.kit().imgui());
    for (const ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name = w->Name;
        if (w->Active && !w->Hidden && name.starts_with(prefix) && name.find('/') == std::string_view::npos) {
            return kavri::Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
        }
    }
    return std::nullopt;
}

bool overlap(const kavri::Rect& a, const kavri::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct Case {
    const char* name;
    const char* button;  // the node that opens the popover and has a tooltip
    AccessRole role;
};

TEST(EditorPopovers, AtTheSmallestSizeTheyShowTheirLastRowAndNoTooltipCoversThem) {
    const Case cases[] = {
        {"Peak Guard", "Peak Guard", AccessRole::Button},
        {"Add FX", "Add FX", AccessRole::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFrames f(940.0f, 620.0f);
        f.snapshot.rack.chain_len = 3;
        f.settle(3);
        ASSERT_TRUE(f.click_node(c.role, c.button));
        f.settle(6);
        const kavri::AccessNode* button = f.node(c.role, c.button);
        ASSERT_NE(button, nullptr);
        f.frame({move_to(centre(button->rect))});
        f.settle(3);
        const std::optional<kavri::Rect> card = window_named(f, "##kavri-popover-");
        ASSERT_TRUE(card.has_value());
        EXPECT_LE(card->bottom, 620.0f);
        const std::optional<kavri::Rect> tooltip = window_named(f, "##Tooltip_");
        ASSERT_TRUE(tooltip.has_value()) << "the button's tooltip finds room beside the popover";
        EXPECT_FALSE(overlap(*tooltip, *card)) << "the tooltip covers the open popover";
        EXPECT_FALSE(overlap(*tooltip, button->rect)) << "the tooltip covers its button";
        if (std::string_view(c.name) == "Peak Guard") {
            const kavri::AccessNode* last = f.node(AccessRole::Slider, "Auto Release");
            ASSERT_NE(last, nullptr);
            EXPECT_LE(last->rect.bottom, card->bottom - 1.0f) << "the last row lies inside the card";
        }
    }
}

}  // namespace
}  // namespace sorvint::testing
