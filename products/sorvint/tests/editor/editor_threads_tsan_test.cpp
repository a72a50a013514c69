// Run under ThreadSanitizer too: editors of several views drawing at once.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "editor/support/view_bench.hpp"

namespace sorvint::testing {
namespace {

// Looks at this surface alone, so one view's frames can't stand in for the other's.
bool frames_reach(FakeSurface& surface, std::size_t n) {
    return surface.wait_until([n](const FakeSurface& s) { return s.frames.size() >= n; });
}

// Neither view is removed until both have drawn four frames, which keeps two drawing threads alive
// together.
TEST(EditorThreads, TwoViewsOfTwoComponentsDrawAtOnce) {
    ViewBench first;
    ViewBench second;
    counting_log().redraw_answer = true;
    ASSERT_EQ(first.attach_surface(), VST3_RESULT_OK);
    ASSERT_EQ(second.attach_surface(), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(first.surface, 4));
    ASSERT_TRUE(frames_reach(second.surface, 4));
    EXPECT_EQ(first.removed(), VST3_RESULT_OK);
    EXPECT_EQ(second.removed(), VST3_RESULT_OK);
}

TEST(EditorThreads, AttachAndRemovedRepeated) {
    ViewBench bench;
    for (int round = 1; round <= 4; ++round) {
        // Made anew each round and destroyed at its end, so removed() has to end the drawing
        // thread first.
        FakeSurface surface;
        ASSERT_EQ(bench.attach_descriptor(surface.descriptor()), VST3_RESULT_OK);
        // Odd rounds close without waiting for a frame, so the close can meet a thread that is
        // still starting.
        if (round % 2 == 0) { ASSERT_TRUE(frames_reach(surface, 1)); }
        ASSERT_EQ(bench.removed(), VST3_RESULT_OK);
    }
    EXPECT_EQ(bench.attach_count(), 4u);
}

}  // namespace
}  // namespace sorvint::testing
