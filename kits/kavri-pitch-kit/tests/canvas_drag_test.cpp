/*
 * Checks what pointer drags on the pitch canvas do to notes, lanes, curves, handles, the selection
 * and the view. The CanvasDrag tests play a script of synthetic pointer frames through the editing
 * fixture one step at a time, then compare the events each frame emitted, or the viewport it left
 * behind, with the expected values. In most tables the press emits nothing, the first motion
 * selects the pressed note and starts previewing, and the release repeats the last preview with
 * its commit flag set. The viewport outlives a script, so a table sets its tool and flags again
 * before each case. The CanvasDragRules tests skip the pointer and call the length, neighbour,
 * time mapping and indicator functions directly with small hand-made notes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "components/canvas/drag.hpp"
#include "components/canvas/shapes.hpp"
#include "support/editing_canvas.hpp"
#include "support/event_matchers.hpp"

namespace kavri_pitch {
namespace {

using testing::EditingCanvas;
using testing::events_match;
using testing::hover;
using testing::press;
using testing::primary_drag;
using testing::release;
using testing::SyntheticPointer;

using Frames = std::vector<CanvasEventList>;
// The drag slot (the suite is named after it).
using DragSlot = kavri_pitch::CanvasDrag;

// Pitches and lane values come from one float division per frame; times from
// whole-point offsets divided by 109.3 points a second in doubles.
constexpr testing::EventTolerance kDragTolerance{1e-4f, 1e-9};

// Points per semitone at the row height the drags start from. Expected pitches are the vertical
// motion divided by this, so 10 points up from 76 gives 76 + 10/22, about 76.45.
constexpr float kRow = 22.0f;

// Every Retime keeps its seams closed: the neighbours meet the note's new edges.
void expect_closed_seams(const Frames& frames) {
    // The comparison is exact although the times are doubles. A neighbour has to receive the very
    // same edge value as the note; an edge that is merely close would leave a tiny gap or overlap,
    // which the tolerance used for the event lists could let through.
    for (const CanvasEventList& events : frames) {
        for (const CanvasEvent& event : events) {
            if (const auto* r = std::get_if<Retime>(&event)) {
                if (r->previous) {
                    EXPECT_EQ(r->previous->new_end, r->new_start);
                }
                if (r->next) {
                    EXPECT_EQ(r->next->new_start, r->new_end);
                }
            }
        }
    }
}

// One row of a drag table. The script and the want list run in parallel, one event list per
// pointer frame, so a press or a frame without events still needs its empty entry.
struct DragCase {
    std::string name;
    CanvasTool tool = CanvasTool::Select;
    NoteSelection selection;
    // The starting flags. Alt and shift in the script can override them for a frame, so the flag
    // in a drag's record may differ from the one given here.
    bool snap = false;
    bool ripple = false;
    std::vector<SyntheticPointer> script;
    Frames want;
    // Checks the drag record of the frame before the release.
    std::function<void(const DragSlot&)> record;
};

// Shares its name with the drag variant in kavri_pitch and hides it inside this unnamed namespace,
// which is why the tests spell the variant DragSlot.
class CanvasDrag : public EditingCanvas {
protected:
    // Plays the cases in order on one and the same viewport. Whatever a case needs must be in its
    // row or be set by the test beforehand, because nothing else is reset between rows.
    void run_cases(const std::vector<DragCase>& cases) {
        for (const DragCase& c : cases) {
            SCOPED_TRACE(c.name);
            pause();
            CanvasViewport& v = driver.viewport();
            v.tool = c.tool;
            v.snap = c.snap;
            v.ripple = c.ripple;
            selection = c.selection;
            // The comparison loop indexes both lists with one counter, so a length mismatch must
            // stop here. ASSERT returns from run_cases, which also skips the remaining cases of
            // the table.
            ASSERT_EQ(c.script.size(), c.want.size());
            DragSlot held;
            Frames got;
            for (const SyntheticPointer& pointer : c.script) {
                const testing::CanvasFrame f = step(pointer);
                got.push_back(f.output.events);
                if (pointer.primary) {
                    // Overwritten on each frame with the primary button down, so after the script
                    // it holds the drag as it stood just before the release. The release itself
                    // ends the drag, and its viewport would have nothing left to inspect.
                    held = f.viewport.drag;
                }
            }
            for (std::size_t i = 0; i < got.size(); ++i) {
                // The leading colons are needed: inside kavri_pitch the plain name testing means
                // the kit's own support namespace, not GoogleTest's.
                SCOPED_TRACE(::testing::Message() << "frame " << i);
                EXPECT_TRUE(events_match(got[i], c.want[i], kDragTolerance));
            }
            expect_closed_seams(got);
            if (c.record) {
                c.record(held);
            }
            // A finished script must leave no drag behind, otherwise the next case would start in
            // the middle of this one.
            EXPECT_FALSE(is_interacting(last.viewport));
        }
    }

    // Points per second of the current layout. The Retimes test divides pointer motion by it, so
    // 10 points are 10 / 109.3, about 0.0915 s.
    double pps() { return layout().notes_rect.width() / layout().time_span; }
    kavri::Point shifted(kavri::Point p, float dx, float dy) { return {p.x + dx, p.y + dy}; }
};

// Vertical drags with the select tool. The scale mask is set for the whole table but matters only
// in the row whose snap flag is on; the other rows expect pitches between the semitones.
TEST_F(CanvasDrag, NoteMoves) {
    mask = testing::c_major_mask();
    const kavri::Point on2 = at(1.25, 76.0f);
    const kavri::Point on4 = at(3.25, 72.0f);
    // Two points inside the left edge of note 5. On a wider note such a press would grab the edge;
    // here it has to move the pitch.
    const kavri::Point on5 = shifted(at(5.0, 84.0f), 2.0f, 0.0f);
    // Screen y grows downwards, so moving up, towards higher pitches, subtracts.
    const auto up = [&](kavri::Point p, float dy) { return shifted(p, 0.0f, -dy); };
    const auto moved = [](NoteId id, float pitch) { return NotePitch{id, pitch}; };
    const SyntheticPointer shift{.shift = true};
    const SyntheticPointer alt{.alt = true};
    // Builds a snapped drag whose modifiers change on the way. The helper's release is taken off
    // and two more held frames follow: alt at the same spot, then shift 8 points higher. That
    // makes eight frames in all: the press, four plain motions, the alt frame, the shift frame and
    // the release.
    std::vector<SyntheticPointer> snap_script = primary_drag(on2, {up(on2, 10), up(on2, 22), up(on2, 33), up(on2, 55)});
    snap_script.pop_back();
    snap_script.push_back(press(up(on2, 55), alt));
    snap_script.push_back(press(up(on2, 63), shift));
    snap_script.push_back(release(up(on2, 63), shift));
    // Pressing shift in mid-drag must not make the pitch jump. Fine motion counts from the pitch
    // reached so far, 78.5, and the 8 points made with shift down are worth a quarter: 8 / 88,
    // about 0.09 semitones, giving 78.59.
    const float fine_after_shift = 78.5f + 8.0f / (4.0f * kRow);

    // With snap on, 10 points give 76.45 and land on 76; 33 points give 77.5, which stays at 77
    // because 78 is not in C major; 55 points give 78.5 and land on 79. Alt then shows the raw
    // 78.5. A preview auditions only when the nearest semitone changes, so going from 79 to 78.5
    // is silent, while a release auditions even if the pitch did not change.
    const std::vector<DragCase> cases = {
        {"FREE: rows follow the pointer, one audition per new semitone",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(on2, {up(on2, 10), up(on2, 22), up(on2, 66)}),
         {{},
          {SelectNotes{{2}}, SetPitches{{moved(2, 76.0f + 10.0f / kRow)}, false}},
          {AuditionPitch{77.0f}, SetPitches{{moved(2, 77.0f)}, false}},
          {AuditionPitch{79.0f}, SetPitches{{moved(2, 79.0f)}, false}},
          {AuditionPitch{79.0f}, SetPitches{{moved(2, 79.0f)}, true}}},
         [](const DragSlot& d) {
             // The record holds the flags in force on the last held frame, with modifiers already
             // applied.
             const auto& move = std::get<NoteMoveDrag>(d);
             EXPECT_FALSE(move.snap);
             EXPECT_FALSE(move.fine);
         }},
        {"SNAP: scale pitches only; alt flips it off, shift forces it off",
         CanvasTool::Select,
         {},
         true,
         false,
         snap_script,
         {{},
          {SelectNotes{{2}}, SetPitches{{moved(2, 76.0f)}, false}},
          {AuditionPitch{77.0f}, SetPitches{{moved(2, 77.0f)}, false}},
          {SetPitches{{moved(2, 77.0f)}, false}},
          {AuditionPitch{79.0f}, SetPitches{{moved(2, 79.0f)}, false}},
          {SetPitches{{moved(2, 78.5f)}, false}},
          {SetPitches{{moved(2, fine_after_shift)}, false}},
          {AuditionPitch{fine_after_shift}, SetPitches{{moved(2, fine_after_shift)}, true}}},
         [](const DragSlot& d) {
             // The case starts with snap on, yet the record has it off: shift was down on the last
             // held frame, and it both disables snapping and selects fine motion.
             const auto& move = std::get<NoteMoveDrag>(d);
             EXPECT_FALSE(move.snap);
             EXPECT_TRUE(move.fine);
         }},
        {"FINE: a quarter of the motion per row",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(on2, {up(on2, 10), up(on2, 44)}, shift),
         {{},
          {SelectNotes{{2}}, SetPitches{{moved(2, 76.0f + 10.0f / 88.0f)}, false}},
          {AuditionPitch{76.5f}, SetPitches{{moved(2, 76.5f)}, false}},
          {AuditionPitch{76.5f}, SetPitches{{moved(2, 76.5f)}, true}}},
         [](const DragSlot& d) { EXPECT_TRUE(std::get<NoteMoveDrag>(d).fine); }},
        {"30 semitones are held at +24",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(on4, {up(on4, 10), up(on4, 30 * kRow)}),
         {{},
          {SelectNotes{{4}}, SetPitches{{moved(4, 72.0f + 10.0f / kRow)}, false}},
          {AuditionPitch{96.0f}, SetPitches{{moved(4, 96.0f)}, false}},
          {AuditionPitch{96.0f}, SetPitches{{moved(4, 96.0f)}, true}}},
         {}},
        {"group move: the selection moves, 95 stops at 96",
         CanvasTool::Select,
         {2, 6},
         false,
         false,
         primary_drag(on2, {up(on2, 10), up(on2, 44)}),
         {{},
          {SetPitches{{moved(2, 76.0f + 10.0f / kRow), moved(6, 95.0f + 10.0f / kRow)}, false}},
          {AuditionPitch{78.0f}, SetPitches{{moved(2, 78.0f), moved(6, 96.0f)}, false}},
          {AuditionPitch{78.0f}, SetPitches{{moved(2, 78.0f), moved(6, 96.0f)}, true}}},
         {}},
        {"a 23-point blob has no edge zone: its edge moves the pitch",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(on5, {up(on5, 10)}),
         {{},
          {SelectNotes{{5}}, SetPitches{{moved(5, 84.0f + 10.0f / kRow)}, false}},
          {AuditionPitch{84.0f + 10.0f / kRow}, SetPitches{{moved(5, 84.0f + 10.0f / kRow)}, true}}},
         {}},
        {"a move back to its start still commits",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(on2, {up(on2, 10), on2}),
         {{},
          {SelectNotes{{2}}, SetPitches{{moved(2, 76.0f + 10.0f / kRow)}, false}},
          {SetPitches{{moved(2, 76.0f)}, false}},
          {AuditionPitch{76.0f}, SetPitches{{moved(2, 76.0f)}, true}}},
         {}},
        {"a select retime turns into a move on a mostly vertical motion",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag({184.0f, on2.y}, {{186.0f, on2.y - 10.0f}, {186.0f, on2.y - 22.0f}}),
         {{},
          {SelectNotes{{2}}, SetPitches{{moved(2, 76.0f + 10.0f / kRow)}, false}},
          {AuditionPitch{77.0f}, SetPitches{{moved(2, 77.0f)}, false}},
          {AuditionPitch{77.0f}, SetPitches{{moved(2, 77.0f)}, true}}},
         {}},
    };
    // In the group row note 2 is already selected, so no SelectNotes is expected and both selected
    // notes move by the same two semitones. Note 6 would reach 97 and is held at 96 while note 2
    // still gets its full 78. The audition follows the note under the pointer. In the last row the
    // press is in the edge zone, but a motion of 2 points across and 10 up makes it a pitch move.
    run_cases(cases);
}

// Horizontal drags. The select tool changes the pressed note alone, while the warp tool also drags
// along the touching edge of a neighbour. Around note 2, note 1 runs from 0.5 to 1.0 s and note 3
// from 1.5 to 2.0 s, so both neighbours touch it.
TEST_F(CanvasDrag, Retimes) {
    // Gives note 6 a natural length that differs from its drawn half second. The last row can then
    // tell which one sets the limits: 0.25 s allows 0.0625 to 1.0 s, so the end is held between
    // 7.0625 and 8.0.
    notes[5].natural_length = 0.25;
    const float y2 = at(1.25, 76.0f).y;
    const float y4 = at(3.25, 72.0f).y;
    const float y6 = at(7.25, 95.0f).y;
    const double s = pps();
    // Builds the expected event without neighbours; with_prev and with_next add them where a seam
    // is meant to move.
    const auto retime = [](NoteId id, double start, double end, bool commit, bool ripple = false) {
        Retime r;
        r.id = id;
        r.new_start = start;
        r.new_end = end;
        r.ripple = ripple;
        r.commit = commit;
        return r;
    };
    // Note 1 keeps its start at 0.5 s and its end becomes the note's new start. The value is
    // copied from the event, so the edges cannot drift apart in the expectation.
    const auto with_prev = [](Retime r) {
        r.previous = RetimePrevious{1, 0.5, r.new_start};
        return r;
    };
    // The mirror case: note 3 keeps its end at 2.0 s and starts where the note now ends.
    const auto with_next = [](Retime r) {
        r.next = RetimeNext{3, r.new_end, 2.0};
        return r;
    };
    // Turns a list of previews into the frames of a whole drag: an empty press, the previews with
    // the selection event ahead of the first, and a release that repeats the last preview as a
    // commit. It needs at least one preview, since it reads the last one.
    const auto frames_of = [](NoteId id, std::vector<Retime> previews) {
        Frames f{{}};
        for (std::size_t i = 0; i < previews.size(); ++i) {
            CanvasEventList events;
            if (i == 0) {
                events.push_back(SelectNotes{{id}});
            }
            events.push_back(previews[i]);
            f.push_back(events);
        }
        Retime done = previews.back();
        done.commit = true;
        f.push_back({done});
        return f;
    };
    const SyntheticPointer alt{.alt = true};
    const SyntheticPointer shift{.shift = true};
    // Presses: 2.7 points inside N2's left edge, 3.95 inside its right edge, its middle.
    const kavri::Point left2{184.0f, y2};
    // One point further in than left2, 3.7 points from the edge, which the warp tool still takes
    // as the left edge.
    const kavri::Point warp_left2{185.0f, y2};
    const kavri::Point right2{232.0f, y2};
    // Close to the middle of the blob, which spans about 181 to 236 points. The warp tool moves
    // the whole note from here.
    const kavri::Point middle2{208.0f, y2};
    const auto dx = [](kavri::Point p, float d) { return kavri::Point{p.x + d, p.y}; };
    // Builds the right-edge cases for ripple and its two switches. Alt inverts the ripple toggle:
    // either one alone turns ripple on, and both together turn it off again, in which case the
    // seam with note 3 moves as usual.
    const auto warp_right = [&](bool ripple, SyntheticPointer mods, bool toggle) {
        const Retime a = retime(2, 1.0, 1.5 + 10 / s, false, ripple);
        const Retime b = retime(2, 1.0, 1.5 + 25 / s, false, ripple);
        return DragCase{ripple ? "RIPPLE: warp right edge leaves the next note out" : "warp right edge, toggle and alt",
                        CanvasTool::Warp,
                        {},
                        false,
                        toggle,
                        primary_drag(right2, {dx(right2, 10), dx(right2, 25)}, mods),
                        ripple ? frames_of(2, {a, b}) : frames_of(2, {with_next(a), with_next(b)}),
                        [ripple](const DragSlot& d) {
                            const auto& r = std::get<RetimeDrag>(d);
                            EXPECT_EQ(r.ripple, ripple);
                            // The next neighbour stays in the drag record under ripple as well.
                            // Only the emitted event leaves it out.
                            EXPECT_TRUE(r.next.has_value());
                            EXPECT_FALSE(r.prev.has_value());
                        }};
    };
    // Select stops the left edge at 1.0 s, where note 1 ends, even when the pointer goes 40 points
    // past it. Warp may push on into note 1 but has to leave it a quarter of its half second: 0.5
    // + 0.125 gives the 0.625 in the table, although 100 points would have reached about 0.085 s.
    const std::vector<DragCase> cases = {
        {"select left edge (N1 ends where N2 starts: the limit)",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(left2, {dx(left2, 10), dx(left2, 20), dx(left2, -40)}),
         frames_of(
             2, {retime(2, 1.0 + 10 / s, 1.5, false), retime(2, 1.0 + 20 / s, 1.5, false), retime(2, 1.0, 1.5, false)}),
         {}},
        {"select right edge",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(right2, {dx(right2, -10), dx(right2, -30)}),
         frames_of(2, {retime(2, 1.0, 1.5 - 10 / s, false), retime(2, 1.0, 1.5 - 30 / s, false)}),
         {}},
        {"RIPPLE: select right edge with alt passes the next note",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(right2, {dx(right2, 10), dx(right2, 20)}, alt),
         frames_of(2, {retime(2, 1.0, 1.5 + 10 / s, false, true), retime(2, 1.0, 1.5 + 20 / s, false, true)}),
         [](const DragSlot& d) { EXPECT_TRUE(std::get<RetimeDrag>(d).ripple); }},
        {"warp left edge moves the seam with N1",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(warp_left2, {dx(warp_left2, -10), dx(warp_left2, -25)}),
         frames_of(2, {with_prev(retime(2, 1.0 - 10 / s, 1.5, false)), with_prev(retime(2, 1.0 - 25 / s, 1.5, false))}),
         [](const DragSlot& d) {
             // A seam drag from the left records the edge it holds and the neighbour it carries.
             // The same record type serves right edges and whole-note moves.
             const auto& r = std::get<RetimeDrag>(d);
             EXPECT_TRUE(r.left_edge);
             EXPECT_TRUE(r.prev.has_value());
             EXPECT_TRUE(r.time_locked);
         }},
        {"warp left edge: alt does not ripple",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(warp_left2, {dx(warp_left2, -10), dx(warp_left2, -25)}, alt),
         frames_of(2, {with_prev(retime(2, 1.0 - 10 / s, 1.5, false)), with_prev(retime(2, 1.0 - 25 / s, 1.5, false))}),
         {}},
        {"warp left edge stops at N1's shortest length",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(warp_left2, {dx(warp_left2, -100)}),
         frames_of(2, {with_prev(retime(2, 0.625, 1.5, false))}),
         {}},
        {"warp right edge moves the seam with N3",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(right2, {dx(right2, 10), dx(right2, 25)}),
         frames_of(2, {with_next(retime(2, 1.0, 1.5 + 10 / s, false)), with_next(retime(2, 1.0, 1.5 + 25 / s, false))}),
         {}},
        warp_right(true, alt, false),
        warp_right(true, {}, true),
        warp_right(false, alt, true),
        {"warp whole note with both seams",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(middle2, {dx(middle2, 10), dx(middle2, 20)}),
         frames_of(2, {with_next(with_prev(retime(2, 1.0 + 10 / s, 1.5 + 10 / s, false))),
                       with_next(with_prev(retime(2, 1.0 + 20 / s, 1.5 + 20 / s, false)))}),
         [](const DragSlot& d) {
             // With the whole note moving, both neighbours are carried: one grows and the other
             // shrinks by the same amount, while the note keeps its length.
             const auto& r = std::get<RetimeDrag>(d);
             EXPECT_TRUE(r.whole_note);
             EXPECT_TRUE(r.prev && r.next);
         }},
        {"a retime back to its start still commits",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(middle2, {dx(middle2, 10), middle2}),
         frames_of(2, {with_next(with_prev(retime(2, 1.0 + 10 / s, 1.5 + 10 / s, false))),
                       with_next(with_prev(retime(2, 1.0, 1.5, false)))}),
         {}},
        {"RIPPLE: warp whole note keeps the previous seam only",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag(middle2, {dx(middle2, 10), dx(middle2, 20)}, alt),
         frames_of(2, {with_prev(retime(2, 1.0 + 10 / s, 1.5 + 10 / s, false, true)),
                       with_prev(retime(2, 1.0 + 20 / s, 1.5 + 20 / s, false, true))}),
         {}},
        {"magnet: a left edge 3 points from N3's end snaps to it",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag({402.0f, y4}, {{392.0f, y4}, {296.0f, y4}}),
         frames_of(4, {retime(4, 3.0 - 10 / s, 3.5, false), retime(4, 2.0, 3.5, false)}),
         {}},
        {"magnet off with shift",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag({402.0f, y4}, {{392.0f, y4}, {296.0f, y4}}, shift),
         frames_of(4, {retime(4, 3.0 - 10 / s, 3.5, false), retime(4, 3.0 - 106 / s, 3.5, false)}),
         {}},
        {"lengths stay within a quarter and four times the natural length",
         CanvasTool::Warp,
         {},
         false,
         false,
         primary_drag({889.0f, y6}, {{879.0f, y6}, {689.0f, y6}, {1189.0f, y6}}),
         frames_of(6, {retime(6, 7.0, 7.5 - 10 / s, false), retime(6, 7.0, 7.0625, false), retime(6, 7.0, 8.0, false)}),
         {}},
    };
    // In the magnet rows the press is about 2 points inside note 4's left edge at 3.0 s. Moving
    // 106 points left puts that edge near 2.03 s, roughly 3 points from note 3's end, so it jumps
    // to exactly 2.0. With shift held the raw 3.0 - 106 / s is kept.
    run_cases(cases);
}

// Vertical drags that change a per-note lane value instead of the pitch. The offset is the motion
// divided by the lane's points per unit, then rounded to the lane's step: for formant, 26 / 16 =
// 1.625 becomes 1.6, and with shift 26 / 64 = 0.41 becomes 0.4. Vibrato keeps two decimals, so 10
// / 90 becomes 0.11.
TEST_F(CanvasDrag, LaneOffsets) {
    const kavri::Point on2 = at(1.25, 76.0f);
    const auto up = [&](float dy) { return kavri::Point{on2.x, on2.y - dy}; };
    // Expected frames of a lane drag on note 2, in the same shape as a retime: empty press,
    // previews, then a commit of the last value. The value list must not be empty.
    const auto lane_frames = [](LaneKind lane, std::vector<float> values, NoteSelection selected = {}) {
        Frames f{{}};
        for (std::size_t i = 0; i < values.size(); ++i) {
            CanvasEventList events;
            if (i == 0 && selected.empty()) {
                events.push_back(SelectNotes{{2}});
            }
            events.push_back(SetLaneValues{{{2, values[i]}}, false, lane});
            f.push_back(events);
        }
        f.push_back({SetLaneValues{{{2, values.back()}}, true, lane}});
        return f;
    };
    const SyntheticPointer shift{.shift = true};
    const SyntheticPointer ctrl{.ctrl = true};
    const auto not_quick = [](const DragSlot& d) { EXPECT_FALSE(std::get<LaneOffsetDrag>(d).quick); };
    const std::vector<DragCase> cases = {
        {"formant: 16 points a semitone",
         CanvasTool::Formant,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}),
         lane_frames(LaneKind::Formant, {0.6f, 1.6f}),
         not_quick},
        {"formant with shift: 64",
         CanvasTool::Formant,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}, shift),
         lane_frames(LaneKind::Formant, {0.2f, 0.4f}),
         {}},
        {"gain: 7.5 points a dB",
         CanvasTool::Gain,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}),
         lane_frames(LaneKind::Gain, {1.3f, 3.5f}),
         {}},
        {"gain with shift: 30",
         CanvasTool::Gain,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}, shift),
         lane_frames(LaneKind::Gain, {0.3f, 0.9f}),
         {}},
        {"vibrato: 90",
         CanvasTool::Vibrato,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}),
         lane_frames(LaneKind::Vibrato, {0.11f, 0.29f}),
         {}},
        {"vibrato with shift: 360",
         CanvasTool::Vibrato,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(26)}, shift),
         lane_frames(LaneKind::Vibrato, {0.03f, 0.07f}),
         {}},
        {"ctrl quick-adjusts drift, held within ±1",
         CanvasTool::Draw,
         {},
         false,
         false,
         primary_drag(on2, {up(10), up(200), up(-300)}, ctrl),
         lane_frames(LaneKind::Drift, {0.1f, 1.0f, 0.0f}),
         [](const DragSlot& d) {
             // The offset and the resulting value are limited separately. The last motion, 300
             // points down, stops the offset at -1, yet the frame list expects the note's drift to
             // be 0.
             const auto& lane = std::get<LaneOffsetDrag>(d);
             EXPECT_TRUE(lane.quick);
             EXPECT_FLOAT_EQ(lane.offset, -1.0f);
         }},
    };
    // The quick lane belongs to the viewport and is not part of DragCase, so it is set here for
    // the whole table. Only the ctrl case reads it; there ctrl wins over the draw tool and no
    // stroke begins.
    driver.viewport().quick_lane = LaneKind::Drift;
    run_cases(cases);

    // The quick lane of the selection: fine at 1.5 points a cent.
    driver.viewport().quick_lane = LaneKind::Fine;
    pause();
    selection = {2, 3};
    // The pressed note belongs to the selection, so both notes change and no SelectNotes is
    // expected. 10 points at 1.5 points a cent are 6.67, rounded to 7.
    const Frames got = run(primary_drag(on2, {up(10)}, ctrl));
    EXPECT_TRUE(events_match(got[1], {SetLaneValues{{{2, 7.0f}, {3, 7.0f}}, false, LaneKind::Fine}}, kDragTolerance));
    EXPECT_TRUE(events_match(got[2], {SetLaneValues{{{2, 7.0f}, {3, 7.0f}}, true, LaneKind::Fine}}, kDragTolerance));
}

// Drags that edit something other than a note's pitch, length or lanes: a drawn curve, a time
// handle above the notes, and the selection itself.
TEST_F(CanvasDrag, StrokesHandlesAndMarquees) {
    handles = {{HandleKey{7}, 4.0}};
    const kavri::Point on2 = at(1.25, 76.0f);
    // Converts a pointer position to time and pitch with the current layout, so the expected curve
    // points come from the same mapping as the view.
    const auto point = [&](kavri::Point p) { return PitchPoint{time_at_x(layout(), p.x), pitch_at_y(layout(), p.y)}; };
    const kavri::Point s1{on2.x + 10.0f, on2.y - 5.0f};
    const kavri::Point s2{on2.x + 20.0f, on2.y - 10.0f};
    // The curve begins at the press position although the press emits nothing. The first preview
    // therefore already holds two points, and each preview resends the whole curve so far.
    const std::vector<PitchPoint> two{point(on2), point(s1)};
    const std::vector<PitchPoint> three{point(on2), point(s1), point(s2)};
    const float row_y = body_top + 10.0f;
    // Rounded down to a whole point, so the handle is grabbed slightly left of its true place at
    // 4.0 s. The expected times are those of the pointer itself; this small grab offset is not
    // added.
    const kavri::Point handle{std::floor(x_at_time(layout(), 4.0)), row_y};
    const HandleKey key{7};
    const kavri::Point ground = at(2.5, 80.0f);
    // Lies left of and below the start, so the marquee is dragged backwards. Its left side at 0.7
    // s cuts through note 1, which runs from 0.5 to 1.0 s, and the note is still picked up.
    const kavri::Point corner{std::floor(x_at_time(layout(), 0.7)), at(0.7, 73.0f).y};
    const std::vector<kavri::Point> marquee{{300.0f, 450.0f}, corner};
    const std::vector<DragCase> cases = {
        {"draw-tool stroke",
         CanvasTool::Draw,
         {},
         false,
         false,
         primary_drag(on2, {s1, s2}),
         {{}, {SelectNotes{{2}}, DrawCurve{2, two, false}}, {DrawCurve{2, three, false}}, {DrawCurve{2, three, true}}},
         {}},
        {"handle move clamped to 0.01..duration, committed on release",
         CanvasTool::Select,
         {},
         false,
         false,
         primary_drag(handle, {{handle.x + 10.0f, row_y}, {73.0f, row_y}, {1190.0f, row_y}}),
         {{},
          {MoveHandle{key, time_at_x(layout(), handle.x + 10.0f), false}},
          {MoveHandle{key, 0.01, false}},
          {MoveHandle{key, 10.0, false}},
          {MoveHandle{key, 10.0, true}}},
         {}},
        {"marquee, corners in any order",
         CanvasTool::Select,
         {6},
         false,
         false,
         primary_drag(ground, marquee),
         {{}, {}, {}, {SelectNotes{{1, 2, 3}}}},
         {}},
        {"marquee with shift adds",
         CanvasTool::Select,
         {6},
         false,
         false,
         primary_drag(ground, marquee, {.shift = true}),
         {{}, {}, {}, {SelectNotes{{1, 2, 3, 6}}}},
         {}},
    };
    // The handle row goes to x 73, about 0.009 s, and is held at 0.01; x 1190 lies beyond the end
    // and is held at 10 s. In the marquee rows nothing is emitted until the release. Without shift
    // the result replaces the selected note 6, with shift it is merged with it.
    run_cases(cases);
}

// Pins down the border case of the marquee test: a box whose right side lies exactly on a blob's
// left side selects the note, and one that stops 0.01 points short does not.
TEST_F(CanvasDrag, MarqueeEdgesTouchingCount) {
    const CanvasLayout l = testing::plain_layout();
    const kavri::Rect blob = canvas::note_blob_rect(notes[3], l, std::monostate{}, SnapMask{});
    struct Case {
        float right;
        std::vector<NoteId> want;
    };
    for (const Case& c : {Case{blob.left, {4}}, Case{blob.left - 0.01f, {}}}) {
        CanvasViewport v = new_canvas_viewport();
        // The marquee is put in its active state by hand, and the box reaches from the blob's top
        // to 40 points below it, so only the horizontal distance decides.
        v.marquee = {{c.right, blob.bottom + 40.0f}, {c.right - 30.0f, blob.top}, Marquee::State::Active, false};
        CanvasEventList events;
        // No button is held in this call, so the active marquee is finished at once. It emits
        // SelectNotes even when it caught nothing; the empty list then clears the selection.
        canvas::apply_note_drag(l, notes, {}, SnapMask{}, v, events);
        EXPECT_TRUE(events_match(events, {SelectNotes{c.want}}));
        EXPECT_EQ(v.marquee.state, Marquee::State::None);
    }
}

// The pointer may have no position while a drag is under way. A held frame without one emits
// nothing and keeps the drag, and a release without one commits the last previewed pitch instead
// of dropping the edit.
TEST_F(CanvasDrag, FramesWithoutAPosition) {
    const kavri::Point on2 = at(1.25, 76.0f);
    const kavri::Point up{on2.x, on2.y - 10.0f};
    const float pitch = 76.0f + 10.0f / kRow;
    const Frames got = run({press(on2), press(up), {.primary = true}, {}});
    const Frames want = {{},
                         {SelectNotes{{2}}, SetPitches{{{2, pitch}}, false}},
                         {},
                         {AuditionPitch{pitch}, SetPitches{{{2, pitch}}, true}}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(events_match(got[i], want[i], kDragTolerance)) << "frame " << i;
    }
    EXPECT_FALSE(is_interacting(last.viewport));
}

// Drags that move the view rather than the notes. None of them may emit an event; the result is
// read from the viewport.
TEST_F(CanvasDrag, PansZoomsAndTheKeyColumn) {
    CanvasViewport& v = driver.viewport();
    v.time_zoom = 4.0;  // 2.5 s over 1093 points
    v.scroll_start = 2.0;
    // An idle frame runs with the new zoom and scroll before the positions below are taken, so
    // that at() refers to the zoomed view.
    step({});
    const kavri::Point ground = at(2.5, 80.0f);
    const kavri::Point on4 = at(3.25, 72.0f);
    const double per_point = 2.5 / 1093.0;
    struct Case {
        std::string name;
        std::vector<SyntheticPointer> script;
        double start;  // scroll_start after the script
        float offset;  // rows scrolled after it
    };
    // Like primary_drag, but with whatever button and modifiers the given pointer carries. The
    // held frames keep them, and the release at the last point drops them. It needs at least one
    // point after the press.
    const auto drag_by = [](kavri::Point from, SyntheticPointer held, std::vector<kavri::Point> points) {
        std::vector<SyntheticPointer> script;
        held.position = from;
        script.push_back(held);
        for (const kavri::Point& p : points) {
            held.position = p;
            script.push_back(held);
        }
        script.push_back(release(points.back()));
        return script;
    };
    // Positive amounts go left and up. Dragging the content left shows later times: 50 points add
    // 50 * 2.5 / 1093, about 0.114 s, to the scroll start.
    const auto left = [](kavri::Point p, float dx, float dy = 0.0f) { return kavri::Point{p.x - dx, p.y - dy}; };
    const std::vector<Case> cases = {
        {"secondary drag on empty ground", drag_by(ground, {.secondary = true}, {left(ground, 10), left(ground, 50)}),
         2.0 + 50 * per_point, 0.0f},
        {"secondary drag over a note: nothing", drag_by(on4, {.secondary = true}, {left(on4, 10), left(on4, 50)}), 2.0,
         0.0f},
        {"middle drag over a note", drag_by(on4, {.middle = true}, {left(on4, 10), left(on4, 50)}),
         2.0 + 50 * per_point, 0.0f},
        {"ctrl drag on empty ground",
         drag_by(ground, {.primary = true, .ctrl = true}, {left(ground, 10, 20), left(ground, 50, 40)}),
         2.0 + 50 * per_point, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pause();
        // The view persists between cases, so scroll and row offset are put back and an idle frame
        // runs before the script. Otherwise each pan would start where the last one ended.
        v.scroll_start = 2.0;
        v.pending_offset = 0.0f;
        step({});
        for (const SyntheticPointer& p : c.script) {
            EXPECT_TRUE(step(p).output.events.empty());
        }
        // The view is read after one more idle frame, once the script's last scroll request has
        // had a frame to take effect.
        step({});
        EXPECT_NEAR(last.viewport.scroll_start, c.start, 1e-9);
        EXPECT_FLOAT_EQ(last.viewport.offset, c.offset);
        // A secondary press that turns into a drag must not end as a click, so no context target
        // is opened, whether it started on a note or on empty ground.
        EXPECT_FALSE(last.viewport.context_target.open);
    }

    // The pan tool, the same way.
    pause();
    // With the pan tool a primary drag scrolls even when it starts on note 4, which the select
    // tool would have moved instead.
    v.tool = CanvasTool::Pan;
    v.scroll_start = 2.0;
    v.pending_offset = 0.0f;
    step({});
    for (const SyntheticPointer& p : drag_by(on4, {.primary = true}, {left(on4, 10, 20), left(on4, 50, 40)})) {
        EXPECT_TRUE(step(p).output.events.empty());
    }
    step({});
    EXPECT_NEAR(last.viewport.scroll_start, 2.0 + 50 * per_point, 1e-9);
    EXPECT_FLOAT_EQ(last.viewport.offset, 40.0f);
}

// Ctrl and alt together zoom both axes: motion across changes the time zoom, motion down makes the
// rows taller.
TEST_F(CanvasDrag, DragZoomWithCtrlAlt) {
    const kavri::Point on2 = at(1.25, 76.0f);
    const SyntheticPointer chord{.alt = true, .ctrl = true};
    struct Case {
        kavri::Point p;
        double zoom;
        float rows;
    };
    // The press fixes the reference point, and the 10 points after it get the zoom drag going. The
    // positions in the cases are measured from this press.
    step(press(on2, chord));
    step(press({on2.x + 10.0f, on2.y}, chord));
    // 110 points double both; the limits hold them at 1..24 and 12..44.
    for (const Case& c :
         {Case{{on2.x + 110.0f, on2.y + 110.0f}, 2.0, 44.0f}, Case{{on2.x + 330.0f, on2.y + 330.0f}, 8.0, 44.0f},
          Case{{on2.x + 55.0f, on2.y - 55.0f}, std::sqrt(2.0), 22.0f / std::sqrt(2.0f)},
          Case{{on2.x - 330.0f, on2.y - 330.0f}, 1.0, 12.0f}}) {
        SCOPED_TRACE(c.p.x);
        // Zoom is worked out from the total distance to the press, as 2 to the power of distance /
        // 110, not added up frame by frame. The third case shows it: after the rows were held at
        // 44, moving to 55 points above the press gives 22 / sqrt(2), about 15.56, with nothing
        // left over from the limit.
        const testing::CanvasFrame f = step(press(c.p, chord));
        EXPECT_TRUE(f.output.events.empty());
        // zoom_pitch_rows and zoom_time_axis multiply by a ratio: a float's rounding.
        EXPECT_NEAR(f.viewport.time_zoom, c.zoom, 1e-9);
        EXPECT_NEAR(f.viewport.row_height, c.rows, 1e-4f);
        EXPECT_TRUE(std::holds_alternative<ZoomDrag>(f.viewport.drag));
    }
    EXPECT_TRUE(step(release(on2)).output.events.empty());
    EXPECT_FALSE(is_interacting(last.viewport));
}

// A drag in the key column, left of the notes, scales the row height. Each 10-point frame
// downwards multiplies it by 1.12, so the steps compound: 22 becomes 24.64 and then about 27.6.
TEST_F(CanvasDrag, KeyColumnDragZoomsRows) {
    const kavri::Point key{38.0f, at(1.25, 76.0f).y};
    step(press(key));
    const testing::CanvasFrame first = step(press({key.x, key.y + 10.0f}));
    EXPECT_TRUE(first.output.events.empty());
    EXPECT_NEAR(first.viewport.row_height, 22.0f * 1.12f, 1e-4f);
    EXPECT_EQ(first.cursor, kavri::CursorRole::VerticalResize);
    const testing::CanvasFrame second = step(press({key.x, key.y + 20.0f}));
    EXPECT_NEAR(second.viewport.row_height, 22.0f * 1.12f * 1.12f, 1e-3f);
    EXPECT_TRUE(step(release({key.x, key.y + 20.0f})).output.events.empty());
    EXPECT_FALSE(is_interacting(last.viewport));
}

// ---- Pure pieces: lengths, neighbours, time mapping, indicators ----

TEST(CanvasDragRules, LengthReferenceAndLimits) {
    struct Case {
        double natural, start, end;
        double reference, minimum, maximum;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{0.25, 1.0, 1.5, 0.25, 0.0625, 1.0}, Case{0.0, 1.0, 1.5, 0.5, 0.125, 2.0},
                          Case{nan, 1.0, 1.5, 0.5, 0.125, 2.0}, Case{0.00005, 1.0, 1.008, 0.008, 0.004, 0.032},
                          Case{0.0, 1.0, 1.0, 0.001, 0.004, 0.004}}) {
        SCOPED_TRACE(::testing::Message() << c.natural << " " << c.start << ".." << c.end);
        NoteBlob n;
        n.start = c.start;
        n.end = c.end;
        n.natural_length = c.natural;
        const double reference = canvas::length_reference(n);
        EXPECT_NEAR(reference, c.reference, 1e-12);
        const canvas::LengthLimits limits = canvas::length_limits(reference);
        EXPECT_NEAR(limits.minimum, c.minimum, 1e-12);
        EXPECT_NEAR(limits.maximum, c.maximum, 1e-12);
    }
}

// Neighbour and limit are separate questions and may name different notes. Note 3 is the previous
// neighbour of note 4, but the left limit comes from note 2, because an end that lies 4 ms past
// the start no longer counts as being before it.
TEST(CanvasDragRules, NeighboursAndLimits) {
    const auto note = [](NoteId id, double start, double end) { return testing::note_at(id, start, end, 60.0f); };
    // 2 and 3 both end within 8 ms of 4's start (the larger end wins); 5 and 6
    // both start within 8 ms of its end (the smaller start wins).
    const std::vector<NoteBlob> notes{note(1, 0.0, 0.5),   note(2, 0.6, 0.995), note(3, 0.7, 1.004), note(4, 1.0, 2.0),
                                      note(5, 2.006, 3.0), note(6, 2.003, 2.5), note(7, 4.0, 5.0)};
    const NoteBlob& n = notes[3];
    EXPECT_EQ(canvas::previous_neighbour(notes, n)->id, 3u);
    EXPECT_EQ(canvas::next_neighbour(notes, n)->id, 6u);
    EXPECT_DOUBLE_EQ(canvas::left_limit(notes, n), 0.995);  // 3 ends after 1.001
    EXPECT_DOUBLE_EQ(*canvas::right_limit(notes, n), 2.003);
    EXPECT_FALSE(canvas::previous_neighbour(notes, notes[0]).has_value());
    // With no earlier note the left limit is the start of the timeline. On the right there is no
    // such bound, so the limit is an empty optional.
    EXPECT_DOUBLE_EQ(canvas::left_limit(notes, notes[0]), 0.0);
    EXPECT_FALSE(canvas::right_limit(notes, notes[6]).has_value());
}

TEST(CanvasDragRules, TimeMappingFollowsThePreview) {
    RetimeDrag d = testing::retime_of(2, {1.0, 1.5}, {0.8, 1.6});
    d.prev = RetimeNeighbour{1, 0.5, 1.0, 0.5};
    d.next = RetimeNeighbour{3, 1.5, 2.0, 0.5};
    struct Case {
        double t;
        bool ripple;
        double want;
    };
    for (const Case& c : {Case{1.25, false, 1.2}, Case{0.75, false, 0.65}, Case{1.75, false, 1.8},
                          Case{1.75, true, 1.85}, Case{3.0, false, 3.0}, Case{3.0, true, 3.1}, Case{0.2, true, 0.2}}) {
        SCOPED_TRACE(::testing::Message() << c.t << (c.ripple ? " ripple" : ""));
        d.ripple = c.ripple;
        EXPECT_NEAR(canvas::retime_map_time(d, c.t), c.want, 1e-12);
    }
}

TEST(CanvasDragRules, IndicatorsAndHoverHints) {
    const CanvasLayout l = testing::plain_layout();
    const kavri::Rect blob{164.0f, 100.0f, 214.0f, 120.0f};
    RetimeDrag d;
    d.left_edge = true;
    d.left_limit = 0.9;
    // The current start equals the limit, and that is what brings up the second line, a guide at
    // the limit in addition to the edge line.
    d.current_start = 0.9;
    auto lines = canvas::retime_indicator_lines(d, blob, l);
    ASSERT_EQ(lines.size(), 2u);
    // The edge line sits 1 point inside the blob's side and 2 points short of its top and bottom.
    // The guide further down reaches 18 points beyond the blob both ways.
    EXPECT_EQ(lines[0].from, (kavri::Point{165.0f, 102.0f}));
    EXPECT_EQ(lines[0].to, (kavri::Point{165.0f, 118.0f}));
    EXPECT_EQ(lines[0].state, canvas::IndicatorState::Plain);
    EXPECT_FLOAT_EQ(lines[1].from.x, 154.0f);  // the guide at the limit, 0.9 s
    EXPECT_EQ(lines[1].from.y, 82.0f);
    EXPECT_EQ(lines[1].to.y, 138.0f);
    EXPECT_EQ(lines[1].alpha, 0xD9);
    EXPECT_FLOAT_EQ(lines[1].width, 1.4f);

    d.left_edge = false;
    d.whole_note = true;
    d.ripple = true;
    // The start no longer sits on the limit of 0.9, so no guide is drawn. The two lines are now
    // the two edges of the moving note.
    d.current_start = 1.0;
    lines = canvas::retime_indicator_lines(d, blob, l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].from.x, 213.0f);
    EXPECT_EQ(lines[0].state, canvas::IndicatorState::Ripple);
    EXPECT_EQ(canvas::indicator_colour(canvas::IndicatorState::Ripple, true), kavri::Color::rgb(0xFBBF24));
    EXPECT_EQ(canvas::indicator_colour(canvas::IndicatorState::Seam, false), kavri::Color::rgb(0x7C3AED));
    EXPECT_EQ(canvas::indicator_colour(canvas::IndicatorState::Plain, true, 158).a, 158);

    const NoteBlob b = testing::note_at(2, 1.0, 1.5, 60.0f);
    // Note 1 ends exactly where the hovered note starts, and nothing follows it. The left edge can
    // therefore show a seam under the warp tool, while the right edge is plain or ripple.
    const std::vector<NoteBlob> notes{testing::note_at(1, 0.5, 1.0, 60.0f), b};
    struct Case {
        CanvasTool tool;
        float x;
        bool ripple;
        std::vector<std::pair<float, canvas::IndicatorState>> want;
    };
    using S = canvas::IndicatorState;
    const Case cases[] = {
        {CanvasTool::Warp, 166.0f, false, {{165.0f, S::Seam}}},
        {CanvasTool::Warp, 210.0f, false, {{213.0f, S::Plain}}},
        {CanvasTool::Warp, 210.0f, true, {{213.0f, S::Ripple}}},
        {CanvasTool::Warp, 190.0f, false, {{165.0f, S::Seam}, {213.0f, S::Plain}}},
        {CanvasTool::Select, 166.0f, false, {{165.0f, S::Plain}}},
        {CanvasTool::Select, 212.0f, true, {{213.0f, S::Ripple}}},
        {CanvasTool::Select, 190.0f, false, {}},
        {CanvasTool::Draw, 166.0f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.tool) << " at " << c.x);
        // The hints announce what a press at x would grab. In the middle of the blob the warp tool
        // marks both edges because it would move the whole note, while select marks none there
        // because it would change the pitch. Select shows the touching left edge as plain, as it
        // leaves the neighbour alone.
        const auto hints = canvas::edge_hover_hints(c.tool, notes, b, blob, c.x, c.ripple);
        ASSERT_EQ(hints.size(), c.want.size());
        for (std::size_t i = 0; i < hints.size(); ++i) {
            EXPECT_FLOAT_EQ(hints[i].from.x, c.want[i].first);
            EXPECT_EQ(hints[i].state, c.want[i].second);
            EXPECT_EQ(hints[i].alpha, 158);
        }
    }
}

}  // namespace
}  // namespace kavri_pitch
