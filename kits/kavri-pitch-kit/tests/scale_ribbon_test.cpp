/*
 * Drives a scale ribbon through headless frames and checks its cell geometry, its size clamp, the
 * click it reports and the colours it draws. RibbonScene turns the change from the previous
 * pointer to the new one into events, shows the ribbon in a child window and keeps the pointer for
 * the next frame. Cells are found through the access nodes, so a test runs a frame before it asks
 * for a cell. The colour tests read the latest frame's mesh and look only at the shapes inside one
 * cell.
 */
#include "kavri_pitch/scale_ribbon.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <vector>

#include "components/canvas/canvas_colours.hpp"
#include "kavri/theme.hpp"
#include "support/canvas_driver.hpp"
#include "support/drawn_shapes.hpp"
#include "support/widget_scene.hpp"

namespace kavri_pitch {
namespace {

using testing::SyntheticPointer;

// C major with its tonic on G, in a region `width` points wide at (20, 20).
struct RibbonScene {
    kavri::testing::HeadlessContext headless{900.0f, 200.0f};
    // After the height of 28 come the allowed flags, counted from C: 0, 2, 4, 5, 7, 9 and 11 are
    // on, and the final 7 is G.
    ScaleRibbon ribbon{kavri::KitId::of("ribbon"),
                       28.0f,
                       {true, false, true, false, true, true, false, true, false, true, false, true},
                       7};
    float width = 600.0f;
    bool dark = true;
    SyntheticPointer last;
    std::vector<RibbonClick> clicks;  // each frame's result

    kavri::KitContext& kit() { return headless.kit(); }
    // Extra events follow the pointer's own, so a key passed here arrives after a button change of
    // the same frame. The default pointer has no position and so leaves the window.
    RibbonClick frame(const SyntheticPointer& pointer = {}, std::vector<kavri::InputEvent> extra = {}) {
        std::vector<kavri::InputEvent> events = testing::pointer_events(last, pointer);
        events.insert(events.end(), extra.begin(), extra.end());
        RibbonClick result;
        headless.frame(events, [&] {
            testing::install_appearance(kit(), dark);
            ImGui::SetCursorScreenPos({20.0f, 20.0f});
            ImGui::BeginChild("host", {width, 60.0f});
            result = show_scale_ribbon(ribbon, kit());
            ImGui::EndChild();
        });
        last = pointer;
        clicks.push_back(result);
        return result;
    }
    // Counts only toggle buttons, so other access nodes do not shift the index. A missing cell
    // fails the test without stopping it and yields an empty rectangle.
    kavri::Rect cell(std::size_t i) {
        std::size_t n = 0;
        for (const kavri::AccessNode& node : kit().access_nodes()) {
            if (node.role == kavri::AccessRole::ToggleButton && n++ == i) {
                return node.rect;
            }
        }
        ADD_FAILURE() << "no cell " << i;
        return {};
    }
    kavri::Point centre(std::size_t i) {
        const kavri::Rect r = cell(i);
        return {std::floor((r.left + r.right) / 2.0f), std::floor((r.top + r.bottom) / 2.0f)};
    }
};

TEST(ScaleRibbon, CellWidthsFromTheAvailableWidth) {
    struct Case {
        const char* name;
        float width;
        float cell;
    };
    // Twelve cells share the width left by eleven 2-point gaps: 600 - 22 = 578, about 48.17 each.
    // At 180 it is 158 / 12, about 13.17, and a width of 120 gives the same cells.
    const Case cases[] = {
        {"180 points", 180.0f, (180.0f - 22.0f) / 12.0f},
        {"less reads as 180", 120.0f, (180.0f - 22.0f) / 12.0f},
        {"600 points", 600.0f, (600.0f - 22.0f) / 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RibbonScene scene;
        scene.width = c.width;
        scene.frame();
        EXPECT_NEAR(scene.cell(0).width(), c.cell, 1e-4f);
        EXPECT_NEAR(scene.cell(1).left - scene.cell(0).right, 2.0f, 1e-4f);
        // An error that builds up from cell to cell shows here, even if the first two cells are
        // right.
        EXPECT_NEAR(scene.cell(11).right - scene.cell(0).left, 12.0f * c.cell + 22.0f, 1e-3f);
        EXPECT_EQ(scene.cell(0).height(), 28.0f);
    }
}

TEST(ScaleRibbon, KeySizeIsClampedTo22To40) {
    const ScaleRibbon base;
    EXPECT_EQ(ribbon_with_key_size(base, 50.0f).height, 40.0f);
    EXPECT_EQ(ribbon_with_key_size(base, 10.0f).height, 22.0f);
    EXPECT_EQ(ribbon_with_key_size(base, 31.0f).height, 31.0f);
    // NaN compares false with both limits, so a plain clamp would let it through; the height
    // passed in is kept instead.
    EXPECT_EQ(ribbon_with_key_size(base, std::numeric_limits<float>::quiet_NaN()).height, base.height);
}

TEST(ScaleRibbon, ClicksAndKeyboardActivationsReportTheirCell) {
    RibbonScene scene;
    EXPECT_EQ(scene.frame(), (RibbonClick{false, kNoRibbonCell}));
    const kavri::Point p = scene.centre(3);
    // Hover, press and release take a frame each. The click is reported with the release, and the
    // frame after it reports none again.
    scene.frame({p});
    EXPECT_EQ(scene.frame({p, true}), (RibbonClick{false, kNoRibbonCell}));
    EXPECT_EQ(scene.frame({p, false}), (RibbonClick{true, 3}));  // a class the scale does not allow yet
    EXPECT_EQ(scene.frame({p}), (RibbonClick{false, kNoRibbonCell}));

    // A cell's id is the ribbon's id combined with its 64-bit index, so cell 9 can take the focus
    // without the pointer.
    scene.kit().focus().request(scene.ribbon.id.with(std::uint64_t{9}));
    EXPECT_EQ(scene.frame({}, {kavri::KeyEvent{kavri::Key::Enter, true, false, kavri::Modifiers::None}}),
              (RibbonClick{true, 9}));
}

TEST(ScaleRibbon, WhenTwoCellsFireInOneFrameTheLastWins) {
    RibbonScene scene;
    scene.frame();
    // Cell 2 is clicked by the pointer while cell 10 holds the focus and Enter comes.
    const kavri::Point p = scene.centre(2);
    scene.frame({p});
    scene.frame({p, true});
    // Requested after the press frame, so that cell 10 holds the focus when Enter arrives,
    // whatever the press did to it.
    scene.kit().focus().request(scene.ribbon.id.with(std::uint64_t{10}));
    EXPECT_EQ(scene.frame({p, false}, {kavri::KeyEvent{kavri::Key::Enter, true, false, kavri::Modifiers::None}}),
              (RibbonClick{true, 10}));
}

TEST(ScaleRibbon, FillsByTonicAllowedAndBlackKey) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RibbonScene scene;
        scene.dark = dark;
        testing::sharp_edges(scene.headless);
        scene.frame();
        const kavri::ThemePalette palette = kavri::resolve_context_theme(scene.kit());
        const auto shapes = testing::drawn_shapes(scene.headless.drawn());
        struct Case {
            std::size_t cell;
            kavri::Color fill;
        };
        const Case cases[] = {
            {7, palette.accent},                                 // the tonic G
            {0, kavri::Color::rgb(dark ? 0x2C303C : 0xE2E8F0)},  // C, allowed
            {1, kavri::Color::rgb(dark ? 0x101218 : 0xECEFF6)},  // C♯, not allowed, black key
            {3, kavri::Color::rgb(dark ? 0x101218 : 0xECEFF6)},  // E♭
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.cell);
            const auto inside = testing::shapes_within(shapes, scene.cell(c.cell));
            // front() needs a shape to be there. Shapes stand in drawing order, so the first one
            // inside the cell is its fill.
            ASSERT_FALSE(inside.empty());
            EXPECT_EQ(inside.front().colour, c.fill);
        }
        // No white-key class is disallowed in C major: check one by taking F out.
        scene.ribbon.allowed[5] = false;
        // The change to the ribbon shows only once another frame is drawn.
        scene.frame();
        const auto again = testing::shapes_within(testing::drawn_shapes(scene.headless.drawn()), scene.cell(5));
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(again.front().colour, kavri::Color::rgb(dark ? 0x16181F : 0xF5F7FB));
    }
}

TEST(ScaleRibbon, OutlinesTheTonicAndTheHoveredCellInTheAccent) {
    RibbonScene scene;
    testing::sharp_edges(scene.headless);
    scene.frame();
    const kavri::ThemePalette palette = kavri::resolve_context_theme(scene.kit());
    const auto accent_in = [&](std::size_t i) {
        return testing::shapes_of(testing::shapes_within(testing::drawn_shapes(scene.headless.drawn()), scene.cell(i)),
                                  palette.accent)
            .size();
    };
    EXPECT_EQ(accent_in(7), 1u);  // fill and outline, one run of one colour
    EXPECT_EQ(accent_in(0), 0u);
    // C is not the tonic and its fill is not the accent, so the single accent run is the outline
    // that hovering adds.
    scene.frame({scene.centre(0)});
    EXPECT_EQ(accent_in(0), 1u);
}

}  // namespace
}  // namespace kavri_pitch
