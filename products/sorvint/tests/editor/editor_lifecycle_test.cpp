/*
 * Drives a plug-in view through attach, close and reattach on a test bench, and checks that its
 * drawing thread ends and that a click's edits reach the host. Drawing runs on a thread of its
 * own, so the tests wait on the fake surface's records and the counting log before they assert.
 * One parameterised suite closes the view in different ways, the other delivers queued edits
 * through different host calls. Every test here that attaches also closes, so no drawing thread is
 * left using a surface that goes out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/support/editor_threads.hpp"
#include "editor/support/view_bench.hpp"

namespace sorvint::testing {
namespace {

// The surface never drops a recorded frame, so n counts from the surface's creation. The predicate
// runs under the surface's lock, and false means the wait timed out.
bool frames_reach(ViewBench& b, std::size_t n) {
    return b.surface.wait_until([n](const FakeSurface& s) { return s.frames.size() >= n; });
}

// A click of the counting editor's button, in points.
std::vector<FrameSurfaceInputEvent> button_click() {
    // The centre of the button: (40 + 200) / 2 = 120 and (40 + 76) / 2 = 58.
    const float x = (kCountingButton.left + kCountingButton.right) / 2.0f;
    const float y = (kCountingButton.top + kCountingButton.bottom) / 2.0f;
    return {surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, x, y),
            surface_record(VST3_SURFACE_BUTTON_PRESSED, 0, 0, x, y),
            surface_record(VST3_SURFACE_BUTTON_RELEASED, 0, 0, x, y)};
}

// Compared as a whole list, so order and number count too. Begin and end carry no value and are
// expected as 0.0; 0.25 is exact in binary, so plain equality works.
const std::vector<HostNotification> kClickEdits = {
    {NotificationKind::BeginEdit, kCountingParameter, 0.0},
    {NotificationKind::PerformEdit, kCountingParameter, kCountingValue},
    {NotificationKind::EndEdit, kCountingParameter, 0.0},
};

struct CloseCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::function<void(ViewBench&)> close;
};

// The last case closes from the component's side while the view still exists; the second drops the
// view without calling removed() first.
const CloseCase kCloseCases[] = {
    {"Removed", [](ViewBench& b) { EXPECT_EQ(b.removed(), VST3_RESULT_OK); }},
    {"LastRelease", [](ViewBench& b) { b.release_view(); }},
    {"ComponentTerminate", [](ViewBench& b) { EXPECT_EQ(component_terminate(b.component()), VST3_RESULT_OK); }},
};

// Its tests register as "Ways/EditorClose", so the plain TEST of the same name below forms a suite
// of its own.
class EditorClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(EditorClose, WaitsForTheDrawingThreadAndNoCallbackFollows) {
    ViewBench bench;
    counting_log().redraw_answer = true;  // draws every iteration
    ASSERT_EQ(bench.attach_surface(), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(bench, 2));
    EXPECT_TRUE(thread_named("sorvint-ed-1"));
    counting_log().slow_update_ms = 30;  // the close arrives while a frame draws
    // An update swaps the value for 0 before it sleeps, so 0 means that a drawing update has taken
    // the 30.
    ASSERT_TRUE(bench.surface.wait_until([](const FakeSurface&) { return counting_log().slow_update_ms.load() == 0; }));
    GetParam().close(bench);
    // Has to follow the close: callbacks made while closing are allowed, and only those after this
    // line count as late.
    bench.surface.detach();
    EXPECT_TRUE(thread_gone("sorvint-ed-1"));
    EXPECT_EQ(counting_log().on_close.load(), 1);
    // The predicate is true at once; wait_until serves here only to read the counter under the
    // surface's lock.
    bench.surface.wait_until([](const FakeSurface& s) {
        EXPECT_EQ(s.late_calls, 0u);
        return true;
    });
    // The view may be gone by now, so its record is read only while the bench still has one.
    if (bench.view() != nullptr) {
        EXPECT_FALSE(editor_is_open(*bench.record().shared));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EditorClose, ::testing::ValuesIn(kCloseCases),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(EditorClose, AReattachNumbersTheNextThread) {
    ViewBench bench;
    ASSERT_EQ(bench.attach_surface(), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(bench, 1));
    ASSERT_EQ(bench.removed(), VST3_RESULT_OK);
    FakeSurface second;
    ASSERT_EQ(bench.attach_descriptor(second.descriptor()), VST3_RESULT_OK);
    // The new surface starts without frames, so the first attachment's drawing can't satisfy this.
    ASSERT_TRUE(second.wait_until([](const FakeSurface& s) { return !s.frames.empty(); }));
    EXPECT_TRUE(thread_named("sorvint-ed-2"));
    EXPECT_TRUE(thread_gone("sorvint-ed-1"));
    // The second surface is destroyed before the bench, so its drawing thread has to end here.
    ASSERT_EQ(bench.removed(), VST3_RESULT_OK);
    EXPECT_EQ(counting_log().on_close.load(), 2);
}

// ---- the host link through the view ----
struct DeliveryCase {
    const char* name;
    std::function<void(ViewBench&)> host_call;
};

const DeliveryCase kDeliveryCases[] = {
    {"OnSize", [](ViewBench& b) { b.on_size(1180, 760); }},
    {"GetParamNormalized",
     [](ViewBench& b) {
         // The controller's interface pointer is the address of its slot in the component's
         // tables. The value read is dropped; only the host's call matters.
         void* controller = &b.component().tables.controller;
         edit_controller_table().get_param_normalized(controller, 0);
     }},
    {"TimerTick", [](ViewBench& b) { b.frame.run_loop.tick(); }},
};

class EditorHostLink : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(EditorHostLink, AClickOnTheSurfaceIsDeliveredAtTheHostsNextCall) {
    ViewBench bench;
    bench.set_handler();
    // The frame brings the run loop, without which the timer case would have nothing to tick.
    ASSERT_EQ(bench.set_frame(), VST3_RESULT_OK);
    ASSERT_EQ(bench.attach_surface(), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(bench, 1));
    bench.surface.push(button_click());
    ASSERT_TRUE(bench.surface.wait_until([](const FakeSurface&) { return counting_log().clicks.load() == 1; }));
    EXPECT_TRUE(bench.handler.received().empty());  // queued until the host calls in
    GetParam().host_call(bench);
    EXPECT_EQ(bench.handler.received(), kClickEdits);
    ASSERT_EQ(bench.removed(), VST3_RESULT_OK);
}

INSTANTIATE_TEST_SUITE_P(Calls, EditorHostLink, ::testing::ValuesIn(kDeliveryCases),
                         [](const ::testing::TestParamInfo<DeliveryCase>& info) {
                             return std::string(info.param.name);
                         });

// The timer needs both a frame and an attached surface: either one leaving unregisters it, and a
// frame set while attached registers it again.
TEST(EditorHostLink, TheTimerRunsFromAttachUntilSetFrameOrRemoved) {
    ViewBench bench;
    ASSERT_EQ(bench.set_frame(), VST3_RESULT_OK);
    EXPECT_TRUE(bench.frame.run_loop.timers.empty());
    ASSERT_EQ(bench.attach_surface(), VST3_RESULT_OK);
    ASSERT_EQ(bench.frame.run_loop.timers.size(), 1u);
    EXPECT_EQ(bench.frame.run_loop.timers[0].second, 16u);
    ASSERT_EQ(bench.v().set_frame(bench.view(), nullptr), VST3_RESULT_OK);
    EXPECT_TRUE(bench.frame.run_loop.timers.empty());
    EXPECT_EQ(bench.frame.refs.load(), 1u);  // the previous frame was released
    ASSERT_EQ(bench.set_frame(), VST3_RESULT_OK);
    ASSERT_EQ(bench.frame.run_loop.timers.size(), 1u);
    ASSERT_EQ(bench.removed(), VST3_RESULT_OK);
    EXPECT_TRUE(bench.frame.run_loop.timers.empty());
    // One from setting the null frame, one from removed().
    EXPECT_EQ(bench.frame.run_loop.unregistered_timers, 2u);
    EXPECT_EQ(bench.frame.refs.load(), 1u);
    // Each query for the run loop adds a reference, so 1 shows that the view gave back all it
    // took.
    EXPECT_EQ(bench.frame.run_loop.refs.load(), 1u);
}

TEST(EditorHostLink, AfterTerminateTheViewStillAnswersButNoEditorStarts) {
    ViewBench bench;
    ASSERT_EQ(component_terminate(bench.component()), VST3_RESULT_OK);
    EXPECT_EQ(bench.on_size(1000, 700), VST3_RESULT_OK);
    EXPECT_EQ(bench.v().on_focus(bench.view(), 1), VST3_RESULT_OK);
    // A plain "false" answer, whereas creating a further view yields null.
    EXPECT_EQ(bench.attach_surface(), VST3_RESULT_FALSE);
    EXPECT_EQ(create_editor_view(bench.component(), make_counting_app), nullptr);
}

}  // namespace
}  // namespace sorvint::testing
