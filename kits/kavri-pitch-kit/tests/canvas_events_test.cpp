/*
 * Checks what a drawn frame of the note canvas reports back: its events and their order, the
 * hovered note, the pitch under the pointer, the visible time range and the layout. Tests that
 * need to watch a stage replace its slot with a lambda, then build an input with new_canvas_input
 * and let a CanvasDriver draw it. The driver keeps the viewport from one frame to the next, so a
 * zoom or a drag has to be read or cleared there. The lambdas write to locals by reference, so
 * those locals must be alive whenever a frame runs.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/note_canvas.hpp"
#include "support/canvas_driver.hpp"
#include "support/canvas_fixtures.hpp"

namespace kavri_pitch {
namespace {

using testing::CanvasDriver;
using testing::CanvasSlotsTest;
using testing::notes_at;
using testing::SyntheticPointer;

TEST(CanvasEvents, KindsInDeclarationOrder) {
    // The count and the indices are pinned together: a new alternative placed before Retime moves
    // it from 14 to 15 and fails below, while one appended at the end breaks only the 18.
    static_assert(std::variant_size_v<CanvasEvent> == 18);
    EXPECT_EQ(CanvasEvent{SelectNotes{}}.index(), 0u);
    EXPECT_EQ(CanvasEvent{Seek{}}.index(), 1u);
    EXPECT_EQ(CanvasEvent{GridDoubleClicked{}}.index(), 2u);
    EXPECT_EQ(CanvasEvent{SetLoopRange{}}.index(), 3u);
    EXPECT_EQ(CanvasEvent{CopySettings{}}.index(), 6u);
    EXPECT_EQ(CanvasEvent{Retime{}}.index(), 14u);
    EXPECT_EQ(CanvasEvent{AuditionPitch{}}.index(), 17u);
}

class CanvasEventsFrame : public CanvasSlotsTest {};

TEST_F(CanvasEventsFrame, EventsComeInPushOrder) {
    std::vector<std::string> calls;
    // One ruler response becomes two events: the 3.5 turns into a Seek, and the Set command with
    // 1.0 and 2.0 into a SetLoopRange behind it.
    slots().ruler = [&](canvas::RulerArgs&) {
        calls.push_back("ruler");
        return canvas::RulerResponse{3.5, LoopCommand::Set, 1.0, 2.0};
    };
    slots().pointer = [&](canvas::BodyArgs& body) {
        calls.push_back("pointer");
        body.events.push_back(SelectNotes{{2}});
        // The hovered id and the pitch 61.5 reach the frame's output, and the pitch also goes to
        // the keys slot, so the pointer stage has to run before the keys are drawn.
        return canvas::PointerResult{{NoteId{2}, 61.5f, {}, {}}, 0.0f, std::nullopt};
    };
    slots().grid = [&](canvas::BodyArgs&) { calls.push_back("grid"); };
    slots().blobs = [&](canvas::BodyArgs&) { calls.push_back("blobs"); };
    slots().keys = [&](canvas::BodyArgs&, std::optional<float> pitch) {
        calls.push_back("keys");
        EXPECT_EQ(pitch, 61.5f);
    };
    slots().context_menu = [&](canvas::BodyArgs& body) {
        calls.push_back("menu");
        body.events.push_back(DeleteNotes{{2}});
    };
    slots().vertical_scroll_bar = [&](canvas::ScrollBarArgs&) { calls.push_back("vscroll"); };
    slots().horizontal_scroll_bar = [&](canvas::ScrollBarArgs&) { calls.push_back("hscroll"); };

    CanvasDriver driver;
    const auto notes = notes_at({60.0f, 62.0f});
    const CanvasOutput out = driver.frame(new_canvas_input("melvane-canvas", notes, 10.0)).output;
    // Two events from the ruler, one from the pointer and one from the menu make four; the test
    // must stop on any other count because the entries are indexed next.
    ASSERT_EQ(out.events.size(), 4u);
    EXPECT_DOUBLE_EQ(std::get<Seek>(out.events[0]).time, 3.5);
    const auto& loop = std::get<SetLoopRange>(out.events[1]);
    EXPECT_EQ(loop.command, LoopCommand::Set);
    EXPECT_DOUBLE_EQ(loop.end, 2.0);
    EXPECT_EQ(std::get<SelectNotes>(out.events[2]).ids, std::vector<NoteId>{2});
    EXPECT_TRUE(std::holds_alternative<DeleteNotes>(out.events[3]));
    EXPECT_EQ(out.hovered_note, NoteId{2});
    EXPECT_EQ(out.pointer_pitch, 61.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"ruler", "pointer", "grid", "blobs", "keys", "menu", "vscroll",
                                               "hscroll"}));
}

TEST_F(CanvasEventsFrame, MenuAndHighlightFollowTheInput) {
    int menus = 0;
    std::optional<float> highlighted;
    slots().context_menu = [&](canvas::BodyArgs&) { ++menus; };
    slots().pointer = [](canvas::BodyArgs&) { return canvas::PointerResult{{std::nullopt, 50.0f, {}, {}}, 0.0f, std::nullopt}; };
    slots().keys = [&](canvas::BodyArgs&, std::optional<float> pitch) { highlighted = pitch; };
    CanvasDriver driver;
    const auto notes = notes_at({60.0f});
    CanvasInput input = new_canvas_input("melvane-canvas", notes, 10.0);
    input.menu_enabled = false;
    // Both overrides are expected back in the viewport after the frame, with lane 3 arriving as
    // Drift.
    input.snap_override = true;
    input.lane_override = 3;
    input.snap_mask.allowed = {true, false, true, false, true, true, false, true, false, true, false, true};
    // The grabbed note is id 1 at 60 and has moved by 1.4, which gives 61.4. The mask allows 60
    // and 62 around it, and 62 is nearer. The pointer stub's 50 must lose to this while the drag
    // lasts.
    driver.viewport().drag = NoteMoveDrag{{{1, 60.0f}, {4, 70.0f}}, 1, 1.4f, 0.0f, true, false};
    const testing::CanvasFrame frame = driver.frame(input);
    EXPECT_EQ(menus, 0);
    EXPECT_TRUE(frame.viewport.snap);
    EXPECT_EQ(frame.viewport.quick_lane, LaneKind::Drift);
    EXPECT_EQ(highlighted, 62.0f);  // 61.4 snapped to the C major scale
    // Without a drag the highlight falls back to the pointer's own pitch, and the single menu call
    // shows that the disabled frame added none.
    driver.viewport().drag = std::monostate{};
    input.menu_enabled = true;
    driver.frame(input);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(highlighted, 50.0f);
}

TEST_F(CanvasEventsFrame, VisibleRangeIsTheWindowAfterThisFramesZoom) {
    CanvasDriver driver;
    const CanvasInput input = new_canvas_input("melvane-canvas", {}, 20.0);
    const CanvasOutput idle = driver.frame(input).output;
    EXPECT_TRUE(idle.events.empty());
    EXPECT_DOUBLE_EQ(idle.visible_range.start, 0.0);
    EXPECT_DOUBLE_EQ(idle.visible_range.end, 20.0);
    // Ctrl with the wheel narrows the window during this very frame. The reported range must match
    // the viewport as the frame leaves it; a range taken before the zoom would still end at 20.
    const testing::CanvasFrame zoomed =
        driver.frame(input, {.position = kavri::Point{600.0f, 300.0f}, .ctrl = true, .wheel_dy = 100.0f});
    const TimeWindow window = visible_time_window(zoomed.viewport, 20.0);
    EXPECT_LT(window.span, 20.0);
    EXPECT_DOUBLE_EQ(zoomed.output.visible_range.start, window.start);
    EXPECT_DOUBLE_EQ(zoomed.output.visible_range.end, window.start + window.span);
    EXPECT_TRUE(zoomed.output.events.empty());
    EXPECT_TRUE(driver.frame(input, {.position = kavri::Point{600.0f, 300.0f}}).output.events.empty());
}

TEST_F(CanvasEventsFrame, ReportedLayoutFindsEachNoteUnderThePointer) {
    CanvasDriver driver;
    const auto notes = notes_at({60.0f, 62.0f, 64.0f});
    const CanvasInput input = new_canvas_input("melvane-canvas", notes, 2.0);
    // The layout of this frame is used to aim the pointer in later ones, which works only while
    // the row height and scroll stay as the first frame left them.
    const CanvasOutput shown = driver.frame(input).output;
    EXPECT_GT(shown.visible_body.width(), 0.0f);
    EXPECT_GT(shown.visible_body.height(), 0.0f);
    for (const NoteBlob& note : notes) {
        SCOPED_TRACE(note.id);
        // Middle of the note in time and middle of its row in pitch, so rounding at an edge cannot
        // pick a neighbour.
        const kavri::Point centre{x_at_time(shown.layout, 0.5 * (note.start + note.end)),
                                  row_centre_y(shown.layout, note.pitch)};
        EXPECT_TRUE(shown.visible_body.contains(centre));
        EXPECT_EQ(driver.frame(input, {.position = centre}).output.hovered_note, note.id);
    }
}

TEST_F(CanvasEventsFrame, KeptStateIdsDeriveFromTheCanvasId) {
    // Two canvases on one page must not share kept state, and the parts within one canvas must not
    // collide with each other either.
    const CanvasIds a = canvas_ids(kavri::KitId::of("melvane-canvas"));
    const CanvasIds b = canvas_ids(kavri::KitId::of("other-canvas"));
    EXPECT_NE(a.scroll, b.scroll);
    EXPECT_NE(a.grid, a.scroll);
    EXPECT_NE(a.vscroll, a.hscroll);
    EXPECT_NE(lane_ids(kavri::KitId::of("lanes")).plot, lane_ids(kavri::KitId::of("other")).plot);
}

}  // namespace
}  // namespace kavri_pitch
