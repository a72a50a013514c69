/*
 * Runs a table of small cases against the view's vtable methods, covering return codes, sizes,
 * scaling and reference counts. Each case is a named function that gets a fresh bench, so attach
 * counts and the counting log start from zero and no case depends on another. Many cases also
 * check what a refused call must leave unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "editor/support/view_bench.hpp"

namespace sorvint::testing {
namespace {

struct ViewCase {
    const char* name;
    std::function<void(ViewBench&)> run;
};

// The call adjusts the rectangle in place; taking it by value lets cases pass literals and get the
// adjusted copy back.
Vst3ViewRect constrained(ViewBench& b, Vst3ViewRect rect) {
    EXPECT_EQ(b.v().check_size_constraint(b.view(), &rect), VST3_RESULT_OK);
    return rect;
}

void expect_rect(const Vst3ViewRect& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom) {
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

const ViewCase kViewCases[] = {
    {"SecondAttachIsRefusedWithoutCounting",
     [](ViewBench& b) {
         ASSERT_EQ(b.attach_surface(), VST3_RESULT_OK);
         FakeSurface other;
         // A view already attached answers FALSE rather than an argument error, and its attach
         // count stays at 1.
         EXPECT_EQ(b.attach_descriptor(other.descriptor()), VST3_RESULT_FALSE);
         EXPECT_EQ(b.attach_count(), 1u);
         EXPECT_TRUE(editor_is_open(*b.record().shared));
         EXPECT_EQ(b.removed(), VST3_RESULT_OK);
         // Read after removal, so it covers the whole attachment: the refused surface was never
         // polled.
         EXPECT_EQ(other.polls, 0u);
     }},
    {"BadDescriptorsAreRefusedAndCounted",
     [](ViewBench& b) {
         // Three copies of a good descriptor, each spoiled in one field, so each refusal has a
         // single cause. Unlike a second attach, these attempts do raise the counter, yet no
         // editor is constructed.
         FrameSurfaceDescriptor version = b.surface.descriptor();
         version.version = 2;
         FrameSurfaceDescriptor small = b.surface.descriptor();
         small.size = 40;
         FrameSurfaceDescriptor no_wait = b.surface.descriptor();
         no_wait.wait_input = nullptr;
         std::uint64_t count = 0;
         for (const FrameSurfaceDescriptor& d : {version, small, no_wait}) {
             EXPECT_EQ(b.attach_descriptor(d), VST3_INVALID_ARGUMENT);
             EXPECT_EQ(b.attach_count(), ++count);
         }
         EXPECT_FALSE(editor_is_open(*b.record().shared));
         EXPECT_EQ(counting_log().constructed.load(), 0);
     }},
    {"RemovedWithoutAttachedSucceeds",
     [](ViewBench& b) {
         ASSERT_EQ(b.set_frame(), VST3_RESULT_OK);
         EXPECT_EQ(b.removed(), VST3_RESULT_OK);
         EXPECT_EQ(editor_host_frame(*b.record().shared), nullptr);
         // Back to the one reference the fake frame starts with: removal dropped the view's
         // reference even though nothing was attached.
         EXPECT_EQ(b.frame.refs.load(), 1u);
         EXPECT_EQ(b.attach_count(), 0u);
     }},
    {"OnSizeBeforeAttachedKeepsTheLogicalSize",
     [](ViewBench& b) {
         // At the initial scale of one, 1000 x 700 is also the logical size; doubling the scale
         // then reports 2000 x 1400.
         EXPECT_EQ(b.on_size(1000, 700), VST3_RESULT_OK);
         EXPECT_EQ(editor_logical_size(b.record()), (PixelSize{1000, 700}));
         ASSERT_EQ(b.set_scale(2.0f), VST3_RESULT_OK);
         expect_rect(b.size(), 0, 0, 2000, 1400);
     }},
    {"ScaleTwoAsksTheFrameForTwiceTheSize",
     [](ViewBench& b) {
         ASSERT_EQ(b.set_frame(), VST3_RESULT_OK);
         EXPECT_EQ(b.set_scale(2.0f), VST3_RESULT_OK);
         ASSERT_EQ(b.frame.resize_requests.size(), 1u);
         expect_rect(b.frame.resize_requests[0], 0, 0, 2360, 1520);
         EXPECT_EQ(b.set_scale(2.0f), VST3_RESULT_OK);  // unchanged: no second request
         EXPECT_EQ(b.frame.resize_requests.size(), 1u);
     }},
    {"ScalesOutsideTheRangeAreRefused",
     [](ViewBench& b) {
         // A scale other than the default is set first, so the final size shows that the refused
         // factors left it alone: 1180 x 1.5 = 1770 and 760 x 1.5 = 1140.
         ASSERT_EQ(b.set_scale(1.5f), VST3_RESULT_OK);
         for (const float factor :
              {0.25f, 0.4f, 4.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
             EXPECT_EQ(b.set_scale(factor), VST3_INVALID_ARGUMENT) << factor;
         }
         expect_rect(b.size(), 0, 0, 1770, 1140);
     }},
    {"CheckSizeConstraintWidensSmallRects",
     [](ViewBench& b) {
         // The minimum is 940 x 620 logical units, and the top-left corner stays put. At scale two
         // it is 1880 x 1240, so a rectangle starting at 5, 5 ends at 1885, 1245.
         expect_rect(constrained(b, {0, 0, 100, 100}), 0, 0, 940, 620);
         expect_rect(constrained(b, {10, 20, 2010, 1520}), 10, 20, 2010, 1520);
         ASSERT_EQ(b.set_scale(2.0f), VST3_RESULT_OK);
         expect_rect(constrained(b, {5, 5, 105, 105}), 5, 5, 1885, 1245);
         const std::int32_t max = std::numeric_limits<std::int32_t>::max();
         // Adding the minimum width to max - 10 would overflow 32 bits, so the far edges stop at
         // the maximum and the rectangle remains 10 wide.
         expect_rect(constrained(b, {max - 10, max - 10, max, max}), max - 10, max - 10, max, max);
         EXPECT_EQ(b.v().check_size_constraint(b.view(), nullptr), VST3_INVALID_ARGUMENT);
     }},
    {"GetSizeAtOneAndAHalf",
     [](ViewBench& b) {
         expect_rect(b.size(), 0, 0, 1180, 760);
         ASSERT_EQ(b.set_scale(1.5f), VST3_RESULT_OK);
         expect_rect(b.size(), 0, 0, 1770, 1140);
         EXPECT_EQ(b.v().get_size(b.view(), nullptr), VST3_INVALID_ARGUMENT);
     }},
    {"PlatformTypes",
     [](ViewBench& b) {
         const auto supported = [&](const char* type) { return b.v().is_platform_type_supported(b.view(), type); };
         EXPECT_EQ(supported("X11EmbedWindowID"), VST3_RESULT_TRUE);
         EXPECT_EQ(supported("QuelorFrameSurface"), VST3_RESULT_TRUE);
         // The match is exact: case, a longer name and a mere prefix all count as different types.
         for (const char* type : {"HWND", "hwnd", "X11EmbedWindowId", "QuelorFrameSurfaceX", "Quelor", ""}) {
             EXPECT_EQ(supported(type), VST3_RESULT_FALSE) << type;
         }
         EXPECT_EQ(supported(nullptr), VST3_INVALID_ARGUMENT);
         // The pointer 1 refers to no object, so the type must be refused without reading through
         // it.
         EXPECT_EQ(b.v().attached(b.view(), reinterpret_cast<void*>(1), "HWND"), VST3_INVALID_ARGUMENT);
         EXPECT_EQ(b.v().attached(b.view(), nullptr, VST3_PLATFORM_TYPE_FRAME_SURFACE), VST3_INVALID_ARGUMENT);
     }},
    {"ChildWindowAttachNeedsAFrameWithARunLoop",
     [](ViewBench& b) {
         // A made-up window id; neither attempt gets as far as building an editor. The first has
         // no frame at all, the second has one that offers no run loop.
         auto* parent = reinterpret_cast<void*>(std::uintptr_t{0x400001});
         EXPECT_EQ(b.v().attached(b.view(), parent, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID), VST3_RESULT_FALSE);
         b.frame.offers_run_loop = false;
         ASSERT_EQ(b.set_frame(), VST3_RESULT_OK);
         EXPECT_EQ(b.v().attached(b.view(), parent, VST3_PLATFORM_TYPE_X11_EMBED_WINDOW_ID), VST3_RESULT_FALSE);
         EXPECT_FALSE(editor_is_open(*b.record().shared));
         EXPECT_EQ(counting_log().constructed.load(), 0);
     }},
    {"QueryInterfaceAnswersBothTables",
     [](ViewBench& b) {
         // Starts as a non-null value, so the null after the failed query below proves that the
         // call wrote it.
         void* out = reinterpret_cast<void*>(1);
         EXPECT_EQ(b.v().query_interface(b.view(), vst3::kIidIPlugView.data(), &out), VST3_RESULT_OK);
         EXPECT_EQ(out, b.view());
         // Gives back the reference the successful query added; without this the add_ref check at
         // the end would see 3 instead of 2.
         b.v().release(b.view());
         EXPECT_EQ(b.v().query_interface(b.view(), vst3::kIidIPlugFrame.data(), &out), VST3_NO_INTERFACE);
         EXPECT_EQ(out, nullptr);
         EXPECT_EQ(b.v().query_interface(b.view(), nullptr, &out), VST3_INVALID_ARGUMENT);
         EXPECT_EQ(b.v().query_interface(b.view(), vst3::kIidIPlugView.data(), nullptr), VST3_INVALID_ARGUMENT);
         EXPECT_EQ(b.v().can_resize(b.view()), VST3_RESULT_TRUE);
         EXPECT_EQ(b.v().on_wheel(b.view(), 1.0f), VST3_RESULT_FALSE);
         EXPECT_EQ(b.v().add_ref(b.view()), 2u);
         EXPECT_EQ(b.v().release(b.view()), 1u);
     }},
};

class ViewMethods : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewMethods, Case) {
    ViewBench bench;
    GetParam().run(bench);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ViewMethods, ::testing::ValuesIn(kViewCases),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvint::testing
