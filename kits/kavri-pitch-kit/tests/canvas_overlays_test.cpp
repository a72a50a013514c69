/*
 * Checks the layers drawn over the canvas: harmony ghosts, guide notes, the playhead and the hint
 * for an empty canvas. The fixture tests call one overlay function at a time on a plain layout and
 * find its shapes by their scaled colour, so widths can be worked out from seconds. The last test
 * goes through the whole canvas instead and checks that the viewport's flags switch the ghost and
 * guide layers on and off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/canvas/overlays/overlays.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::scale_channels;
using testing::argb;

class CanvasOverlays : public ::testing::Test {
protected:
    void SetUp() override { testing::sharp_edges(context); }

    // The drawing function is called inside the frame, because the painter it receives is taken
    // from the frame in progress; the shapes are collected once the frame is done.
    std::vector<testing::DrawnShape> paint(const std::function<void(const kavri::Painter&)>& draw) {
        context.frame([&] { draw(kavri::testing::frame_painter()); });
        return testing::drawn_shapes(context.drawn());
    }
    // Built anew at each call from the fixture's current layout, so a test may replace the layout
    // first and then ask for the scene.
    canvas::OverlayScene scene() const { return {layout, layout.frame, palette}; }

    kavri::testing::HeadlessContext context{1200.0f, 1700.0f};
    CanvasLayout layout = testing::plain_layout();  // 100 points a second
    kavri::ThemePalette palette = kavri::dark_palette_base();
};

TEST_F(CanvasOverlays, HarmonySegmentsAreAtLeastFiveWide) {
    const Color voice = Color::rgb(0x38BDF8);
    // At 100 points a second the first segment would be 0.02 × 100 = 2 points wide and is widened
    // to 5; the second keeps its 50.
    const std::vector<HarmonySegment> segments = {{1.0, 1.02, 60.0f}, {2.0, 2.5, 62.0f}};
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        const HarmonyGhost voices[] = {{true, segments, voice, active}};
        // The active flag changes only the strength of the fill expected here, 0.2 against 0.07;
        // the sizes below are the same for both.
        const auto fills = testing::shapes_of(
            paint([&](const kavri::Painter& p) { canvas::paint_harmony_ghosts(p, scene(), voices); }),
            scale_channels(voice, active ? 0.2f : 0.07f));
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_NEAR(fills[0].bounds.width(), 5.0f, 1e-3f);
        EXPECT_NEAR(fills[1].bounds.width(), 50.0f, 1e-3f);
        // Half height clamp(0.26 × 22, 4, 9).
        EXPECT_NEAR(fills[0].bounds.height(), 2.0f * 0.26f * 22.0f, 1e-3f);
    }
}

TEST_F(CanvasOverlays, GuideNotesWidthsAndNameChips) {
    const Color chip = kavri::color_from_unmultiplied(12, 24, 22, 220);
    struct Case {
        double seconds;
        std::uint8_t kind;
        std::uint32_t colour;
        float width;
        bool named;
    };
    // A length of 0.03 s gives 3 points and is widened to 8. The name chip appears between 33 and
    // 34 points, which the middle two cases pin from both sides. Kind 9 has no colour of its own
    // and takes that of kind 0.
    for (const Case& c : {Case{0.03, 0, 0xFF34D399, 8.0f, false}, Case{0.33, 1, 0xFFFBBF24, 33.0f, false},
                          Case{0.34, 2, 0xFFA78BFA, 34.0f, true}, Case{1.0, 9, 0xFF34D399, 100.0f, true}}) {
        SCOPED_TRACE(c.seconds);
        const GuideNote notes[] = {{1.0, 1.0 + c.seconds, 64.0f, c.kind}};
        const auto shapes = paint([&](const kavri::Painter& p) { canvas::paint_guide_notes(p, scene(), notes); });
        const auto fills = testing::shapes_of(shapes, scale_channels(argb(c.colour), 0.3f));
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].bounds.width(), c.width, 1e-3f);
        EXPECT_EQ(testing::shapes_of(shapes, chip).size(), c.named ? 1u : 0u);
    }
}

TEST_F(CanvasOverlays, PlayheadLine) {
    const Color line = argb(0xFFF1F5F9);
    const auto lines_at = [&](double t) {
        return testing::shapes_of(
            paint([&](const kavri::Painter& p) { canvas::paint_playhead_line(p, scene(), t); }), line);
    };
    // Time 2.5 lies in the visible span and gives a single line; 30 lies past its end and must
    // draw nothing, not a line held at the edge.
    const auto shown = lines_at(2.5);
    ASSERT_EQ(shown.size(), 1u);
    // The toolkit draws lines half a point in.
    EXPECT_NEAR((shown[0].bounds.left + shown[0].bounds.right) / 2.0f, x_at_time(layout, 2.5) + 0.5f, 1e-3f);
    EXPECT_NEAR(shown[0].bounds.width(), 1.5f, 1e-3f);
    EXPECT_TRUE(lines_at(30.0).empty());
}

TEST_F(CanvasOverlays, EmptyHintBoxIsAtMost360Wide) {
    struct Case {
        float notes_width, box_width;
    };
    // The box leaves 16 points free on both sides until it reaches 360: 200 − 32 = 168, and 392 −
    // 32 = 360 is the width where the limit is just met.
    for (const Case& c : {Case{1000.0f, 360.0f}, Case{392.0f, 360.0f}, Case{200.0f, 168.0f}}) {
        // The frame is 78 points wider than the wanted notes area, 64 on the left for the keys and
        // 14 on the right. Its height of 400 puts the box's centre at 200.
        layout = canvas_layout({0.0f, 0.0f, 64.0f + c.notes_width + 14.0f, 400.0f}, {0.0, 10.0}, 22.0f);
        const kavri::Rect box = canvas::empty_hint_box(scene());
        EXPECT_FLOAT_EQ(box.width(), c.box_width) << c.notes_width;
        EXPECT_FLOAT_EQ(box.height(), 34.0f);
        EXPECT_FLOAT_EQ((box.left + box.right) / 2.0f, (layout.notes_rect.left + layout.notes_rect.right) / 2.0f);
        EXPECT_FLOAT_EQ((box.top + box.bottom) / 2.0f, 200.0f);
    }
}

TEST(CanvasOverlaysFrame, LayersFollowTheViewportFlags) {
    const Color voice = Color::rgb(0x38BDF8);
    const std::vector<HarmonySegment> segments = {{1.0, 2.0, 60.0f}};
    const HarmonyGhost voices[] = {{true, segments, voice, true}};
    const GuideNote guides[] = {{1.0, 2.0, 60.0f, 1}};
    const std::vector<NoteBlob> notes = testing::notes_at({60.0f});
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        // A new driver for each pass keeps the first pass's viewport and frame from affecting the
        // second.
        testing::CanvasDriver driver;
        driver.viewport().show_harmony_ghosts = shown;
        driver.viewport().show_guide_notes = shown;
        CanvasInput input = new_canvas_input("melvane-canvas", notes, 10.0);
        // The ghosts and guides are handed over in both passes, so when the flags are off their
        // absence can come only from the flags.
        input.harmony_ghosts = voices;
        input.guide_notes = guides;
        const testing::CanvasFrame frame = driver.frame(input);
        // Looks for the exact colour among all vertices of the frame. The two layers use different
        // colours, so one can't be taken for the other.
        const auto coloured = [&](Color c) {
            return std::any_of(frame.drawn.vertices.begin(), frame.drawn.vertices.end(),
                               [&](const auto& v) { return v.color == c; });
        };
        EXPECT_EQ(coloured(scale_channels(voice, 0.2f)), shown);
        EXPECT_EQ(coloured(scale_channels(argb(0xFFFBBF24), 0.3f)), shown);
    }
}

}  // namespace
}  // namespace kavri_pitch
