/*
 * Draws an inset panel around a small dummy in a region 300 points wide, once dark and once light.
 * The returned rectangle and the cursor inside the body give the margins, and the mesh shows which
 * colours fill and outline it.
 */
#include "kavri/components/inset_panel.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "components/region_scene.hpp"

namespace {

using kavri::Color;
using kavri::Rect;

// The box around the drawn vertices of `color`; empty when none.
Rect bounds_of(const kavri::testing::DrawnMesh& mesh, Color color) {
    // Inside out at first, so a colour that was never drawn fails the comparisons below.
    Rect b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const auto& v : mesh.vertices) {
        if (v.color != color) continue;
        b = {std::min(b.left, v.position.x), std::min(b.top, v.position.y), std::max(b.right, v.position.x),
             std::max(b.bottom, v.position.y)};
    }
    return b;
}

TEST(InsetPanel, MarginsFillAndOutlineByMode) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        region_test::RegionScene scene(800.0f, 600.0f, 300.0f);
        scene.dark = dark;
        Rect panel;
        kavri::Point content;
        scene.frame([&] {
            panel = kavri::show_inset_panel(scene.kit(), scene.palette(), [&] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                content = {at.x, at.y};
                ImGui::Dummy({100.0f, 20.0f});
            });
        });
        const kavri::ThemePalette palette = scene.palette();
        // The panel takes the region's full width, not the dummy's 100. Its height is 11 + 20 + 11
        // = 42.
        EXPECT_EQ(panel, (Rect{20.0f, 20.0f, 320.0f, 62.0f}));
        // The body starts 14 points in and 11 down from the panel's corner.
        EXPECT_EQ(content, (kavri::Point{34.0f, 31.0f}));
        const auto mesh = scene.headless.drawn();
        const Rect fill = bounds_of(mesh, dark ? palette.surface : palette.window);
        EXPECT_LE(fill.left, 21.0f);
        EXPECT_GE(fill.right, 319.0f);
        const Rect edge = bounds_of(mesh, palette.edge);
        // Drawn without anti-aliasing, a 1-point line covers a point either side.
        EXPECT_NEAR(edge.left, panel.left, 1.01f);
        EXPECT_NEAR(edge.bottom, panel.bottom, 1.01f);
        EXPECT_NEAR(edge.right, panel.right, 1.01f);
    }
}

}  // namespace
