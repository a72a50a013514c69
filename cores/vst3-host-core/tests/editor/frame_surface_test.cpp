/*
 * Tests the exchange between host and plug-in on a frame surface, with no plug-in loaded: the test
 * calls both sides itself. Frames go in through submit_frame and come out of take_frame, which
 * uses the caller's serial to tell new from already seen. Input goes the other way, from
 * push_input through a queue to poll_input, with wait_input reporting whether there is reason to
 * poll. The callbacks take the FrameSurfaceState as their context pointer, and both that pointer
 * and the buffers may be null.
 */
#include "vst3host/editor/frame_surface.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "vst3host/editor/embedded_editor.hpp"

namespace vst3host {
namespace {

// Builds an input event with the fields between kind and code, and y, left at zero. The tests use
// code or x as a label to recognise an event after it has been through the queue.
FrameSurfaceInputEvent event(std::uint32_t kind, std::uint32_t code = 0, float x = 0.0f) {
    return FrameSurfaceInputEvent{kind, 0, 0, code, x, 0.0f};
}

// Takes everything queued with a single poll. The buffer of 1024 is larger than the longest queue
// built here, 300 keys, and is then cut to the count that poll_input returned.
std::vector<FrameSurfaceInputEvent> drain(FrameSurfaceState& state) {
    std::vector<FrameSurfaceInputEvent> out(1024);
    out.resize(poll_input(&state, out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

TEST(FrameSurfaceCallbacks, SubmitIgnoresBadFramesAndKeepsTheSerial) {
    FrameSurfaceState state(nullptr);
    // Holds twice the 8193 * 4 bytes that an 8193x1 or 1x8193 frame needs, so the oversized cases
    // describe memory that really exists and are refused for their dimensions alone.
    const std::vector<std::uint8_t> pixels(8193 * 4 * 2, 0x7F);
    struct Case {
        const char* name;
        const std::uint8_t* pixels;
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {{"width 8193", pixels.data(), 8193, 1},
                          {"height 0", pixels.data(), 2, 0},
                          {"width 0", pixels.data(), 0, 2},
                          {"height 8193", pixels.data(), 1, 8193},
                          {"no pixels", nullptr, 2, 2}};
    // Shared by all the cases on purpose: a refused frame must not advance it, so the first
    // accepted frame below still gets serial 1.
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        submit_frame(&state, c.pixels, c.width, c.height);
        EXPECT_FALSE(state.take_frame(serial).has_value());
        EXPECT_EQ(serial, 0u);
    }
    submit_frame(nullptr, pixels.data(), 2, 2);  // no context: nothing to reach
    submit_frame(&state, pixels.data(), 2, 2);
    const auto frame = state.take_frame(serial);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(serial, 1u);
    // A 2x2 frame at 4 bytes a pixel is 16 bytes, however much longer the submitted buffer is.
    EXPECT_EQ(frame->pixels, std::vector<std::uint8_t>(16, 0x7F));
}

// A second submit replaces a frame that nobody took, yet still asks for a redraw and still counts
// in the serial. The one take therefore yields the 2x1 frame with serial 2, and repeating it with
// that serial yields nothing.
TEST(FrameSurfaceCallbacks, ATakeReturnsOnlyTheNewestFrameOnce) {
    int redraws = 0;
    FrameSurfaceState state([&] { ++redraws; });
    const std::uint8_t first[4] = {1, 2, 3, 4};
    const std::uint8_t second[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    submit_frame(&state, first, 1, 1);
    submit_frame(&state, second, 2, 1);
    EXPECT_EQ(redraws, 2);
    std::uint64_t serial = 0;
    const auto taken = state.take_frame(serial);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->width, 2u);
    EXPECT_EQ(taken->height, 1u);
    EXPECT_EQ(taken->pixels, std::vector<std::uint8_t>(second, second + 8));
    EXPECT_EQ(serial, 2u);
    EXPECT_FALSE(state.take_frame(serial).has_value());
}

// The queue is full at 256 events, but this does not bound keys and button events: they are
// appended even when nothing can be dropped. To make room, a move is given up before a wheel step,
// and a move that finds no room is itself refused. Each case fills the queue, sends more and
// compares what comes out.
TEST(FrameSurfaceCallbacks, InputQueueRules) {
    constexpr std::uint32_t kMove = VST3_SURFACE_POINTER_MOVED;
    constexpr std::uint32_t kWheel = VST3_SURFACE_WHEEL;
    constexpr std::uint32_t kPress = VST3_SURFACE_BUTTON_PRESSED;
    constexpr std::uint32_t kRelease = VST3_SURFACE_BUTTON_RELEASED;
    constexpr std::uint32_t kKey = VST3_SURFACE_KEY_PRESSED;
    constexpr std::uint32_t kTheme = VST3_SURFACE_THEME;
    using Events = std::vector<FrameSurfaceInputEvent>;

    // A press, then moves alternating with wheel steps: 256 in all.
    Events press_and_moves{event(kPress, 1)};
    // Odd steps are moves and even ones wheel steps, so no two moves are adjacent and none
    // coalesce. With the press that makes exactly 256 events, and the oldest move, with x 1, sits
    // at index 1.
    for (std::uint32_t i = 1; i < 256; ++i) press_and_moves.push_back(event(i % 2 == 1 ? kMove : kWheel, 0, float(i)));
    Events press_and_moves_then_key(press_and_moves.begin(), press_and_moves.end());
    press_and_moves_then_key.erase(press_and_moves_then_key.begin() + 1);  // the oldest move
    press_and_moves_then_key.push_back(event(kKey, 9));

    Events keys;
    // 300 is past the 256 mark, so any dropped or reordered key would show. The codes run from 1
    // to 35 and start over, as i = 35 gives 1 again.
    for (std::uint32_t i = 0; i < 300; ++i) keys.push_back(event(kKey, i % 35 + 1));

    Events buttons;
    // Presses and releases alternate with code i, giving 256 events of which none may be dropped.
    // The release with code 999 then makes the queue 257 long.
    for (std::uint32_t i = 0; i < 256; ++i) buttons.push_back(event(i % 2 == 0 ? kPress : kRelease, i));
    Events buttons_then_release = buttons;
    buttons_then_release.push_back(event(kRelease, 999));

    // Without moves a wheel step goes first, then a pointer-left.
    Events presses_wheel_left(254, event(kPress));
    presses_wheel_left.push_back(event(VST3_SURFACE_POINTER_LEFT));
    presses_wheel_left.push_back(event(kWheel));
    Events presses_left_key(254, event(kPress));
    presses_left_key.push_back(event(VST3_SURFACE_POINTER_LEFT));
    presses_left_key.push_back(event(kKey, 3));

    // The queued theme event makes this queue exactly full, so the new one must take its place:
    // the count stays 256 and all 255 presses survive.
    Events presses_and_theme(255, event(kPress));
    presses_and_theme.push_back(FrameSurfaceInputEvent{kTheme, 0, 0, 0, 0.0f, 0.0f});
    Events presses_then_new_theme(255, event(kPress));
    const FrameSurfaceInputEvent dark{kTheme, 1, 0, 0, 1.0f, 0.0f};
    presses_then_new_theme.push_back(dark);

    struct Case {
        const char* name;
        Events queued;    // sent before
        Events sent;      // sent then
        Events expected;  // what the plug-in then takes
    };
    const Case cases[] = {
        {"a key in a full queue drops the oldest move", press_and_moves, {event(kKey, 9)}, press_and_moves_then_key},
        {"300 keys all come out in order", {}, keys, keys},
        {"a full queue of buttons refuses a move and takes a release", buttons,
         {event(kMove, 0, 5.0f), event(kRelease, 999)}, buttons_then_release},
        {"a key in a full queue without moves drops the wheel step", presses_wheel_left, {event(kKey, 3)},
         presses_left_key},
        {"a theme change replaces the queued one", presses_and_theme, {dark}, presses_then_new_theme},
        {"consecutive moves coalesce to the last", {}, {event(kMove, 0, 1), event(kMove, 0, 2), event(kMove, 0, 3)},
         {event(kMove, 0, 3)}},
        {"a move after a button is appended", {}, {event(kMove, 0, 1), event(kPress), event(kMove, 0, 2)},
         {event(kMove, 0, 1), event(kPress), event(kMove, 0, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so nothing left in one queue can affect the next.
        FrameSurfaceState state(nullptr);
        for (const auto& e : c.queued) state.push_input(e);
        for (const auto& e : c.sent) state.push_input(e);
        const Events taken = drain(state);
        // Must be an ASSERT: the loop below indexes the expected events by the size of the taken
        // ones.
        ASSERT_EQ(taken.size(), c.expected.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(taken[i].kind, c.expected[i].kind);
            EXPECT_EQ(taken[i].detail, c.expected[i].detail);
            EXPECT_EQ(taken[i].code, c.expected[i].code);
            EXPECT_EQ(taken[i].x, c.expected[i].x);
        }
    }
}

// A zero capacity, a null buffer or a null context takes nothing and leaves the queue as it was,
// which is why the first real poll still starts at code 1. Three events through a buffer of two
// come out as two and then one.
TEST(FrameSurfaceCallbacks, PollTakesAtMostItsCapacityOldestFirst) {
    FrameSurfaceState state(nullptr);
    for (std::uint32_t code = 1; code <= 3; ++code) state.push_input(event(VST3_SURFACE_KEY_PRESSED, code));
    FrameSurfaceInputEvent events[2];
    EXPECT_EQ(poll_input(&state, events, 0), 0u);
    EXPECT_EQ(poll_input(&state, nullptr, 2), 0u);
    EXPECT_EQ(poll_input(nullptr, events, 2), 0u);
    ASSERT_EQ(poll_input(&state, events, 2), 2u);
    EXPECT_EQ(events[0].code, 1u);
    EXPECT_EQ(events[1].code, 2u);
    ASSERT_EQ(poll_input(&state, events, 2), 1u);
    EXPECT_EQ(events[0].code, 3u);
}

// wait_input returns 1 when there was a wake or the input is closed, and 0 when its time runs out.
// A wake is used up by one wait, while a close stays in force.
TEST(FrameSurfaceCallbacks, WaitIsBoundedAndEndsAtOnceAfterClose) {
    using Clock = std::chrono::steady_clock;
    FrameSurfaceState state(nullptr);
    EXPECT_EQ(wait_input(nullptr, 10), 0);

    auto start = Clock::now();
    EXPECT_EQ(wait_input(&state, 5000), 0);
    // Bounded to 100 ms; a loaded machine may take longer to resume.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));

    // The wake comes before the wait, and must be remembered for it rather than lost.
    state.wake_input();
    EXPECT_EQ(wait_input(&state, 5000), 1);
    start = Clock::now();
    EXPECT_EQ(wait_input(&state, 50), 0);  // the wake was cleared
    // Asks for 50 ms and accepts 40, which shows that the wait really blocked without depending on
    // exact timing.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));

    state.close_input();
    start = Clock::now();
    EXPECT_EQ(wait_input(&state, 5000), 1);
    EXPECT_EQ(wait_input(&state, 5000), 1);  // closed stays
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST(FrameSurfaceCallbacks, CursorStateReportsOnlyKnownShapes) {
    // Only the state is filled in, as reading the cursor needs no attached view.
    EmbeddedEditorAttachment editor;
    editor.state = std::make_shared<FrameSurfaceState>(nullptr);
    // Shapes up to 6 are passed on. 7 is the first value beyond them and, like the largest 32-bit
    // value, is reported as 0.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {6, 6}, {7, 0}, {0xFFFFFFFF, 0}};
    for (const auto& [set, reported] : cases) {
        SCOPED_TRACE(set);
        set_cursor(editor.state.get(), set);
        EXPECT_EQ(embedded_cursor_state(editor), reported);
    }
}

// Calls go through the descriptor's own function pointers and context, as a plug-in would make
// them. This shows that the context leads back to the same state.
TEST(FrameSurfaceCallbacks, DescriptorCarriesTheStateAndCallbacks) {
    FrameSurfaceState state(nullptr);
    const FrameSurfaceDescriptor d = frame_surface_descriptor(state);
    EXPECT_EQ(d.version, 1u);
    EXPECT_EQ(d.size, 48u);
    d.set_cursor(d.context, 4);
    EXPECT_EQ(state.cursor(), 4u);
    state.push_input(event(VST3_SURFACE_TEXT, 'a'));
    // With a timeout of 0 the wait cannot block, so the 1 shows that push_input alone is enough to
    // end a wait.
    EXPECT_EQ(d.wait_input(d.context, 0), 1);
    FrameSurfaceInputEvent taken{};
    EXPECT_EQ(d.poll_input(d.context, &taken, 1), 1u);
    EXPECT_EQ(taken.code, std::uint32_t{'a'});
}

}  // namespace
}  // namespace vst3host
