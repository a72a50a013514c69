/*
 * Checks which note or handle a pointer position hits, and which events, context target and cursor
 * come out of pointer frames. The tests on a plain layout call the hit-test and edge-zone
 * functions directly, with numbers that can be traced by hand. The fixture tests put tool,
 * selection and drag into the driver's state, feed it one pointer per frame, and read the returned
 * events or the last frame. The fixture's selection is input only: an event that would change it
 * is compared, not applied, so the click tables set it anew for every case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "components/canvas/pointer.hpp"
#include "components/canvas/shapes.hpp"
#include "support/editing_canvas.hpp"
#include "support/event_matchers.hpp"

namespace kavri_pitch {
namespace {

using canvas::CanvasModifiers;
using testing::EditingCanvas;
using testing::events_match;
using testing::hover;
using testing::press;
using testing::release;
using testing::SyntheticPointer;

// ---- Hit tests ----

TEST(CanvasPointer, HitTests) {
    const CanvasLayout layout = testing::plain_layout();
    // This layout puts 0 s at x = 64 with 100 points a second, so note 1 covers x from 164 to 264
    // and note 2 from 214 to 314.
    const NoteBlob a = testing::note_at(1, 1.0, 2.0, 60.0f);
    const std::vector<NoteBlob> notes{a, testing::note_at(2, 1.5, 2.5, 60.0f)};
    const kavri::Rect blob = canvas::note_blob_rect(a, layout, std::monostate{}, SnapMask{});
    // Asserted because the table's x values are written as offsets from this edge: 160 is 4 points
    // to its left, 161 is 3.
    ASSERT_FLOAT_EQ(blob.left, 164.0f);
    const float centre = row_centre_y(layout, 60.0f);
    const NoteSelection none;
    const NoteSelection first{1};
    const NoteSelection second{2};
    struct Case {
        const char* name;
        kavri::Point p;
        const NoteSelection& selection;
        std::optional<NoteId> want;
    };
    // x = 239 lies in both blobs, so only the selection changes the answer there: a selected note
    // beats the later one, and otherwise the later note in the list is on top. The margin rows
    // find the reach around a blob: an unselected one answers 3 points to the side and 5 above but
    // not 4 and 6, while a selected one still answers at 4 and 6.
    const Case cases[] = {
        {"overlap, none selected: the later note", {239.0f, centre}, none, 2},
        {"overlap, the lower one selected", {239.0f, centre}, first, 1},
        {"overlap, the upper one selected", {239.0f, centre}, second, 2},
        {"4 left of a selected blob", {160.0f, centre}, first, 1},
        {"4 left of an unselected blob", {160.0f, centre}, none, std::nullopt},
        {"3 left of an unselected blob", {161.0f, centre}, none, 1},
        {"5 left of an unselected blob", {159.0f, centre}, none, std::nullopt},
        {"6 above a selected blob", {180.0f, blob.top - 6.0f}, first, 1},
        {"6 above an unselected blob", {180.0f, blob.top - 6.0f}, none, std::nullopt},
        {"5 above an unselected blob", {180.0f, blob.top - 5.0f}, none, 1},
        {"empty ground", {600.0f, centre}, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canvas::hit_test_note_blobs(c.p, notes, layout, c.selection, std::monostate{}, SnapMask{}), c.want);
    }
}

TEST(CanvasPointer, HitTestsSeeTheDraggedPosition) {
    const CanvasLayout layout = testing::plain_layout();
    const std::vector<NoteBlob> notes{testing::note_at(1, 1.0, 2.0, 60.0f)};
    // The drag holds note 1 from pitch 60 and shifts it by 3, so it is hit on row 63 although its
    // entry in notes still says 60.
    const CanvasDrag move = NoteMoveDrag{{{1, 60.0f}}, 1, 3.0f, 0.0f, false, false};
    const kavri::Point on_row_63{200.0f, row_centre_y(layout, 63.0f)};
    EXPECT_EQ(canvas::hit_test_note_blobs(on_row_63, notes, layout, {}, move, SnapMask{}), NoteId{1});
    EXPECT_EQ(canvas::hit_test_note_blobs(on_row_63, notes, layout, {}, std::monostate{}, SnapMask{}), std::nullopt);
}

TEST(CanvasPointer, HandleHitWithinEightByTen) {
    const CanvasLayout layout = testing::plain_layout();
    const HandleKey key{7};
    // 5.05 s lies at x = 569, only 5 points from the first handle, so their reaches of 8 points
    // overlap.
    const std::vector<TimeHandle> handles{{key, 5.0}, {HandleKey{8}, 5.05}};
    struct Case {
        kavri::Point p;
        std::optional<std::uint8_t> want;
    };
    // The handle at 5 s lies at x = 564, the row at y = 10.
    const Case cases[] = {
        {{572.0f, 20.0f}, 7}, {{556.0f, 0.0f}, 7}, {{573.0f, 10.0f}, 8}, {{564.0f, 21.0f}, {}}, {{578.0f, 10.0f}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
        // At x = 572 the second handle is nearer, 3 points against 8, yet the first answers: being
        // earlier in the list beats being nearer. At 573 the first is 9 away and out of reach,
        // which leaves the second; 578 is 9 from the second and hits nothing. Vertically 10 points
        // still hit and 11 do not.
        const auto hit = canvas::hit_test_curve_handle(c.p, 10.0f, handles, layout);
        // An ASSERT, so that a wrong hit ends the test before an empty want is dereferenced.
        ASSERT_EQ(hit.has_value(), c.want.has_value());
        if (hit) {
            EXPECT_EQ(hit->key[0], *c.want);
        }
    }
}

TEST(CanvasPointer, ModifierRules) {
    struct Case {
        bool alt, shift, snap_toggle, ripple_toggle;
        bool ripple, snap;
    };
    // Alt reverses both toggles: off and off becomes on and on, and the other way round. Shift
    // ends with snap off in both of its rows, once against the snap toggle and once against alt,
    // and it does not stop alt from reversing ripple in the last row.
    const Case cases[] = {
        {false, false, false, false, false, false}, {true, false, false, false, true, true},
        {true, false, true, true, false, false},    {false, false, true, true, true, true},
        {false, true, true, false, false, false},   {true, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alt << c.shift << c.snap_toggle << c.ripple_toggle);
        CanvasViewport v = new_canvas_viewport();
        v.snap = c.snap_toggle;
        v.ripple = c.ripple_toggle;
        const CanvasModifiers m{c.alt, false, c.shift, false};
        EXPECT_EQ(canvas::ripple_in_effect(m, v), c.ripple);
        EXPECT_EQ(canvas::snap_in_effect(m, v), c.snap);
    }
}

TEST(CanvasPointer, EdgeZones) {
    // Below 24 points a blob has no Select edge zone; the cursor table meets the same limit with a
    // 23-point blob.
    EXPECT_EQ(canvas::select_edge_zone({0.0f, 0.0f, 23.0f, 10.0f}), std::nullopt);
    // 22 % of the width: 24 * 0.22 = 5.28. At 400 points that would be 88, so the cap of 9
    // applies.
    EXPECT_FLOAT_EQ(*canvas::select_edge_zone({0.0f, 0.0f, 24.0f, 10.0f}), 5.28f);
    EXPECT_FLOAT_EQ(*canvas::select_edge_zone({0.0f, 0.0f, 400.0f, 10.0f}), 9.0f);
    // The warp zone exists at this narrow width too. It is a quarter of the width, 40 giving 10,
    // held between 7 and 18: a width of 10 would give 2.5 and gets 7, 400 would give 100 and gets
    // 18.
    EXPECT_FLOAT_EQ(canvas::warp_edge_zone({0.0f, 0.0f, 10.0f, 10.0f}), 7.0f);
    EXPECT_FLOAT_EQ(canvas::warp_edge_zone({0.0f, 0.0f, 40.0f, 10.0f}), 10.0f);
    EXPECT_FLOAT_EQ(canvas::warp_edge_zone({0.0f, 0.0f, 400.0f, 10.0f}), 18.0f);
}

// ---- Clicks through the driver ----

class CanvasPointerClicks : public EditingCanvas {};

// Times from whole-point positions: one division in doubles.
constexpr testing::EventTolerance kClickTolerance{1e-5f, 1e-9};

TEST_F(CanvasPointerClicks, PressReleaseScripts) {
    struct Case {
        std::string name;
        CanvasTool tool;
        NoteSelection selection;
        kavri::Point point;  // filled below from (time, pitch) of the layout
        SyntheticPointer mods;
        // Called in the loop with the case's own point, so an expected time is worked out from the
        // same x that was clicked.
        std::function<CanvasEventList(const kavri::Point&)> want;
    };
    const kavri::Point on2 = at(1.25, 76.0f);
    // Inside note 2, but close enough to its right edge for Split to join it to note 3 instead of
    // cutting it.
    const kavri::Point near2_right = at(1.45, 76.0f);
    const kavri::Point on4 = at(3.2, 72.0f);
    const kavri::Point near6_right = at(7.47, 95.0f);
    const kavri::Point ground = at(6.0, 80.0f);
    // x = 38 is inside the key column. Pitch 80.4 is not a whole one, and the click must still
    // sound 80.
    const kavri::Point keys{8.0f + 30.0f, row_centre_y(layout(), 80.4f)};
    const auto time_of = [this](const kavri::Point& p) { return time_at_x(layout(), p.x); };
    const std::vector<Case> cases = {
        {"selection click",
         CanvasTool::Select,
         {},
         on2,
         {},
         [](auto&) {
             return CanvasEventList{AuditionPitch{76.0f}, SelectNotes{{2}}};
         }},
        {"shift click adds",
         CanvasTool::Select,
         {4},
         on2,
         {.shift = true},
         [](auto&) {
             return CanvasEventList{AuditionPitch{76.0f}, SelectNotes{{2, 4}}};
         }},
        {"shift click removes",
         CanvasTool::Select,
         {2, 4},
         on2,
         {.shift = true},
         [](auto&) {
             // Note 2 sounds even though this click takes it out of the selection.
             return CanvasEventList{AuditionPitch{76.0f}, SelectNotes{{4}}};
         }},
        {"empty ground seeks and clears",
         CanvasTool::Select,
         {2},
         ground,
         {},
         [&](auto& p) {
             return CanvasEventList{Seek{time_of(p)}, SelectNotes{{}}};
         }},
        {"empty ground with shift keeps",
         CanvasTool::Select,
         {2},
         ground,
         {.shift = true},
         [&](auto& p) {
             // The event is sent even when the selection stays as it was.
             return CanvasEventList{Seek{time_of(p)}, SelectNotes{{2}}};
         }},
        {"key column", CanvasTool::Select, {}, keys, {}, [](auto&) { return CanvasEventList{AuditionPitch{80.0f}}; }},
        {"split inside a note",
         CanvasTool::Split,
         {},
         on4,
         {},
         [&](auto& p) {
             return CanvasEventList{SplitNote{4, time_of(p)}};
         }},
        {"split near the right edge",
         CanvasTool::Split,
         {},
         near2_right,
         {},
         [](auto&) {
             return CanvasEventList{MergeWithNext{2, 3}};
         }},
        {"split with alt",
         CanvasTool::Split,
         {},
         on2,
         {.alt = true},
         [](auto&) {
             // on2 is well inside note 2, away from the edge that merges, so alt alone turns the
             // cut into a merge.
             return CanvasEventList{MergeWithNext{2, 3}};
         }},
        {"split near the last note's edge splits",
         CanvasTool::Split,
         {},
         near6_right,
         {},
         [&](auto& p) {
             // Note 6 has no next note to merge with, so the same closeness to the edge gives a
             // split at the clicked time.
             return CanvasEventList{SplitNote{6, time_of(p)}};
         }},
        {"split on empty ground", CanvasTool::Split, {}, ground, {}, [](auto&) { return CanvasEventList{}; }},
        {"glue",
         CanvasTool::Glue,
         {},
         on4,
         {},
         [](auto&) {
             return CanvasEventList{MergeWithNext{4, 5}};
         }},
        {"glue on the last note", CanvasTool::Glue, {}, near6_right, {}, [](auto&) { return CanvasEventList{}; }},
        {"ctrl click", CanvasTool::Select, {}, on2, {.ctrl = true}, [](auto&) { return CanvasEventList{}; }},
        {"command click", CanvasTool::Split, {}, on2, {.command = true}, [](auto&) { return CanvasEventList{}; }},
        {"pan tool", CanvasTool::Pan, {}, on2, {}, [](auto&) { return CanvasEventList{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Many cases click the same point, so each starts after a pause() and not straight on the
        // last case's release.
        pause();
        driver.viewport().tool = c.tool;
        selection = c.selection;
        const auto frames = run({hover(c.point, c.mods), press(c.point, c.mods), release(c.point, c.mods)});
        // Neither the hover nor the press may emit anything: a single click acts on release, once
        // it is known not to be a drag.
        EXPECT_TRUE(events_match(frames[0], {}));
        EXPECT_TRUE(events_match(frames[1], {}));
        EXPECT_TRUE(events_match(frames[2], c.want(c.point), kClickTolerance));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(last.viewport.drag));
    }
}

TEST_F(CanvasPointerClicks, DoubleClicksByTool) {
    // Notes 1 and 2 get the two pitches that matter below: one between whole pitches, which rounds
    // to 74, and one that is missing.
    notes[0].pitch = 74.4f;
    notes[1].pitch = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        CanvasTool tool;
        bool snap;
        NoteSelection selection;
        NoteId on;
        bool menu;
        CanvasEventList want;
    };
    // With nothing selected the clicked note changes alone; with a selection that holds it, the
    // whole selection changes. The audition plays the first note of that set, not the clicked one:
    // in the draw row note 3 is clicked at 79 and 74 sounds. Formant and gain go to 0, vibrato to
    // 1.
    const std::vector<Case> cases = {
        {"select, snap on", CanvasTool::Select, true, {}, 1, true, {SnapToScale{{1}}}},
        {"select, snap on, selection", CanvasTool::Select, true, {1, 3}, 3, true, {SnapToScale{{1, 3}}}},
        {"select, snap off",
         CanvasTool::Select,
         false,
         {},
         1,
         true,
         {AuditionPitch{74.0f}, SetPitches{{{1, 74.0f}}, true}}},
        {"draw, snap off, selection",
         CanvasTool::Draw,
         false,
         {1, 3},
         3,
         true,
         {AuditionPitch{74.0f}, SetPitches{{{1, 74.0f}, {3, 79.0f}}, true}}},
        {"a note without pitch takes 60",
         CanvasTool::Select,
         false,
         {2, 3},
         3,
         true,
         {AuditionPitch{60.0f}, SetPitches{{{2, 60.0f}, {3, 79.0f}}, true}}},
        {"formant", CanvasTool::Formant, false, {}, 3, true, {SetLaneValues{{{3, 0.0f}}, true, LaneKind::Formant}}},
        {"gain", CanvasTool::Gain, false, {}, 3, true, {SetLaneValues{{{3, 0.0f}}, true, LaneKind::Gain}}},
        {"vibrato",
         CanvasTool::Vibrato,
         false,
         {3, 4},
         4,
         true,
         {SetLaneValues{{{3, 1.0f}, {4, 1.0f}}, true, LaneKind::Vibrato}}},
        {"split", CanvasTool::Split, false, {}, 3, true, {}},
        {"warp", CanvasTool::Warp, false, {}, 3, true, {}},
        {"menu disabled", CanvasTool::Select, false, {}, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pause();
        driver.viewport().tool = c.tool;
        driver.viewport().snap = c.snap;
        selection = c.selection;
        menu_enabled = c.menu;
        const NoteBlob& n = note(c.on);
        // The middle of the note keeps clear of its edges, and the fallback keeps a NaN pitch out
        // of the pointer position.
        const kavri::Point p = at((n.start + n.end) / 2.0, std::isfinite(n.pitch) ? n.pitch : 60.0f);
        step(hover(p));
        SyntheticPointer twice = press(p);
        twice.double_click = true;
        // Unlike a single click, a double click answers in the frame of its press.
        EXPECT_TRUE(events_match(step(twice).output.events, c.want));
        step(release(p));
    }
}

TEST_F(CanvasPointerClicks, DoubleClickOnEmptyGround) {
    const kavri::Point p = at(6.0, 80.0f);
    step(hover(p));
    SyntheticPointer twice = press(p);
    twice.double_click = true;
    EXPECT_TRUE(
        events_match(step(twice).output.events, {GridDoubleClicked{time_at_x(layout(), p.x)}}, kClickTolerance));
}

TEST_F(CanvasPointerClicks, SecondaryClickOpensTheContextTarget) {
    selection = {1};
    const kavri::Point on3 = at(1.8, 79.0f);
    const SyntheticPointer down{.position = on3, .secondary = true};
    // Index 2 is the release frame. A note outside the selection becomes the selection, so the
    // menu and the selection name the same note.
    EXPECT_TRUE(events_match(run({hover(on3), down, release(on3)})[2], {SelectNotes{{3}}}));
    const ContextTarget target = last.viewport.context_target;
    EXPECT_TRUE(target.open);
    EXPECT_EQ(target.note, 3u);
    EXPECT_NEAR(target.time, time_at_x(layout(), on3.x), 1e-9);

    const kavri::Point on1 = at(0.75, 74.0f);
    // The fixture's selection is still {1}, as the SelectNotes above was only compared.
    EXPECT_TRUE(events_match(run({{.position = on1, .secondary = true}, release(on1)})[1], {}));
    EXPECT_EQ(last.viewport.context_target.note, 1u);  // already selected: no event

    const kavri::Point ground = at(6.0, 80.0f);
    EXPECT_TRUE(events_match(run({{.position = ground, .secondary = true}, release(ground)})[1], {}));
    // Empty ground offers no context target, and the one set for note 1 must not stay open.
    EXPECT_FALSE(last.viewport.context_target.open);
}

// ---- Cursor table ----

TEST_F(CanvasPointerClicks, CursorTable) {
    using kavri::CursorRole;
    handles = {{HandleKey{9}, 4.0}};
    struct Case {
        std::string name;
        CanvasTool tool;
        CanvasDrag drag;
        kavri::Point p;
        SyntheticPointer mods;
        CursorRole want;
    };
    const kavri::Point middle2 = at(1.25, 76.0f);
    const kavri::Point edge2 = at(1.005, 76.0f);
    // As far into note 5 as edge2 is into note 2, but on a blob too narrow for an edge zone.
    const kavri::Point edge5 = at(5.005, 84.0f);
    const kavri::Point ground = at(6.0, 80.0f);
    const kavri::Point handle{std::floor(x_at_time(layout(), 4.0)), body_top + 10.0f};
    const kavri::Point keys{38.0f, middle2.y};
    RetimeDrag whole;
    whole.whole_note = true;
    const RetimeDrag edge;
    // A drag in the slot outranks the tool and whatever lies under the pointer, so a note move
    // keeps its cursor over empty ground. Next come the modifiers: ctrl or command with alt gives
    // the zoom cursor, while ctrl alone changes the cursor only off the notes. Select and Warp
    // then depend on what is under the pointer, and the key column has its own cursor even with
    // Warp.
    const std::vector<Case> cases = {
        {"note move held", CanvasTool::Select, NoteMoveDrag{}, ground, {}, CursorRole::VerticalResize},
        {"lane offset held", CanvasTool::Gain, LaneOffsetDrag{}, ground, {}, CursorRole::VerticalResize},
        {"whole-note retime held", CanvasTool::Warp, whole, ground, {}, CursorRole::Grabbing},
        {"edge retime held", CanvasTool::Warp, edge, ground, {}, CursorRole::HorizontalResize},
        {"handle held", CanvasTool::Select, HandleMoveDrag{}, ground, {}, CursorRole::HorizontalResize},
        {"pan held", CanvasTool::Select, PanDrag{}, middle2, {}, CursorRole::Grabbing},
        {"drag zoom held", CanvasTool::Select, ZoomDrag{}, middle2, {}, CursorRole::ZoomIn},
        // The ruler ends its range once no button is down; the note's cursor follows.
        {"stale ruler range", CanvasTool::Select, RulerRangeDrag{}, middle2, {}, CursorRole::VerticalResize},
        {"ctrl alt", CanvasTool::Select, {}, middle2, {.alt = true, .ctrl = true}, CursorRole::ZoomIn},
        {"command alt", CanvasTool::Draw, {}, ground, {.alt = true, .command = true}, CursorRole::ZoomIn},
        {"pan tool", CanvasTool::Pan, {}, middle2, {}, CursorRole::Grab},
        {"ctrl over a note", CanvasTool::Draw, {}, middle2, {.ctrl = true}, CursorRole::VerticalResize},
        {"ctrl on empty ground", CanvasTool::Select, {}, ground, {.ctrl = true}, CursorRole::Grab},
        {"select over a note", CanvasTool::Select, {}, middle2, {}, CursorRole::VerticalResize},
        {"select in the edge zone", CanvasTool::Select, {}, edge2, {}, CursorRole::HorizontalResize},
        {"select on a 23-point blob's edge", CanvasTool::Select, {}, edge5, {}, CursorRole::VerticalResize},
        {"select on empty ground", CanvasTool::Select, {}, ground, {}, CursorRole::Default},
        {"draw", CanvasTool::Draw, {}, ground, {}, CursorRole::Crosshair},
        {"split", CanvasTool::Split, {}, middle2, {}, CursorRole::Crosshair},
        {"formant", CanvasTool::Formant, {}, ground, {}, CursorRole::VerticalResize},
        {"gain", CanvasTool::Gain, {}, middle2, {}, CursorRole::VerticalResize},
        {"vibrato", CanvasTool::Vibrato, {}, middle2, {}, CursorRole::VerticalResize},
        {"glue", CanvasTool::Glue, {}, ground, {}, CursorRole::PointingHand},
        {"warp over a handle", CanvasTool::Warp, {}, handle, {}, CursorRole::HorizontalResize},
        {"warp near an edge", CanvasTool::Warp, {}, edge2, {}, CursorRole::HorizontalResize},
        {"warp inside a note", CanvasTool::Warp, {}, middle2, {}, CursorRole::Grab},
        {"warp on empty ground", CanvasTool::Warp, {}, ground, {}, CursorRole::Default},
        {"key column", CanvasTool::Warp, {}, keys, {}, CursorRole::PointingHand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.viewport().tool = c.tool;
        driver.viewport().drag = c.drag;
        // These frames only hover, so the cursor of a held drag comes from the slot and not from a
        // button.
        EXPECT_EQ(step(hover(c.p, c.mods)).cursor, c.want);
    }
    driver.viewport().drag = std::monostate{};
    EXPECT_EQ(step({}).cursor, CursorRole::Default);  // no pointer, no role
}

}  // namespace
}  // namespace kavri_pitch
