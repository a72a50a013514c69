/*
 * Checks the editor on a frame surface at three levels: the translation of host input records, the
 * size and pixel helpers, and the running loop. The first two call the functions directly. The
 * loop tests attach a view to the fake surface, push records into it, and wait until enough frames
 * have been presented before they look at what the surface and the counting log recorded. Settings
 * that must affect the first frame are therefore made before attaching.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "editor/support/view_bench.hpp"
#include "raster/testing/png_file.hpp"
#include "sorvint/shell/editor/embedded/surface_editor.hpp"

namespace sorvint::testing {
namespace {

using kavri::InputEvent;

// ---- the input records, read directly from the fake surface ----
std::vector<InputEvent> poll_once(FakeSurface& surface, SurfaceInputState& state) {
    // The descriptor is filled in anew for each poll, while the caller's state carries modifiers
    // and host values from one poll to the next.
    state.descriptor = surface.descriptor();
    return poll_surface_input(state);
}

// Each poll offers room for 64 records, so 70 need two: 64, then the remaining 6. The surface also
// notes the capacity offered, which stays 64 although fewer records are left.
TEST(SurfaceInput, SeventyWaitingRecordsArriveAsSixtyFourThenSix) {
    FakeSurface surface;
    surface.push(std::vector<FrameSurfaceInputEvent>(70, surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 5.0f, 6.0f)));
    SurfaceInputState state;
    EXPECT_EQ(poll_once(surface, state).size(), 64u);
    EXPECT_EQ(poll_once(surface, state).size(), 6u);
    EXPECT_EQ(surface.poll_capacities, (std::vector<std::uint32_t>{64, 64}));
}

// Only the last two of the ten records yield events. Key codes 0 and 36 and button 3 are out of
// range; 0xD800 is a surrogate and 0x110000 lies past the last code point, 0x10FFFF. The code
// point 0x1F600 becomes four UTF-8 bytes, and key code 30 is A.
TEST(SurfaceInput, RecordsOutsideTheirRangesAreSkipped) {
    FakeSurface surface;
    surface.push({surface_record(VST3_SURFACE_KEY_PRESSED, 0, 0), surface_record(VST3_SURFACE_KEY_PRESSED, 0, 36),
                  surface_record(VST3_SURFACE_BUTTON_PRESSED, 3, 0, 1.0f, 1.0f),
                  surface_record(VST3_SURFACE_TEXT, 0, 0xD800), surface_record(VST3_SURFACE_TEXT, 0, 0x110000),
                  surface_record(VST3_SURFACE_RAISE), surface_record(VST3_SURFACE_APPEARANCE, 1, 1), surface_record(9),
                  surface_record(VST3_SURFACE_TEXT, 0, 0x1F600), surface_record(VST3_SURFACE_KEY_RELEASED, 0, 30)});
    SurfaceInputState state;
    const std::vector<InputEvent> events = poll_once(surface, state);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<kavri::TextEvent>(events[0]));
    EXPECT_EQ(std::get<kavri::TextEvent>(events[0]).text, "\xF0\x9F\x98\x80");
    ASSERT_TRUE(std::holds_alternative<kavri::KeyEvent>(events[1]));
    EXPECT_EQ(std::get<kavri::KeyEvent>(events[1]).key, kavri::Key::A);
    EXPECT_FALSE(std::get<kavri::KeyEvent>(events[1]).pressed);
}

// An event carries the modifiers of its own record, while the state keeps those of the last one:
// Ctrl on the key, then Shift after the move. An empty poll leaves Shift in place. The extra bits
// 0x30 in the wheel record are dropped, leaving Alt and Command.
TEST(SurfaceInput, ModifiersFollowEachRecordAndCarryIntoTheNextPoll) {
    FakeSurface surface;
    SurfaceInputState state;
    surface.push({surface_record(VST3_SURFACE_KEY_PRESSED, 0, 31, 0.0f, 0.0f, VST3_SURFACE_CONTROL),
                  surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 3.0f, 4.0f, VST3_SURFACE_SHIFT)});
    const auto first = poll_once(surface, state);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(std::get<kavri::KeyEvent>(first[0]).modifiers, kavri::Modifiers::Ctrl);
    EXPECT_EQ(state.modifiers, kavri::Modifiers::Shift);
    EXPECT_TRUE(poll_once(surface, state).empty());
    EXPECT_EQ(state.modifiers, kavri::Modifiers::Shift);
    surface.push(
        {surface_record(VST3_SURFACE_WHEEL, 0, 0, 0.0f, -2.0f, VST3_SURFACE_ALT | VST3_SURFACE_COMMAND | 0x30)});
    const auto wheel = std::get<kavri::WheelEvent>(poll_once(surface, state).at(0));
    EXPECT_EQ(wheel.modifiers, kavri::Modifiers::Alt | kavri::Modifiers::Command);
    EXPECT_EQ(wheel.dy, -2.0f);
    EXPECT_EQ(wheel.unit, kavri::WheelUnit::Line);
}

// Theme and language records change the state without producing events. Within one poll the later
// language wins, so 12 followed by 7 leaves Spanish, and a later poll replaces both values.
TEST(SurfaceInput, HostValuesAreKeptForTheLoop) {
    FakeSurface surface;
    SurfaceInputState state;
    surface.push({surface_record(VST3_SURFACE_THEME, 0, 0, 1.0f), surface_record(VST3_SURFACE_LANGUAGE, 12),
                  surface_record(VST3_SURFACE_LANGUAGE, 7)});
    EXPECT_TRUE(poll_once(surface, state).empty());
    EXPECT_EQ(state.host_dark, true);
    EXPECT_EQ(state.host_language, kavri::UiLanguage::Spanish);
    surface.push({surface_record(VST3_SURFACE_THEME, 0), surface_record(VST3_SURFACE_LANGUAGE, 12)});
    poll_once(surface, state);
    EXPECT_EQ(state.host_dark, false);
    EXPECT_EQ(state.host_language, kavri::UiLanguage::English);
}

TEST(SurfaceFrames, EditorSizesStayWithinTheLimits) {
    struct Case {
        std::uint32_t width, height;
        PixelSize fitted;
    };
    // Both the side and the area are limited, and the proportions are kept. 20000 x 100 is scaled
    // by 8192 / 20000 = 0.4096, giving 8192 x 40.96, cut to 40. 8192 x 8192 keeps to the side
    // limit but not the area, so it is halved to 4096 x 4096. Zero becomes 1.
    for (const Case& c : {Case{0, 0, {1, 1}}, Case{1180, 760, {1180, 760}}, Case{8192, 2048, {8192, 2048}},
                          Case{100000, 100000, {4096, 4096}}, Case{20000, 100, {8192, 40}},
                          Case{0xFFFFFFFFu, 0xFFFFFFFFu, {4096, 4096}}, Case{8192, 8192, {4096, 4096}}}) {
        const PixelSize fitted = fit_editor_size(c.width, c.height);
        EXPECT_EQ(fitted, c.fitted) << c.width << " x " << c.height;
        // Widened to 64 bits so that an oversized product cannot wrap round and pass.
        EXPECT_LE(std::uint64_t{fitted.width} * fitted.height, kMaxEditorPixels);
    }
}

TEST(SurfaceFrames, StraightAlphaOfPremultipliedPixels) {
    // R, G, B, A bytes: half-transparent orange premultiplied, opaque, clear.
    std::array<std::uint32_t, 3> pixels{0x80193264u, 0xFF0A141Eu, 0x00000000u};
    // Red is in the lowest byte and alpha in the highest. In the first pixel green goes from 50 to
    // 50 x 255 / 128 = 99.6, rounded to 100 (0x64), and blue from 25 to 49.8, rounded to 50
    // (0x32). Alpha zero must give zero without a division.
    unpremultiply_pixels(pixels);
    EXPECT_EQ(pixels[0], 0x803264C7u);  // 100 x 255 / 128 = 199.2
    EXPECT_EQ(pixels[1], 0xFF0A141Eu);
    EXPECT_EQ(pixels[2], 0u);
}

// ---- the loop on the fake host ----
class SurfaceLoop : public ::testing::Test {
protected:
    // A failed ASSERT here returns from this helper only, not from the test that called it.
    void attach() { ASSERT_EQ(bench.attach_surface(), VST3_RESULT_OK); }
    // Counts the frames presented since the bench was made, not since the last call, so tests pass
    // a rising total.
    bool frames_reach(std::size_t n) {
        return bench.surface.wait_until([n](const FakeSurface& s) { return s.frames.size() >= n; });
    }
    // Detaches while the surface still exists; a test that released the view itself has nothing
    // left to detach.
    void TearDown() override {
        if (bench.view() != nullptr) bench.removed();
    }
    ViewBench bench;
};

TEST_F(SurfaceLoop, ResizesToZeroAndToHugeStayWithinTheLimits) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    EXPECT_EQ(bench.surface.frames[0].width, 1180u);
    EXPECT_EQ(bench.surface.frames[0].height, 760u);
    // Each resize must bring a frame of its own, and waiting for it before the next resize keeps
    // the indices 1 and 2 tied to their sizes.
    ASSERT_EQ(bench.on_size(0, 0), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(2));
    EXPECT_EQ(bench.surface.frames[1].width, 1u);
    EXPECT_EQ(bench.surface.frames[1].height, 1u);
    ASSERT_EQ(bench.on_size(100000, 100000), VST3_RESULT_OK);
    ASSERT_TRUE(frames_reach(3));
    const SurfaceFrame& huge = bench.surface.frames[2];
    EXPECT_LE(huge.width, kMaxEditorSide);
    EXPECT_LE(std::uint64_t{huge.width} * huge.height, kMaxEditorPixels);
    EXPECT_EQ(huge.width, huge.height);
}

TEST_F(SurfaceLoop, TheCursorIsSentOnTheFirstFrameAndOnlyWhenItChanges) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    // Waiting for a frame after each move keeps the two moves from being taken in one poll. Three
    // frames with an unchanged cursor must leave a single entry.
    bench.surface.push({surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 1000.0f, 700.0f)});
    ASSERT_TRUE(frames_reach(2));
    bench.surface.push({surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 1001.0f, 700.0f)});
    ASSERT_TRUE(frames_reach(3));
    ASSERT_TRUE(bench.surface.wait_until([](const FakeSurface& s) { return !s.cursors.empty(); }));
    EXPECT_EQ(bench.surface.cursors, (std::vector<std::uint32_t>{0}));
}

TEST_F(SurfaceLoop, AnIdleEditorWaitsTwentyFiveMillisecondsAndPresentsNothing) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    ASSERT_TRUE(bench.surface.wait_until(
        [](const FakeSurface& s) { return std::count(s.waits.begin(), s.waits.end(), 25u) >= 3; }));
    // The predicate returns true at its first call, so this waits for nothing and only inspects
    // the surface from inside wait_until.
    bench.surface.wait_until([](const FakeSurface& s) {
        EXPECT_EQ(s.frames.size(), 1u);
        EXPECT_EQ(s.waits.back(), 25u);
        return true;
    });
    // At least three idle passes went by, and the editor was asked in them whether it wants a
    // redraw.
    EXPECT_GE(counting_log().needs_redraw.load(), 3);
}

TEST_F(SurfaceLoop, ASlowFrameIsFollowedByTheNextPollAtOnce) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    // Lets the loop settle into its idle wait first, so the slow update applies to the frame
    // caused by the move below.
    ASSERT_TRUE(
        bench.surface.wait_until([](const FakeSurface& s) { return !s.waits.empty() && s.waits.back() == 25u; }));
    counting_log().slow_update_ms = 20;
    bench.surface.push({surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 1000.0f, 700.0f)});
    ASSERT_TRUE(frames_reach(2));
    // Searching from the end, the first "present" found is the latest one. A "poll" between the
    // end and that point came after it, so there is something to examine.
    ASSERT_TRUE(bench.surface.wait_until([](const FakeSurface& s) {
        const auto present = std::find(s.calls.rbegin(), s.calls.rend(), "present");
        return present != s.calls.rbegin() && std::find(s.calls.rbegin(), present, "poll") != present;
    }));
    bench.surface.wait_until([](const FakeSurface& s) {
        auto it = std::find(s.calls.rbegin(), s.calls.rend(), "present");
        // base() of a reverse iterator points one past the element in forward order, so the copy
        // starts just after the latest present. Cursor calls are removed because they may fall
        // between the present and the poll.
        std::vector<std::string> after(it.base(), s.calls.end());
        after.erase(std::remove(after.begin(), after.end(), "cursor"), after.end());
        EXPECT_EQ(after.at(0), "poll");  // no wait between the slow frame and the next poll
        return true;
    });
}

TEST_F(SurfaceLoop, HostPreferencesReachTheEditor) {
    // Queued before attaching, so the records are already waiting when the loop first polls.
    bench.surface.push({surface_record(VST3_SURFACE_THEME, 1, 0, 1.0f), surface_record(VST3_SURFACE_LANGUAGE, 3, 3)});
    attach();
    ASSERT_TRUE(frames_reach(1));
    // The move forces a second frame, so the values are checked on a frame drawn after the
    // preferences were queued and polled.
    bench.surface.push({surface_record(VST3_SURFACE_POINTER_MOVED, 0, 0, 900.0f, 600.0f)});
    ASSERT_TRUE(frames_reach(2));
    EXPECT_EQ(counting_log().host_dark.load(), 1);
    EXPECT_EQ(counting_log().host_language.load(), static_cast<int>(kavri::UiLanguage::Japanese));
}

TEST_F(SurfaceLoop, AbsentHostPreferencesReadAsNone) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    // -1 marks no preference, distinct from 0 for light and 1 for dark.
    EXPECT_EQ(counting_log().host_dark.load(), -1);
    EXPECT_EQ(counting_log().host_language.load(), static_cast<int>(kavri::UiLanguage::Unset));
}

TEST_F(SurfaceLoop, PresentedPixelsAreStraightAlpha) {
    counting_log().translucent = true;
    attach();
    ASSERT_TRUE(frames_reach(1));
    const SurfaceFrame& frame = bench.surface.frames[0];
    // Rows follow one another without padding, four bytes to a pixel, top row first.
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return &frame.pixels[(std::size_t{y} * frame.width + x) * 4];
    };
    const std::uint8_t* fill = at(350, 90);
    // Colours get a wider tolerance than alpha, since multiplying by alpha in eight bits and
    // dividing it out again loses precision.
    EXPECT_NEAR(fill[0], kFillRed, 2);
    EXPECT_NEAR(fill[1], kFillGreen, 2);
    EXPECT_NEAR(fill[2], kFillBlue, 2);
    EXPECT_NEAR(fill[3], kFillAlpha, 1);
    EXPECT_EQ(at(1100, 700)[3], 0);  // nothing drawn there
}

TEST_F(SurfaceLoop, AFailingUpdatePresentsNothingAndTheNextFrameDraws) {
    // Only the first update throws. The loop must survive it, so two updates lead to one presented
    // frame and the editor stays open.
    counting_log().throw_updates = 1;
    attach();
    ASSERT_TRUE(frames_reach(1));
    EXPECT_EQ(counting_log().update.load(), 2);
    EXPECT_TRUE(editor_is_open(*bench.record().shared));
    EXPECT_EQ(bench.surface.frames.size(), 1u);
}

TEST_F(SurfaceLoop, TheFirstFrameShowsTheEditor) {
    attach();
    ASSERT_TRUE(frames_reach(1));
    const SurfaceFrame& frame = bench.surface.frames[0];
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sorvint-editor";
    std::filesystem::create_directories(dir);
    std::vector<std::uint32_t> rgba(std::size_t{frame.width} * frame.height);
    // The frame holds bytes and the PNG writer takes 32-bit pixels; the copy fits because each
    // pixel is four bytes.
    std::memcpy(rgba.data(), frame.pixels.data(), frame.pixels.size());
    EXPECT_TRUE(raster::testing::write_rgba_png(dir / "surface-first-frame.png", rgba, frame.width, frame.height));
    const std::uint8_t* first = frame.pixels.data();
    // Every pixel equal to the first would mean a blank frame.
    const bool one_colour =
        std::all_of(rgba.begin(), rgba.end(), [&](std::uint32_t p) { return std::memcmp(&p, first, 4) == 0; });
    EXPECT_FALSE(one_colour);
}

}  // namespace
}  // namespace sorvint::testing
