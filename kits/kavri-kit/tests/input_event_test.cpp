/*
 * Drives the kit through headless ImGui frames and checks what a pass sees and what it leaves for
 * the next: input events, pointer position, keyboard focus, repaint requests and accessibility
 * nodes. A test hands a list of events to frame(), reads or consumes them in the body while the
 * pass runs, and checks the results after it returns. The order of the frames matters, since
 * focus, a held button or the pointer position carries over from one to the next. Each frame test
 * builds its own context; the last test checks a plain conversion.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "kavri/kit_context.hpp"
#include "kavri/testing/headless_context.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::Key;
using kavri::KeyEvent;
using kavri::KitId;
using kavri::Modifiers;
using kavri::PointerButton;

KeyEvent press(Key key, Modifiers modifiers = Modifiers::None) { return {key, true, false, modifiers}; }

TEST(InputEvents, PressAndReleaseInOneFrameAreBothSeenInOrder) {
    kavri::testing::HeadlessContext headless;
    std::vector<std::string> seen;
    // Each flag starts as the opposite of what is expected, so a body that never ran would fail
    // the test.
    bool clicked = false, released_next = false, down_next = true;
    const std::vector<InputEvent> events = {
        kavri::PointerMoved{40, 30},
        ButtonEvent{PointerButton::Primary, true, 40, 30, Modifiers::None},
        ButtonEvent{PointerButton::Primary, false, 40, 30, Modifiers::None},
    };
    headless.frame(events, [&] {
        // The kit's list holds both halves of the click in this frame, while ImGui's mouse state
        // takes the press now and the release one pass later.
        for (const InputEvent& e : headless.kit().events().events()) {
            if (const auto* b = std::get_if<ButtonEvent>(&e)) {
                seen.push_back(b->pressed ? "press" : "release");
            }
        }
        clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    });
    EXPECT_TRUE(headless.kit().repaint_deadline().has_value()) << "the release needs a pass of its own";
    // This pass brings no events of its own; the release it reports is left over from the frame
    // before.
    headless.frame([&] {
        released_next = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
        down_next = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"press", "release"}));
    EXPECT_TRUE(clicked) << "ImGui sees the click in the frame of the press";
    EXPECT_TRUE(released_next);
    EXPECT_FALSE(down_next);
    EXPECT_FALSE(headless.kit().repaint_deadline().has_value()) << "a pass without input asks for none";
}

// A window backend polls the system pointer into ImGui before every pass; in
// a pass without pointer events the pointer stays where the kit's list put it.
TEST(InputEvents, APassWithoutPointerEventsKeepsTheListsPointer) {
    kavri::testing::HeadlessContext headless;
    // Plays the part of such a backend by writing a far-off position straight into ImGui's io,
    // past the kit's list. The context is made current first because GetIO() works on the current
    // one.
    const auto polled_elsewhere = [&] {
        ImGui::SetCurrentContext(headless.kit().imgui());
        ImGui::GetIO().MousePos = {500.0f, 400.0f};
    };
    ImVec2 held{};
    bool present_after_leaving = true;
    // The list ends with a move to (40, 12) after the press at (40, 30), so the last entry decides
    // where the pointer is held.
    headless.frame({kavri::PointerMoved{40, 30}, ButtonEvent{PointerButton::Primary, true, 40, 30, Modifiers::None},
                    kavri::PointerMoved{40, 12}},
                   [] {});
    polled_elsewhere();
    headless.frame([&] { held = ImGui::GetIO().MousePos; });
    // Once the pointer has left, a polled position must not bring it back: the next pass has to
    // find no valid position although (500, 400) was written in between.
    headless.frame({kavri::PointerLeft{}}, [] {});
    polled_elsewhere();
    headless.frame([&] { present_after_leaving = ImGui::IsMousePosValid(); });
    EXPECT_EQ(held.x, 40.0f);
    EXPECT_EQ(held.y, 12.0f);
    EXPECT_FALSE(present_after_leaving);
}

TEST(InputEvents, LatestPointerPositionFollowsTheList) {
    kavri::testing::HeadlessContext headless;
    const auto latest = [&] { return kavri::latest_pointer_position(headless.kit()); };
    EXPECT_FALSE(latest().has_value());  // not known yet
    // A button event carries a position too, so (55, 35) from the press replaces (40, 30) from the
    // move before it.
    headless.frame({kavri::PointerMoved{40, 30}, ButtonEvent{PointerButton::Primary, true, 55, 35, Modifiers::None}},
                   [] {});
    ASSERT_TRUE(latest().has_value());
    EXPECT_EQ(*latest(), (kavri::Point{55.0f, 35.0f}));
    // A pass without events keeps the position; it takes PointerLeft to clear it.
    headless.frame([] {});
    EXPECT_EQ(latest(), (kavri::Point{55.0f, 35.0f}));
    headless.frame({kavri::PointerLeft{}}, [] {});
    EXPECT_FALSE(latest().has_value());
}

TEST(InputEvents, AConsumedKeyIsNotSeenByALaterReader) {
    kavri::testing::HeadlessContext headless;
    bool first = false, second = false, with_ctrl = false, ctrl_press_left = false;
    headless.frame({press(Key::Escape), press(Key::S, Modifiers::Ctrl)}, [&] {
        auto& events = headless.kit().events();
        first = events.consume_key(Key::Escape);
        second = events.consume_key(Key::Escape);
        // The plain request for S comes before the one with Ctrl, so the last call also shows that
        // a failed match leaves the event in the list.
        with_ctrl = events.consume_key(Key::S);
        ctrl_press_left = events.consume_key_with(Key::S, Modifiers::Ctrl);
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(with_ctrl) << "a press with Ctrl is not a plain key";
    EXPECT_TRUE(ctrl_press_left);
}

TEST(Focus, TabMovesInDrawingOrderAndEnterActivates) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    const KitId a = KitId::of("a"), b = KitId::of("b"), c = KitId::of("c");
    // Registers the three ids afresh in each pass; the order of these calls is the Tab order.
    const auto draw = [&] {
        for (KitId id : {a, b, c}) {
            kit.focus().add_focusable(id);
        }
    };
    // With nothing focused yet, Tab goes to the first id registered.
    headless.frame({press(Key::Tab)}, draw);
    EXPECT_EQ(kit.focus().focused(), a);
    headless.frame({press(Key::Tab)}, draw);
    EXPECT_EQ(kit.focus().focused(), b);
    // Focus is at b. One step back gives a, whereas two would wrap round to c, so the result tells
    // the two cases apart.
    headless.frame({press(Key::Tab, Modifiers::Shift), press(Key::Tab, Modifiers::Shift)}, draw);
    EXPECT_EQ(kit.focus().focused(), a) << "one move per frame";
    headless.frame({press(Key::Tab, Modifiers::Shift)}, draw);
    EXPECT_EQ(kit.focus().focused(), c) << "wraps around";

    bool activated_c = false, activated_a = false, space_left = true;
    headless.frame({press(Key::Enter), press(Key::Space)}, [&] {
        draw();
        // a is asked first without having the focus, so it must get nothing and leave the keys in
        // place. The call for c then uses up both Enter and Space, and one activation comes of the
        // two.
        activated_a = kavri::take_activation(kit, a);
        activated_c = kavri::take_activation(kit, c);
        space_left = kit.events().key_pressed(Key::Space);
    });
    EXPECT_FALSE(activated_a);
    EXPECT_TRUE(activated_c);
    EXPECT_FALSE(space_left) << "Enter and Space of the frame are consumed";
    kit.focus().surrender(c);
    EXPECT_FALSE(kit.focus().focused().has_value());
}

TEST(Frame, RepaintDiscardAndAccessibility) {
    kavri::testing::HeadlessContext headless;
    auto& kit = headless.kit();
    // Marks the second pass as one to be discarded; passes are counted from 1.
    headless.discard_passes({2});
    bool discard_1 = true, discard_2 = false;
    headless.frame([&] {
        discard_1 = kit.will_discard();
        kit.request_repaint_after(0.5);
        // The second request asks for an earlier time and wins, so the deadline is 0.25 s from now
        // and not 0.5 s.
        kit.request_repaint_after(0.25);
        kit.report_access_node({KitId::of("ok"), kavri::AccessRole::Button, "OK", "", false, true, {1, 2, 3, 4}});
    });
    EXPECT_FALSE(discard_1);
    ASSERT_TRUE(kit.repaint_deadline().has_value());
    EXPECT_DOUBLE_EQ(*kit.repaint_deadline(), kit.now() + 0.25);
    // The nodes stay readable after the frame has ended. The assert keeps the next line from
    // indexing an empty list.
    ASSERT_EQ(kit.access_nodes().size(), 1u);
    EXPECT_EQ(kit.access_nodes()[0].label, "OK");

    headless.frame([&] {
        discard_2 = kit.will_discard();
        kit.request_discard("first size was wrong");
    });
    EXPECT_TRUE(discard_2);
    EXPECT_EQ(kit.discard_reasons(), std::vector<std::string>{"first size was wrong"});
    EXPECT_DOUBLE_EQ(*kit.repaint_deadline(), kit.now()) << "a discard asks for the next pass at once";
    EXPECT_TRUE(kit.access_nodes().empty()) << "nodes belong to one pass";

    headless.frame([] {});
    EXPECT_FALSE(kit.repaint_deadline().has_value()) << "an idle pass asks for nothing";
    // A discarded pass counts as well: the second one was thrown away, yet this is pass 3.
    EXPECT_EQ(kit.pass(), 3u);
}

TEST(Frame, KitContextIsFoundFromImGuisCurrentContext) {
    kavri::testing::HeadlessContext one;
    kavri::testing::HeadlessContext two;
    kavri::KitContext* inside = nullptr;
    // The contexts are used in the reverse order of their making, so a lookup that stuck to the
    // one made last would fail the second check.
    two.frame([&] { inside = kavri::current_kit_context(); });
    EXPECT_EQ(inside, &two.kit());
    one.frame([&] { inside = kavri::current_kit_context(); });
    EXPECT_EQ(inside, &one.kit());
}

// A context made while another is current writes no settings or log file
// into the process's working folder (a host's, for the plug-in).
TEST(Frame, AContextMadeWhileAnotherIsCurrentWritesNoFiles) {
    kavri::testing::HeadlessContext one;
    kavri::testing::HeadlessContext two;
    for (kavri::testing::HeadlessContext* headless : {&one, &two}) {
        // ImGui takes a null file name as an order to write no file, and its defaults are names
        // relative to the working folder. The placeholder text keeps a body that never ran from
        // passing as null.
        const char* ini = "unset";
        const char* log = "unset";
        headless->frame([&] {
            ini = ImGui::GetIO().IniFilename;
            log = ImGui::GetIO().LogFilename;
        });
        EXPECT_EQ(ini, nullptr);
        EXPECT_EQ(log, nullptr);
    }
}

}  // namespace

TEST(InputEvents, WheelPointsPerUnit) {
    struct Case {
        float delta;
        kavri::WheelUnit unit;
        float points;
    };
    // One line is 50 points and one page 500, while points pass through unchanged. The sign is
    // kept, so half a line backwards is -25.
    for (const Case& c : {Case{1.0f, kavri::WheelUnit::Line, 50.0f}, Case{-0.5f, kavri::WheelUnit::Line, -25.0f},
                          Case{7.0f, kavri::WheelUnit::Point, 7.0f}, Case{1.0f, kavri::WheelUnit::Page, 500.0f}}) {
        EXPECT_FLOAT_EQ(kavri::wheel_points(c.delta, c.unit), c.points);
    }
}
