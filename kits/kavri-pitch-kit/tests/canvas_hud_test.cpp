/*
 * Checks the drag HUD in three stages: the label's text for each kind of drag, the box the label
 * is placed in, and the shapes that reach the screen. Two small builders make the drag values,
 * which go into a viewport's drag field; the text and painting calls read the drag from there. The
 * painting tests run a headless frame and then pick out shapes by their exact fill colour, so a
 * changed colour in the painter makes them find nothing. The last test paints the note labels in
 * the same frame to compare both sets of bounds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/canvas/blobs/blobs.hpp"
#include "components/canvas/curves/drag_hud.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "support/canvas_fixtures.hpp"
#include "support/drawn_shapes.hpp"

namespace kavri_pitch {
namespace {

using kavri::Color;
using kavri::color_from_unmultiplied;
using testing::note_at;

// The single dragged note has id 1 and is also the grabbed one, so tests that paint must use a
// note with id 1. Pitches are in semitones: start 60 with delta 2.25 aims at 62.25. With snap set,
// the label shows the snapped pitch instead.
NoteMoveDrag move_of(float start, float delta, bool snap = false, bool fine = false) {
    NoteMoveDrag move;
    move.notes = {{1, start}};
    move.grabbed = 1;
    move.delta = delta;
    move.snap = snap;
    move.fine = fine;
    return move;
}

// Gives the notes ids 1 to n, all with the same start value, and grabs id 1, so at least one note
// is needed for the grabbed id to be in the list. The value shown is start plus offset, and the
// number of notes decides whether the label ends in a count.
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
    // A neighbour without the ripple flag is what turns the plain retime text into the SEAM form.
    // The seam label gives the note's new length, 2.12 − 1.0 = 1120 ms, whereas a ripple gives the
    // change of the end, 2.12 − 2.0 = +120 ms.
    seam.next = RetimeNeighbour{2, 2.0, 3.0, 1.0};
    RetimeDrag earlier = testing::retime_of(1, {1.0, 2.0}, {1.0, 1.9});
    earlier.ripple = true;
    struct Case {
        std::string name;
        CanvasDrag drag;
        std::string text;
    };
    // Pitch texts name the nearest row and give the rest in cents: 62.25 is D4 +25¢, while 62.5
    // already counts as E♭4 −50¢. The bracket holds the whole move, which snapping changes from
    // +225¢ to +200¢; FINE replaces SNAP even though snap is set too. Negative numbers use U+2212,
    // not the ASCII hyphen. An escape takes exactly four hex digits, so the digit after one, as in
    // the ×3 text, is ordinary text.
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
    // The zoom label takes its numbers from the viewport, not from the drag: 2.0 gives the factor
    // and 22.4 is shown as 22px. The other cases don't depend on these two values.
    viewport.time_zoom = 2.0;
    viewport.row_height = 22.4f;
    const CanvasLabels labels;
    for (const Case& c : cases) {
        viewport.drag = c.drag;
        EXPECT_EQ(canvas::drag_label_text(viewport, labels, SnapMask{}), c.text) << c.name;
    }
}

// The box is placed by plain arithmetic with no painting, so its edges can be compared with worked
// numbers. Rectangles are given as left, top, right, bottom.
TEST(CanvasHud, LabelBoxStaysInsideTheClipAndClearOfTheDraggedNote) {
    const kavri::Rect clip{100.0f, 50.0f, 700.0f, 650.0f};
    const kavri::Point size{120.0f, 22.0f};
    struct Case {
        std::string name;
        kavri::Point pointer;
        std::optional<canvas::RowSpan> note;
        float left, top;
    };
    // By default the box is centred on the pointer with its bottom 16 points above it: 400 − 60 =
    // 340 and 300 − 16 − 22 = 262. Sideways it keeps 8 points inside the clip, hence 108 and 700 −
    // 8 − 120 = 572. A note's rows push it up to end 4 points above them, as 272 − 4 − 22 = 246.
    // If that top is less than 6 points inside the clip, the box goes below, to the lower of
    // pointer + 24 and note bottom + 4: 104 for a bottom of 90, but 114 for 110.
    for (const Case& c : {
             Case{"centred above the pointer", {400.0f, 300.0f}, std::nullopt, 340.0f, 262.0f},
             Case{"near the left side", {110.0f, 300.0f}, std::nullopt, 108.0f, 262.0f},
             Case{"near the right side", {695.0f, 300.0f}, std::nullopt, 572.0f, 262.0f},
             Case{"rows below the box leave it", {400.0f, 300.0f}, canvas::RowSpan{320.0f, 340.0f}, 340.0f, 262.0f},
             Case{"above the note's chip", {400.0f, 300.0f}, canvas::RowSpan{272.0f, 310.0f}, 340.0f, 246.0f},
             Case{"4 points from the chip", {400.0f, 300.0f}, canvas::RowSpan{288.0f, 310.0f}, 340.0f, 262.0f},
             Case{"near the top: below the pointer's cursor", {400.0f, 60.0f}, std::nullopt, 340.0f, 84.0f},
             Case{"near the top: below the note", {400.0f, 80.0f}, canvas::RowSpan{52.0f, 90.0f}, 340.0f, 104.0f},
             Case{"near the top: below a tall note", {400.0f, 70.0f}, canvas::RowSpan{58.0f, 110.0f}, 340.0f, 114.0f},
             Case{"just room above the chip", {400.0f, 100.0f}, canvas::RowSpan{84.0f, 110.0f}, 340.0f, 58.0f},
         }) {
        const kavri::Rect box = canvas::drag_label_box(c.pointer, size, clip, c.note);
        EXPECT_FLOAT_EQ(box.left, c.left) << c.name;
        EXPECT_FLOAT_EQ(box.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(box.width(), size.x) << c.name;
        EXPECT_FLOAT_EQ(box.height(), size.y) << c.name;
        EXPECT_GE(box.top, clip.top + 6.0f) << c.name;
        // Touching edges count as clear here, and either side of the note will do; the exact side
        // is already fixed by the expected top.
        if (c.note) {
            EXPECT_TRUE(box.bottom <= c.note->top || box.top >= c.note->bottom) << c.name;
        }
    }
    // A clip narrower than the box: from its left side, 8 points in.
    EXPECT_FLOAT_EQ(canvas::drag_label_box({150.0f, 300.0f}, size, {100.0f, 50.0f, 200.0f, 650.0f}).left, 108.0f);
    // A clip too short for the box above or below: at its top.
    EXPECT_FLOAT_EQ(canvas::drag_label_box({400.0f, 80.0f}, size, {100.0f, 50.0f, 700.0f, 120.0f}).top, 56.0f);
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
    // Everything but the pointer stays the same between the two calls, so a difference in the
    // shapes can come only from the pointer being there or not.
    const auto paint = [&](std::optional<kavri::Point> pointer) {
        context.frame([&] {
            canvas::paint_drag_hud(kavri::testing::frame_painter(), {layout, layout.frame, palette, labels, notes,
                                                                     viewport, mask, pointer, 1, std::nullopt, false});
        });
        return testing::drawn_shapes(context.drawn());
    };
    // The pointer sits on row 62, where the move ends (60 + 2), not on the row where the note
    // started. The guide line is expected on that same row.
    const kavri::Point pointer{300.0f, row_centre_y(layout, 62.0f)};
    const auto shapes = paint(pointer);
    const auto guide = testing::shapes_of(shapes, kavri::scale_channels(palette.accent, 0.68f));
    ASSERT_EQ(guide.size(), 1u);
    // The toolkit draws lines half a point in.
    EXPECT_NEAR((guide[0].bounds.top + guide[0].bounds.bottom) / 2.0f, row_centre_y(layout, 62.0f) + 0.5f, 0.01f);
    EXPECT_NEAR(guide[0].bounds.left, layout.notes_rect.left + 0.5f, 0.01f);
    const auto box = testing::shapes_of(shapes, color_from_unmultiplied(18, 20, 28, 238));
    ASSERT_EQ(box.size(), 1u);
    // No upper row is checked, only that the label's bottom stays at least 16 points above the
    // pointer; the 0.01 allows for float rounding.
    EXPECT_LE(box[0].bounds.bottom, pointer.y - 16.0f + 0.01f);

    // Without a pointer the label goes, the guide line stays.
    const auto without = paint(std::nullopt);
    EXPECT_TRUE(testing::shapes_of(without, color_from_unmultiplied(18, 20, 28, 238)).empty());
    EXPECT_EQ(testing::shapes_of(without, kavri::scale_channels(palette.accent, 0.68f)).size(), 1u);
}

// The label painter's chips and the drag label in one frame, as the canvas
// draws them: the label covers neither the dragged note nor its chips.
TEST(CanvasHud, TheLabelLeavesTheDraggedNoteAndItsChipsUncovered) {
    kavri::testing::HeadlessContext context{1200.0f, 1700.0f};
    testing::sharp_edges(context);
    const CanvasLayout layout = testing::plain_layout();
    const kavri::ThemePalette palette = kavri::dark_palette_base();
    NoteBlob note = note_at(1, 1.0, 2.0, 60.0f);
    note.gain = 3.0f;  // a gain chip right of the pitch chip
    const std::vector<NoteBlob> notes = {note};
    const NoteSelection selection = {1};
    CanvasViewport viewport = new_canvas_viewport();
    const CanvasLabels labels;
    const SnapMask mask;
    // The two dark fills are close but not equal, and that difference is the only thing that tells
    // chips from the label in the list of shapes.
    const Color chip_fill = color_from_unmultiplied(15, 17, 23, 214);
    const Color label_fill = color_from_unmultiplied(18, 20, 28, 238);
    struct Case {
        std::string name;
        CanvasDrag drag;
        float grab;        // where along the blob the pointer holds it, 0 its left end
        bool at_clip_top;  // the view scrolled so that the note's blob starts 4 points under the clip's top
    };
    // The drags start from the note's own values, pitch 60, gain 3 and the span 1.0 to 2.0, so
    // that the drag and the painted note agree. Small grab values put the pointer near the blob's
    // left end, where a label centred on it comes close to the chips.
    const std::vector<Case> cases = {
        {"moved up, held at its middle", move_of(60.0f, 2.0f), 0.5f, false},
        {"moved up, held at its left end", move_of(60.0f, 2.0f), 0.05f, false},
        {"moved down", move_of(60.0f, -3.0f), 0.2f, false},
        {"its gain dragged", lane_of(LaneKind::Gain, 1, 3.0f, 2.0f, false), 0.1f, false},
        {"retimed", testing::retime_of(1, {1.0, 2.0}, {1.25, 2.5}), 0.02f, false},
        {"at the clip's top", move_of(60.0f, 2.0f), 0.5f, true},
        {"at the clip's top, held at its left end", move_of(60.0f, 2.0f), 0.05f, true},
        {"its gain dragged at the clip's top", lane_of(LaneKind::Gain, 1, 3.0f, 2.0f, false), 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewport.drag = c.drag;
        // The blob is measured with the drag applied, so the clip, the pointer and the overlap
        // check all follow the note's moved or stretched place. It must be computed after the
        // viewport gets this case's drag.
        const kavri::Rect blob = canvas::note_blob_rect(note, layout, viewport.drag, mask);
        // A clip starting 4 points above the blob leaves no room for a label above it, which must
        // stay 6 points inside the clip, so these cases force the label below.
        const kavri::Rect clip{layout.frame.left, c.at_clip_top ? blob.top - 4.0f : layout.frame.top,
                               layout.frame.right, layout.frame.bottom};
        const kavri::Point pointer{blob.left + c.grab * blob.width(), (blob.top + blob.bottom) / 2.0f};
        // Both painters run inside one frame call, since the shapes read afterwards must hold the
        // chips and the label together. They also get the same clip, drag and mask, or their
        // positions would not be comparable.
        context.frame([&] {
            const kavri::Painter painter = kavri::testing::frame_painter();
            canvas::paint_note_labels(painter,
                                      {layout, clip, palette, notes, {}, selection, 1, 0.0, viewport.drag, mask});
            canvas::paint_drag_hud(
                painter, {layout, clip, palette, labels, notes, viewport, mask, pointer, 1, std::nullopt, false});
        });
        const auto shapes = testing::drawn_shapes(context.drawn());
        const auto box = testing::shapes_of(shapes, label_fill);
        ASSERT_EQ(box.size(), 1u);
        const kavri::Rect label = box[0].bounds;
        EXPECT_GE(label.top, clip.top + 6.0f);
        EXPECT_LE(label.bottom, clip.bottom - 6.0f);
        const auto chips = testing::shapes_of(shapes, chip_fill);
        // Without this count the loop below would pass with no chips found at all.
        ASSERT_EQ(chips.size(), 2u);  // pitch and gain
        for (const testing::DrawnShape& chip : chips) {
            EXPECT_FALSE(canvas::rects_meet(label, chip.bounds)) << chip.bounds.left << "," << chip.bounds.top;
        }
        EXPECT_FALSE(canvas::rects_meet(label, blob));
        // Near the pointer: above its rows or, at the clip's top, below them.
        EXPECT_LT(std::abs((label.top + label.bottom) / 2.0f - pointer.y), 60.0f);
    }
}

}  // namespace
}  // namespace kavri_pitch
