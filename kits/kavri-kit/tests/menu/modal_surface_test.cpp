/*
 * Checks when a click on a modal backdrop counts as a dismissal, and which colours the edge of a
 * surface adds to the drawing. The dismissal part builds a small Dear ImGui scene, plays a press
 * and a release in separate frames and counts how often the backdrop asks to close. The edge part
 * paints into an otherwise empty frame and searches the drawn vertices for the exact outline and
 * highlight colours, so those colours are worked out again in the test.
 */
#include "kavri/menu/modal_surface.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kavri/color_mix.hpp"
#include "menu/menu_fixture.hpp"

namespace {

using namespace menu_test;
using kavri::Point;
using kavri::Rect;

// The two rects do not overlap. The point (100, 100) lies in kFloating and outside kSurface, so in
// the floating case only the popup can prevent a dismissal.
constexpr Rect kSurface{300.0f, 200.0f, 500.0f, 400.0f};
constexpr Rect kFloating{40.0f, 40.0f, 240.0f, 140.0f};

// A backdrop over the whole display with the surface above it, and
// optionally a popup window floating over the backdrop.
struct ScrimScene {
    kavri::testing::HeadlessContext headless{800.0f, 600.0f};
    bool floating = false;
    int dismissals = 0;

    void frame(const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            // The surface first: it takes the presses that land on it.
            ImGui::SetCursorScreenPos({kSurface.left, kSurface.top});
            ImGui::InvisibleButton("surface", {kSurface.width(), kSurface.height()});
            ImGui::SetCursorScreenPos({0.0f, 0.0f});
            KitResponse scrim;
            // Only clicked is filled in. ImGui reports it on the release, and only if the press
            // began on the same button, which is what separates the two crossed cases in the
            // table.
            scrim.clicked = ImGui::InvisibleButton("scrim", {800.0f, 600.0f});
            if (kavri::scrim_should_dismiss(headless.kit(), KitId::of("modal"), scrim, kSurface)) {
                ++dismissals;
            }
            if (floating) {
                // Opens the popup only while it is closed, so a popup that a click has closed
                // comes back in the next frame.
                if (!ImGui::IsPopupOpen("floating")) {
                    ImGui::OpenPopup("floating");
                }
                ImGui::SetNextWindowPos({kFloating.left, kFloating.top});
                ImGui::SetNextWindowSize({kFloating.width(), kFloating.height()});
                // ImGui wants EndPopup only when BeginPopup returned true.
                if (ImGui::BeginPopup("floating")) {
                    ImGui::EndPopup();
                }
            }
        });
    }
};

TEST(ScrimShouldDismiss, OnlyAPressAndReleaseOnTheBackdropDismisses) {
    struct Case {
        const char* name;
        Point press;
        Point release;
        bool floating;
        int expected;
    };
    const Case cases[] = {
        {"press and release on the backdrop", {100.0f, 500.0f}, {120.0f, 520.0f}, false, 1},
        {"press on the surface, release on the backdrop", {400.0f, 300.0f}, {100.0f, 500.0f}, false, 0},
        {"press on the backdrop, release on the surface", {100.0f, 500.0f}, {400.0f, 300.0f}, false, 0},
        {"press and release on the surface", {400.0f, 300.0f}, {410.0f, 310.0f}, false, 0},
        {"press on a floating window above", {100.0f, 100.0f}, {100.0f, 100.0f}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrimScene scene;
        scene.floating = c.floating;
        // Two frames pass before the press. The popup is first submitted during one of them, and
        // ImGui picks the hovered window at the start of a frame from windows it already knows.
        scene.frame({move_to(c.press)});
        scene.frame({move_to(c.press)});
        scene.frame({press_at(c.press)});
        scene.frame({move_to(c.release)});
        scene.frame({release_at(c.release)});
        // The idle frames let a late or repeated dismissal show up in the count.
        scene.frame({});
        scene.frame({});
        EXPECT_EQ(scene.dismissals, c.expected);
    }
}

TEST(PaintSurfaceEdge, OpacityWidthAndAppearanceDecideWhatIsDrawn) {
    const kavri::ThemePalette dark = kavri::dark_palette_base();
    const kavri::ThemePalette light = kavri::light_palette_base();
    struct Case {
        const char* name;
        const kavri::ThemePalette* palette;
        Rect rect;
        float opacity;
        bool outline;
        bool highlight;
    };
    // The second rect is 120 - 100 = 20 points wide but 200 high, so it is the width that removes
    // the highlight.
    const Case cases[] = {
        {"opacity 0.01 draws nothing", &dark, {100, 100, 400, 300}, 0.01f, false, false},
        {"a 20-point surface has no top highlight", &dark, {100, 100, 120, 300}, 1.0f, true, false},
        {"a wide dark surface has both", &dark, {100, 100, 400, 300}, 1.0f, true, true},
        {"light mode has no highlight", &light, {100, 100, 400, 300}, 1.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kavri::testing::HeadlessContext headless;
        headless.frame(
            [&] { kavri::paint_surface_edge(kavri::testing::frame_painter(), c.rect, 12, *c.palette, c.opacity); });
        const auto vertices = headless.drawn().vertices;
        // The outline depends on the palette: a dark one mixes its edge colour with white by 0.07,
        // a light one uses a fixed translucent colour.
        const kavri::Color edge = c.palette->dark ? kavri::mix_color(c.palette->edge, {255, 255, 255, 255}, 0.07f)
                                                  : kavri::color_from_unmultiplied(15, 23, 42, 24);
        // White at alpha 16 in premultiplied form, hence four equal channels.
        const kavri::Color white{16, 16, 16, 16};
        const auto has = [&](kavri::Color col) {
            return std::any_of(vertices.begin(), vertices.end(), [&](const auto& v) { return v.color == col; });
        };
        EXPECT_EQ(has(edge), c.outline);
        EXPECT_EQ(has(white), c.highlight);
        if (!c.outline) {
            // Nothing else is painted in this frame, so no outline must mean no vertices at all,
            // not merely none in these two colours.
            EXPECT_TRUE(vertices.empty());
        }
    }
}

}  // namespace
