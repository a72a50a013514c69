#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/canvas/curves/drag_hud.hpp"
#include "kavri/theme_palette.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using testing::note_at;

NoteMoveDrag move_of(float start, float delta, bool snap = false, bool fine = false) {
    NoteMoveDrag move;
    move.notes = {{1, start}};
    move.grabbed = 1;
    move.delta = delta;
    move.snap = snap;
    move.fine = fine;
    return move;
}

LaneOffsetDrag lane_of(LaneKind lane, std::size_t notes, float start, float offset, bool quick) {
    LaneOffsetDrag drag;
    drag.lane = lane;
    for (std::size_t i = 0; i < notes; ++i) {
        drag.notes.push_back({i + 1, start});
    }
    drag.grabbed = 1;
    drag.offset = offset;
    drag.quick = quick;
    return drag;
}

TEST(CanvasHud, LabelTexts) {
    RetimeDrag ripple = testing::retime_of(1, {1.0, 2.0}, {1.0, 2.12});
    ripple.ripple = true;
    RetimeDrag seam = testing::retime_of(1, {1.0, 2.0}, {1.0, 2.12});
    seam.next = RetimeNeighbour{2, 2.0, 3.0, 1.0};
    RetimeDrag earlier = testing::retime_of(1, {1.0, 2.0}, {1.0, 1.9});
    earlier.ripple = true;
    struct Case {
        std::string name;
        CanvasDrag drag;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"free move", move_of(60.0f, 2.25f), "D4 +25\u00a2  (+225\u00a2 \u00b7 FREE)"},
        {"snapped move", move_of(60.0f, 2.25f, true), "D4 +0\u00a2  (+200\u00a2 \u00b7 SNAP)"},
        {"fine move", move_of(60.0f, 2.25f, true, true), "D4 +0\u00a2  (+200\u00a2 \u00b7 FINE)"},
        {"half a semitone rounds up", move_of(60.0f, 2.5f), "E\u266d4 \u221250\u00a2  (+250\u00a2 \u00b7 FREE)"},
        {"ripple", ripple, "RIPPLE +120 ms \u00b7 1.00s \u2013 2.12s"},
        {"ripple back", earlier, "RIPPLE \u2212100 ms \u00b7 1.00s \u2013 1.90s"},
        {"seam", seam, "SEAM \u00b7 1.00s \u2013 2.12s  (1120 ms)"},
        {"plain retime", testing::retime_of(1, {1.0, 2.0}, {1.5, 2.0}), "1.50s \u2013 2.00s  (500 ms)"},
        {"quick lane drag of three", lane_of(LaneKind::Formant, 3, 1.0f, 1.0f, true), "Formant +2.0 st (Ctrl \u00b7 \u00d73)"},
        {"quick lane drag of one", lane_of(LaneKind::Gain, 1, 0.0f, 3.0f, true), "Gain +3.0 dB (Ctrl)"},
        {"lane drag of two", lane_of(LaneKind::Vibrato, 2, 1.0f, -0.5f, false), "Vibrato 50% (\u00d72)"},
        {"lane value clamped", lane_of(LaneKind::Gain, 1, 10.0f, 5.0f, false), "Gain +12.0 dB"},
        {"drag zoom", ZoomDrag{}, "Zoom 2.0\u00d7 \u00b7 22px"},
        {"pan", PanDrag{}, ""},
        {"no drag", std::monostate{}, ""},
    };
    CanvasViewport viewport = new_canvas_viewport();
    viewport.time_zoom = 2.0;
    viewport.row_height = 22.4f;
    const CanvasLabels labels;
    for (const Case& c : cases) {
        viewport.drag = c.drag;
        EXPECT_EQ(canvas::drag_label_text(viewport, labels, SnapMask{}), c.text) << c.name;
    }
}

TEST(CanvasHud, LabelBoxStaysInsideTheClip) {
    const kavri::Rect clip{100.0f, 50.0f, 700.0f, 650.0f};
    const kavri::Point size{120.0f, 22.0f};
    struct Case {
        std::string name;
        kavri::Point pointer;
        float left, top;
    };
    for (const Case& c : {Case{"centred above the pointer", {400.0f, 300.0f}, 340.0f, 262.0f},
                          Case{"near the left side", {110.0f, 300.0f}, 108.0f, 262.0f},
                          Case{"near the right side", {695.0f, 300.0f}, 572.0f, 262.0f},
                          Case{"near the top", {400.0f, 60.0f}, 340.0f, 56.0f}}) {
        const kavri::Rect box = canvas::drag_label_box(c.pointer, size, clip);
        EXPECT_FLOAT_EQ(box.left, c.left) << c.name;
        EXPECT_FLOAT_EQ(box.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(box.width(), size.x) << c.name;
    }
    // A clip narrower than the box: from its left side, 8 points in.
    EXPECT_FLOAT_EQ(canvas::drag_label_box({150.0f, 300.0f}, size, {100.0f, 50.0f, 200.0f, 650.0f}).left, 108.0f);
}

TEST(CanvasHud, NoteMoveShowsTheGuideLineAndTheLabelAboveThePointer) {
    kavri::testing::HeadlessContext context{1200.0f, 1700.0f};
    testing::sharp_edges(context);
    const CanvasLayout layout = testing::plain_layout();
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    const std::vector<NoteBlob> notes = {note_at(1, 1.0, 2.0, 60.0f)};
    CanvasViewport viewport = new_canvas_viewport();
    viewport.drag = move_of(60.0f, 2.0f);
    const CanvasLabels labels;
    const SnapMask mask;
    const auto paint = [&](std::optional<kavri::Point> pointer) {
        context.frame([&] {
            canvas::paint_drag_hud(kavri::testing::frame_painter(), {layout, layout.frame, palette, labels, notes,
                                                                     viewport, mask, pointer, 1, std::nullopt, false});
        });
        return testing::drawn_shapes(context.drawn());
    };
    const kavri::Point pointer{300.0f, row_centre_y(layout, 62.0f)};
    const auto shapes = paint(pointer);
    const auto guide = testing::shapes_of(shapes, kavri::scale_channels(palette.accent, 0.68f));
    ASSERT_EQ(guide.size(), 1u);
    // The toolkit draws lines half a point in.
    EXPECT_NEAR((guide[0].bounds.top + guide[0].bounds.bottom) / 2.0f, row_centre_y(layout, 62.0f) + 0.5f, 0.01f);
    EXPECT_NEAR(guide[0].bounds.left, layout.notes_rect.left + 0.5f, 0.01f);
    const auto box = testing::shapes_of(shapes, color_from_unmultiplied(18, 20, 28, 238));
    ASSERT_EQ(box.size(), 1u);
    EXPECT_LE(box[0].bounds.bottom, pointer.y - 16.0f + 0.01f);

    // Without a pointer the label goes, the guide line stays.
    const auto without = paint(std::nullopt);
    EXPECT_TRUE(testing::shapes_of(without, color_from_unmultiplied(18, 20, 28, 238)).empty());
    EXPECT_EQ(testing::shapes_of(without, kavri::scale_channels(palette.accent, 0.68f)).size(), 1u);
}

}  // namespace
}  // namespace kavri_pitch
