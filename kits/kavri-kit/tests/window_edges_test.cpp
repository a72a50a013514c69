/*
 * Checks which part of a window's border a point belongs to, and what the kit does with the
 * pointer there. The zone test calls the lookup directly. The frame tests send pointer events
 * through a headless frame whose whole content is the edge handler, then read the cursor the kit
 * asks for and the resizes a recording controller was given.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/window_edges.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::CursorRole;
using kavri::PointerButton;
using kavri::PointerMoved;
using kavri::ResizeDirection;

TEST(WindowEdgeZone, CornersBeforeEdgesAndWestEastBeforeNorthSouth) {
    const kavri::Rect w{0, 0, 800, 600};
    struct Case {
        const char* name;
        kavri::Point at;
        std::optional<ResizeDirection> expected;
    };
    // A corner reaches 12 along both sides, 12 included: {12, 590} is 12 from the left and 10 from
    // the bottom. An edge is narrower: 7 is in and 8 is out. At {5, 12.5} the point has left the
    // corner, but x = 5 is still within the west edge; {795, 587.5} mirrors this at 5 from the
    // right and 12.5 from the bottom.
    const Case cases[] = {
        {"north-west corner reaches 12 in", {10, 5}, ResizeDirection::NorthWest},
        {"north-east corner", {795, 12}, ResizeDirection::NorthEast},
        {"south-west corner", {12, 590}, ResizeDirection::SouthWest},
        {"south-east corner", {790, 599}, ResizeDirection::SouthEast},
        {"west edge", {7, 300}, ResizeDirection::West},
        {"east edge", {794, 300}, ResizeDirection::East},
        {"north edge", {400, 7}, ResizeDirection::North},
        {"south edge", {400, 594}, ResizeDirection::South},
        {"inside, 10 from the left", {10, 300}, std::nullopt},
        {"inside, 8 from the top", {400, 8}, std::nullopt},
        {"centre", {400, 300}, std::nullopt},
        {"west wins over north past the corner", {5, 12.5f}, ResizeDirection::West},
        {"east wins over south past the corner", {795, 587.5f}, ResizeDirection::East},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::window_edge_zone(w, c.at), c.expected);
    }
}

// Notes the directions in call order and moves nothing, so a test can tell one hand-over from
// several.
struct RecordingController : kavri::WindowController {
    void begin_resize(ResizeDirection direction) override { started.push_back(direction); }
    std::vector<ResizeDirection> started;
};

// GoogleTest builds a new fixture for each test, so neither held buttons nor recorded resizes
// carry over between them.
class EdgeFrames : public testing::Test {
protected:
    void frame(const std::vector<kavri::InputEvent>& events) {
        headless.frame(events, [&] { kavri::handle_window_edge_resize(headless.kit(), &controller); });
    }
    // The display size is what the points in the tests below are chosen for: 798 and 598 lie 2
    // inside its right and bottom edges.
    kavri::testing::HeadlessContext headless{800, 600};
    RecordingController controller;
};

TEST_F(EdgeFrames, CursorPerZoneAndAResizeOnlyInThePressFrame) {
    struct Case {
        kavri::Point at;
        ResizeDirection direction;
        CursorRole cursor;
    };
    const Case cases[] = {
        {{400, 2}, ResizeDirection::North, CursorRole::VerticalResize},
        {{400, 598}, ResizeDirection::South, CursorRole::VerticalResize},
        {{798, 300}, ResizeDirection::East, CursorRole::HorizontalResize},
        {{2, 300}, ResizeDirection::West, CursorRole::HorizontalResize},
        {{798, 2}, ResizeDirection::NorthEast, CursorRole::DiagonalResizeNeSw},
        {{798, 598}, ResizeDirection::SouthEast, CursorRole::DiagonalResizeNwSe},
        {{2, 2}, ResizeDirection::NorthWest, CursorRole::DiagonalResizeNwSe},
        {{2, 598}, ResizeDirection::SouthWest, CursorRole::DiagonalResizeNeSw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        controller.started.clear();
        // Hovering sets the cursor but starts nothing. The press that follows starts one resize,
        // and the drag and release frames must not add a second; the comparison with a list of one
        // direction checks this.
        frame({PointerMoved{c.at.x, c.at.y}});
        EXPECT_EQ(headless.kit().cursor_role(), c.cursor);
        EXPECT_TRUE(controller.started.empty());
        frame({ButtonEvent{PointerButton::Primary, true, c.at.x, c.at.y}});
        frame({PointerMoved{c.at.x + 1, c.at.y}});  // held and dragged: the manager's now
        frame({ButtonEvent{PointerButton::Primary, false, c.at.x + 1, c.at.y}});
        EXPECT_EQ(controller.started, std::vector<ResizeDirection>{c.direction});
    }
    // A press in the middle is no edge press. The list is not cleared after the loop, so its size
    // stays 1 from the last case.
    frame({PointerMoved{400, 300}, ButtonEvent{PointerButton::Primary, true, 400, 300}});
    EXPECT_EQ(headless.kit().cursor_role(), CursorRole::Default);
    frame({ButtonEvent{PointerButton::Primary, false, 400, 300}});
    EXPECT_EQ(controller.started.size(), 1u);
}

TEST_F(EdgeFrames, NothingWhileMaximisedFullScreenOrWithoutPointer) {
    for (const kavri::WindowState state : {kavri::WindowState{true, false}, kavri::WindowState{false, true}}) {
        headless.kit().set_window_state(state);
        // The north-west corner, where the test above gets a resize in a normal window. The
        // release after it keeps the button from being held into the next state.
        frame({PointerMoved{2, 2}, ButtonEvent{PointerButton::Primary, true, 2, 2}});
        EXPECT_EQ(headless.kit().cursor_role(), CursorRole::Default);
        frame({ButtonEvent{PointerButton::Primary, false, 2, 2}});
    }
    // Back to a normal window, so that in the next frame just the missing pointer can be the
    // cause.
    headless.kit().set_window_state({});
    frame({kavri::PointerLeft{}});
    EXPECT_EQ(headless.kit().cursor_role(), CursorRole::Default);
    EXPECT_TRUE(controller.started.empty());
}

TEST_F(EdgeFrames, WithoutControllerOrNativeWindowNothingIsHandedOver) {
    // Without a controller argument the edge is still recognised and its cursor shown; the press
    // is what must not be given away.
    headless.frame({PointerMoved{2, 300}, ButtonEvent{PointerButton::Primary, true, 2, 300}},
                   [&] { kavri::handle_window_edge_resize(headless.kit()); });
    // Headless there is no native window: the press stays with the kit.
    EXPECT_EQ(headless.kit().cursor_role(), CursorRole::HorizontalResize);
    // No release was sent, so ImGui must still see the button held in this following frame.
    headless.frame({}, [&] { EXPECT_TRUE(ImGui::GetIO().MouseDown[0]); });
}

}  // namespace
