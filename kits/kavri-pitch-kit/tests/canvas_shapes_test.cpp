/*
 * Checks how a note becomes a rectangle on the canvas and how a running drag changes what is
 * previewed for it. The first test passes no drag, so its rectangles follow from the stored times,
 * pitch and level. The second sends one set of notes through move, lane and retime drags and
 * compares the previewed spans, then the previewed gain and level. Both are tables whose row name
 * goes into the trace, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "components/canvas/shapes.hpp"
#include "support/canvas_fixtures.hpp"

namespace kavri_pitch::canvas {
namespace {

// A note at full loudness.
NoteBlob blob_note(NoteId id, double start, double end, float pitch) {
    NoteBlob n = testing::note_at(id, start, end, pitch);
    n.loudness = 1.0f;
    return n;
}

TEST(CanvasShapes, BlobRectangles) {
    const CanvasLayout layout = testing::plain_layout();
    struct Case {
        std::string name;
        NoteBlob note;
        kavri::Rect want;
    };
    // Plus 12 dB is a factor of about 4 on full loudness, enough to reach the upper limit of 0.88
    // rows. The quiet note has loudness 0 and so falls to the lower limit, 7 points on each side.
    NoteBlob loud = blob_note(1, 1.0, 2.0, 60.0f);
    loud.gain = 12.0f;
    NoteBlob quiet = blob_note(1, 1.0, 2.0, 60.0f);
    quiet.gain = -24.0f;
    quiet.loudness = 0.0f;
    const float centre = row_centre_y(layout, 60.0f);
    // Times map at 100 points a second from x 64, so 1.0 s is at 164 and 2.0 s at 264. A row is 22
    // points, and 0.64 of it is 14.08.
    const Case cases[] = {
        {"level 1: 0.64 rows each side",
         blob_note(1, 1.0, 2.0, 60.0f),
         {164.0f, centre - 14.08f, 264.0f, centre + 14.08f}},
        {"loud: at most 0.88 rows", loud, {164.0f, centre - 19.36f, 264.0f, centre + 19.36f}},
        {"quiet: at least 7 points", quiet, {164.0f, centre - 7.0f, 264.0f, centre + 7.0f}},
        {"a short note is 10 points wide",
         blob_note(1, 1.0, 1.01, 60.0f),
         {164.0f, centre - 14.08f, 174.0f, centre + 14.08f}},
        {"no pitch: on row 60",
         blob_note(1, 1.0, 2.0, std::numeric_limits<float>::quiet_NaN()),
         {164.0f, centre - 14.08f, 264.0f, centre + 14.08f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kavri::Rect r = note_blob_rect(c.note, layout, std::monostate{}, SnapMask{});
        // Powers of ten in floats: a few ulps of 22-point rows.
        EXPECT_NEAR(r.left, c.want.left, 1e-3f);
        EXPECT_NEAR(r.top, c.want.top, 1e-3f);
        EXPECT_NEAR(r.right, c.want.right, 1e-3f);
        EXPECT_NEAR(r.bottom, c.want.bottom, 1e-3f);
    }
}

TEST(CanvasShapes, PreviewSpansDuringDrags) {
    const SnapMask c_major = testing::c_major_mask();
    NoteBlob a = blob_note(1, 1.0, 2.0, 60.0f);
    a.fine = 10.0f;
    const NoteBlob b = blob_note(2, 2.0, 3.0, 62.0f);
    const NoteBlob c = blob_note(3, 3.002, 4.0, 64.0f);
    const NoteBlob d = blob_note(4, 0.0, 1.0, 57.0f);
    RetimeDrag ripple = testing::retime_of(2, {2.0, 3.0}, {2.0, 3.5});
    ripple.ripple = true;
    // The same note retimed without ripple: its neighbours give way instead of shifting, so the
    // drag carries their stored spans in prev and next.
    RetimeDrag seams = ripple;
    seams.ripple = false;
    seams.current_start = 1.8;
    seams.current_end = 3.2;
    seams.prev = RetimeNeighbour{1, 1.0, 2.0, 1.0};
    seams.next = RetimeNeighbour{3, 3.002, 4.0, 1.0};
    const CanvasDrag move = NoteMoveDrag{{{1, 60.0f}, {2, 62.0f}}, 1, 1.4f, 0.0f, true, false};
    const CanvasDrag free_move = NoteMoveDrag{{{1, 60.0f}}, 1, 40.0f, 0.0f, false, false};
    // Stored fine 10 plus 25.4 is 35.4, rounded to 35 cents; less the stored 10 that leaves 25
    // cents, hence 60.25 and not 60.254.
    const CanvasDrag fine = LaneOffsetDrag{{{1, 10.0f}}, 1, 25.4f, 0.0f, false, LaneKind::Fine};
    const CanvasDrag gain = LaneOffsetDrag{{{1, 0.0f}}, 1, 3.0f, 0.0f, false, LaneKind::Gain};
    struct Case {
        std::string name;
        const NoteBlob& note;
        // Rows that give std::monostate{} or a RetimeDrag bind this to a temporary CanvasDrag.
        // Aggregate initialisation keeps such a temporary alive as long as the array; a
        // constructor on Case would end that.
        const CanvasDrag& drag;
        NoteSpan want;
    };
    const Case cases[] = {
        {"no drag", a, std::monostate{}, {1.0, 2.0, 60.0f}},
        {"snapped move", a, move, {1.0, 2.0, 62.0f}},               // 61.4 to D
        {"snapped move, second note", b, move, {2.0, 3.0, 64.0f}},  // 63.4 to E
        {"move of other notes", c, move, {3.002, 4.0, 64.0f}},
        {"move held at 96", a, free_move, {1.0, 2.0, 96.0f}},
        {"fine lane: cents from the stored fine", a, fine, {1.0, 2.0, 60.25f}},
        {"gain lane leaves the pitch", a, gain, {1.0, 2.0, 60.0f}},
        {"ripple: the edited note", b, ripple, {2.0, 3.5, 62.0f}},
        {"ripple: a later note moves by the end's change", c, ripple, {3.502, 4.5, 64.0f}},
        {"ripple: an earlier note stays", d, ripple, {0.0, 1.0, 57.0f}},
        {"seams: the previous note ends at the new start", a, seams, {1.0, 1.8, 60.0f}},
        {"seams: the next note starts at the new end", c, seams, {3.2, 4.0, 64.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const NoteSpan span = preview_note_span(k.note, k.drag, c_major);
        EXPECT_DOUBLE_EQ(span.start, k.want.start);
        EXPECT_DOUBLE_EQ(span.end, k.want.end);
        EXPECT_NEAR(span.pitch, k.want.pitch, 1e-5f);
    }
    EXPECT_FLOAT_EQ(lane_preview_value(a, LaneKind::Gain, gain), 3.0f);
    EXPECT_FLOAT_EQ(lane_preview_value(b, LaneKind::Gain, gain), 0.0f);  // not in the drag
    // With loudness 1 the level is the gain alone: 3 dB is a factor of about 1.41.
    EXPECT_FLOAT_EQ(note_level(a, gain), std::pow(10.0f, 3.0f / 20.0f));
}

}  // namespace
}  // namespace kavri_pitch::canvas
