/*
 * Checks the child window from opening to closing, together with the queue that turns X11 events
 * into kit input. Window tests report events through the fixture, then read the result back with
 * take_child_frame_input as short texts, or look at what the record and the run loop noted. Queue
 * tests call the translation functions in detail directly and need no window. Taking input empties
 * the queue, so a test reads each batch once. The last test carries the input one step further,
 * into a frame of a real KitContext.
 */
#include "kavri/shell/child_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <thread>

#include "kavri/kit_context.hpp"
#include "shell/child_window_fixture.hpp"

namespace kavri {
namespace {

using namespace kavri::testing;
using detail::ChildInputQueue;
using Kind = ChildWindowError::Kind;

// Returns another owner, not a view: holding the result keeps the state alive after the window
// closes and counts in use_count.
std::shared_ptr<ChildWindowShared> shared_of(const NativeChildWindow& window) { return window.shared(); }

// The queued events as short texts, in order.
std::vector<std::string> names(const std::vector<InputEvent>& events) {
    // Positions and wheel steps are cut to whole numbers, so 50.5 reads as 50 and half a notch as
    // 0; fractions have to be checked on the events themselves. Buttons and keys appear as their
    // enum numbers.
    std::vector<std::string> out;
    for (const InputEvent& e : events) {
        if (const auto* m = std::get_if<PointerMoved>(&e)) {
            out.push_back("move " + std::to_string(static_cast<int>(m->x)) + "," + std::to_string(static_cast<int>(m->y)));
        } else if (std::holds_alternative<PointerLeft>(e)) {
            out.push_back("gone");
        } else if (const auto* b = std::get_if<ButtonEvent>(&e)) {
            out.push_back(std::string(b->pressed ? "press " : "release ") + std::to_string(static_cast<int>(b->button)) +
                          " x" + std::to_string(b->clicks));
        } else if (const auto* w = std::get_if<WheelEvent>(&e)) {
            out.push_back("wheel " + std::to_string(static_cast<int>(w->dx)) + "," + std::to_string(static_cast<int>(w->dy)));
        } else if (const auto* k = std::get_if<KeyEvent>(&e)) {
            out.push_back(std::string(k->pressed ? "key down " : "key up ") + std::to_string(static_cast<int>(k->key)) +
                          (k->repeat ? " repeat" : ""));
        } else if (const auto* t = std::get_if<TextEvent>(&e)) {
            out.push_back("text " + t->text);
        } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
            out.push_back(f->gained ? "focused" : "unfocused");
        }
    }
    return out;
}

// Empties the window's queue. The default scale of 1 makes points equal to pixels, so expected
// texts can repeat the reported positions.
std::vector<std::string> taken(NativeChildWindow& window, float scale = 1.0f) {
    auto input = take_child_frame_input(window, scale);
    EXPECT_TRUE(input.has_value());
    return input ? names(input->events) : std::vector<std::string>{};
}

// Built from the enum, so expected texts do not depend on the numbers its values happen to have.
std::string key_name(Key key) { return std::to_string(static_cast<int>(key)); }

TEST(ChildWindowErrors, EveryCaseHasItsText) {
    for (const Kind kind : {Kind::WrongThread, Kind::ForeignParent, Kind::InvalidSize, Kind::InvalidScale,
                            Kind::FrameSizeMismatch, Kind::WindowGone, Kind::FrameAllocationFailed}) {
        EXPECT_STRNE(child_window_error_text(kind), "") << static_cast<int>(kind);
    }
    EXPECT_EQ(ChildWindowError::message_of("XCreateWindow: 3").message(), "XCreateWindow: 3");
    // The counts are those of a window one column wider than the frame: 801 x 600 = 480600 against
    // 800 x 600 = 480000.
    EXPECT_EQ((ChildWindowError{Kind::FrameSizeMismatch, 480600, 480000, {}}.message()),
              "Child frame size mismatch: 480600 pixels expected, 480000 given");
}

TEST_F(ChildWindowTest, SizeLimitsAreCheckedBeforeAnythingIsCreated) {
    struct Case {
        std::uint32_t width, height;
        bool opens;
    };
    // Two limits are at work. 8193 breaks the one on a side. 4097 x 4097 = 16,785,409 pixels
    // breaks the one on the area although both sides are below 8192, while 8192 x 2048 =
    // 16,777,216 still opens.
    for (const Case c : {Case{8192, 2048, true}, Case{8193, 1, false}, Case{4097, 4097, false}, Case{1, 8193, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // An unchanged count shows that the refusal came before the native open call, not after a
        // window had been made.
        const std::size_t before = record.opened.size();
        auto window = open_stand_in(record, loop, c.width, c.height);
        EXPECT_EQ(window.has_value(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(window.error().kind, Kind::InvalidSize);
            EXPECT_EQ(record.opened.size(), before);
        }
    }
}

// X11 has no windows with a zero side, so 0 x 300 is opened as 1 x 300. The configure event that
// echoes 1 x 300 must not replace the size the caller asked for.
TEST_F(ChildWindowTest, AZeroSideOpensOnePixelAndKeepsTheAskedSizeUntilANonZeroOne) {
    NativeChildWindow window = open(0, 300);
    ASSERT_EQ(record.opened.size(), 1u);
    EXPECT_EQ(record.opened[0].width, 1u);
    EXPECT_EQ(record.opened[0].height, 300u);
    report({x11::ChildConfigure{1, 300}});
    EXPECT_EQ(child_window_size(window), (ChildSize{0, 300}));
    // A size with no zero side ends the hold, so the next configure event, 640 x 480, is taken as
    // the window's size even though it differs from the one requested.
    ASSERT_TRUE(resize_child_window(window, 500, 300));
    report({x11::ChildConfigure{640, 480}});
    EXPECT_EQ(child_window_size(window), (ChildSize{640, 480}));
}

TEST_F(ChildWindowTest, ParentsAndOpeningFailures) {
    auto null_parent = detail::open_child_window_on(stand_in_system(record), 0, 100, 100, loop.run_loop());
    ASSERT_FALSE(null_parent);
    EXPECT_EQ(null_parent.error().kind, Kind::ForeignParent);
    // A parent the server does not know is reported in the same way as parent 0, as ForeignParent;
    // other native failures keep the call's name and code as text.
    record.fail_open = detail::NativeFailure{detail::NativeFailure::Kind::UnknownParent, "XGetWindowAttributes", 3};
    auto unknown = open_stand_in(record, loop);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, Kind::ForeignParent);
    record.fail_open = detail::NativeFailure{detail::NativeFailure::Kind::CallFailed, "XCreateWindow", 11};
    auto failed = open_stand_in(record, loop);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), ChildWindowError::message_of("XCreateWindow: 11"));
    auto no_loop = detail::open_child_window_on(stand_in_system(record), 1, 100, 100, nullptr);
    ASSERT_FALSE(no_loop);
    EXPECT_EQ(no_loop.error().kind, Kind::Message);
    // None of the refused openings left a handler behind in the host's loop.
    EXPECT_EQ(loop.event_handlers().size(), 0u);
}

// A name is a prefix, an address in hex and a counter, joined by dots. The last dot splits off the
// counter: what stands before it must match, and the counters must differ by one. Their absolute
// values are not checked, as other tests in the process may have opened windows before.
TEST_F(ChildWindowTest, ClassNamesShareTheAddressAndCountUp) {
    NativeChildWindow first = open();
    NativeChildWindow second = open();
    const std::string a = record.opened[0].instance_name;
    const std::string b = record.opened[1].instance_name;
    ASSERT_TRUE(a.starts_with("QuelorChild."));
    const auto a_dot = a.rfind('.');
    const auto b_dot = b.rfind('.');
    EXPECT_EQ(a.substr(0, a_dot), b.substr(0, b_dot));
    EXPECT_EQ(std::stoull(b.substr(b_dot + 1)), std::stoull(a.substr(a_dot + 1)) + 1);
    EXPECT_EQ(detail::child_class_name(reinterpret_cast<const void*>(0xABCDEF0), 1), "QuelorChild.abcdef0.1");

    std::atomic<std::uint64_t> counter{1};
    EXPECT_EQ(detail::next_class_identity(counter), 1u);
    EXPECT_EQ(detail::next_class_identity(counter), 2u);
    // At the end of the range an error comes back instead of a wrap to 0, which would hand out
    // earlier names again.
    counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(detail::next_class_identity(counter).error(), ChildWindowError::message_of(kClassIdentitiesExhausted));
}

TEST_F(ChildWindowTest, OperationsCheckTheOwnerThreadAndTheWindow) {
    NativeChildWindow window = open();
    std::optional<ChildWindowError> elsewhere;
    // Joined before elsewhere is read, so the other thread's write is complete and visible.
    std::thread([&] { elsewhere = check_window_thread(window).error(); }).join();
    EXPECT_EQ(elsewhere->kind, Kind::WrongThread);
    EXPECT_EQ(check_window_thread(window).value_or(0), 0x400001u);

    // The host destroyed its window, and with it the child.
    report({x11::ChildDestroyed{}});
    // Operations that need the window fail from here on, but the size still answers with the last
    // known value.
    EXPECT_EQ(resize_child_window(window, 640, 480).error().kind, Kind::WindowGone);
    EXPECT_EQ(take_child_frame_input(window, 1.0f).error().kind, Kind::WindowGone);
    EXPECT_EQ(child_window_size(window), (ChildSize{800, 600}));
    EXPECT_TRUE(loop.event_handlers().empty());
    // The window is already gone on the server's side, so destroy must not be called for it; only
    // the run loop registration is given up.
    EXPECT_EQ(record.destroyed, 0);
}

TEST_F(ChildWindowTest, AFailedResizeKeepsTheOldSize) {
    // Opened with a zero side because a resize touches two things, the size and the hold on it,
    // and a failure has to restore both. If the hold were lost, the configure event below would
    // turn the size into 2 x 300.
    NativeChildWindow window = open(0, 300);
    record.fail_resize = true;
    EXPECT_EQ(resize_child_window(window, 640, 480).error(), ChildWindowError::message_of("XResizeWindow: 8"));
    EXPECT_EQ(child_window_size(window), (ChildSize{0, 300}));
    report({x11::ChildConfigure{2, 300}});  // the zero-size hold is back too
    EXPECT_EQ(child_window_size(window), (ChildSize{0, 300}));
}

TEST(ChildInputQueue, ABoundOf512StartsOverWithAKnownState) {
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        ChildInputQueue queue;
        queue.focused = focused;
        // Equal motions are not merged, so 512 calls fill the queue exactly.
        for (int i = 0; i < 512; ++i) detail::queue_motion(queue, 1.0f, 1.0f, 0);
        ASSERT_EQ(queue.events.size(), 512u);
        detail::queue_motion(queue, 9.0f, 4.0f, 0);
        // The event that no longer fits throws the queue away. The lost ones may have included
        // releases, so the queue restarts with the pointer gone and the focus lost, then states
        // the focus again if the window has it, and only then adds the new event.
        std::vector<std::string> expected{"gone", "unfocused"};
        if (focused) expected.push_back("focused");
        expected.push_back("move 9,4");
        EXPECT_EQ(names(queue.events), expected);
    }
}

TEST_F(ChildWindowTest, LosingFocusReleasesHeldButtonsFirst) {
    NativeChildWindow window = open();
    // X button 3 comes out as kit button 1, and X button 1 as 0 in the click test below. The
    // position is queued as a move before the press.
    report({x11::ChildFocus{true}, x11::ChildButton{3, true, 10, 20, 0, 100}});
    EXPECT_EQ(record.focus_taken, 1);
    report({x11::ChildFocus{false}});
    // The release comes before the pointer leaves and the focus goes, so nothing stays held in a
    // window that will not see the real release.
    EXPECT_EQ(taken(window), (std::vector<std::string>{"focused", "move 10,20", "press 1 x1", "release 1 x1", "gone",
                                                       "unfocused"}));
}

TEST(ChildInputQueue, CharactersArePairedAndFiltered) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> units;
        std::vector<std::string> events;
    };
    // Worked pair: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in
    // UTF-8. Half a pair becomes U+FFFD; for a high half this happens once the next unit turns out
    // not to complete it, and that unit is kept. Control characters give no text.
    const Case cases[] = {
        {"pair", {0xD83D, 0xDE00}, {"text \xF0\x9F\x98\x80"}},
        {"lone high half", {0xD83D, 'a'}, {"text \xEF\xBF\xBD", "text a"}},
        {"lone low half", {0xDC00}, {"text \xEF\xBF\xBD"}},
        {"enter", {13}, {}},
        {"backspace", {8}, {}},
        {"delete control", {0x7F, 0x9F}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildInputQueue queue;
        for (const std::uint16_t unit : c.units) detail::push_utf16_unit(queue, unit);
        EXPECT_EQ(names(queue.events), c.events);
    }
    ChildInputQueue queue;
    // A high half left waiting is settled first, as U+FFFD, because the text that follows cannot
    // complete it. The carriage return at the end adds nothing, hence three events.
    queue.pending_high_surrogate = 0xD83D;
    detail::push_text(queue, "\xC3\xA9\xFF\r");  // é, a broken byte, a control
    EXPECT_EQ(names(queue.events), (std::vector<std::string>{"text \xEF\xBF\xBD", "text \xC3\xA9", "text \xEF\xBF\xBD"}));
}

TEST(ChildInputQueue, KeysymsMapByTheKeyTable) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::optional<Key> key;
    };
    // Keypad digits, minus, Enter and Home share the keys of their main-block twins, and letters
    // map alike in both cases. Function keys run without a gap: 0xFFBE for F1 plus 23 is 0xFFD5
    // for F24. Shift and Control give no key; they arrive as modifiers.
    const Case cases[] = {
        {"top-row 7", 0x37, Key::Num7},     {"keypad 7", 0xFFB7, Key::Num7},        {"keypad multiply", 0xFFAA, {}},
        {"keypad add", 0xFFAB, {}},         {"F24", 0xFFD5, Key::F24},              {"F1", 0xFFBE, Key::F1},
        {"a", 0x61, Key::A},                {"Z", 0x5A, Key::Z},                    {"semicolon", 0x3B, Key::Semicolon},
        {"apostrophe", 0x27, Key::Quote},   {"grave", 0x60, Key::Backtick},         {"[", 0x5B, Key::OpenBracket},
        {"]", 0x5D, Key::CloseBracket},     {"backslash", 0x5C, Key::Backslash},    {"equal", 0x3D, Key::Equals},
        {"keypad minus", 0xFFAD, Key::Minus}, {"keypad enter", 0xFF8D, Key::Enter}, {"keypad home", 0xFF95, Key::Home},
        {"delete", 0xFFFF, Key::Delete},    {"shift", 0xFFE1, {}},                  {"control", 0xFFE3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::map_key(c.keysym), c.key);
    }
    EXPECT_EQ(detail::modifiers_of(x11::kControlMask | x11::kShiftMask), Modifiers::Ctrl | Modifiers::Shift);
    EXPECT_EQ(detail::modifiers_of(x11::kMod1Mask | x11::kMod4Mask), Modifiers::Alt | Modifiers::Command);
}

TEST_F(ChildWindowTest, KeysTextAndAutoRepeat) {
    NativeChildWindow window = open();
    // Six events go in and five texts come out: the release of Shift (0xFFE1) maps to no key and
    // is dropped. Keys and text are separate events, and auto-repeat marks the key but not the
    // text.
    report({x11::ChildKey{0x61, true, false, x11::kShiftMask}, x11::ChildText{"A"},
            x11::ChildKey{0x61, true, true, x11::kShiftMask}, x11::ChildText{"A"},
            x11::ChildKey{0x61, false, false, x11::kShiftMask}, x11::ChildKey{0xFFE1, false, false, 0}});
    const std::string a = key_name(Key::A);
    EXPECT_EQ(taken(window), (std::vector<std::string>{"key down " + a, "text A", "key down " + a + " repeat",
                                                       "text A", "key up " + a}));
}

TEST_F(ChildWindowTest, FrameInputScalesPositionsAndChecksTheScale) {
    NativeChildWindow window = open(800, 600);
    report({x11::ChildMotion{100, 50, 0}});
    // 1e-40 is positive and finite, yet 800 / 1e-40 is beyond the range of a float, so it has to
    // be refused along with the obvious cases.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf(""), 1e-40f}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(take_child_frame_input(window, bad).error().kind, Kind::InvalidScale);
    }
    // The refused calls must not have consumed the motion: it is still here, divided by the scale
    // like the size, 100 / 2 = 50 and 50 / 2 = 25.
    const auto input = take_child_frame_input(window, 2.0f);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->width_points, 400.0f);
    EXPECT_EQ(input->height_points, 300.0f);
    EXPECT_EQ(input->pixels_per_point, 2.0f);
    EXPECT_EQ(names(input->events), (std::vector<std::string>{"move 50,25"}));
    EXPECT_EQ(input->native_window.window, 0x400001u);
    EXPECT_TRUE(input->native_window.embedded);
    EXPECT_TRUE(take_child_frame_input(window, 2.0f)->events.empty());
}

TEST_F(ChildWindowTest, PressesCloseInTimeAndPlaceCountAsADoubleClick) {
    struct Case {
        const char* name;
        std::uint32_t second_button;
        std::uint64_t after_ms;
        std::int32_t dx;
        int clicks;
    };
    // Times count from the first press, not from its release 50 ms later. A second press after 200
    // ms and 3 pixels away pairs up; 300 ms or 6 pixels is too much, so the limits lie in between.
    // The button must be the same one.
    const Case cases[] = {{"double click", 1, 200, 3, 2},
                          {"too late", 1, 300, 0, 1},
                          {"too far", 1, 100, 6, 1},
                          {"another button", 3, 100, 0, 1}};
    std::uint64_t time = 10'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeChildWindow window = open();
        report({x11::ChildButton{1, true, 40, 40, 0, time}, x11::ChildButton{1, false, 40, 40, 0, time + 50},
                x11::ChildButton{c.second_button, true, 40 + c.dx, 40, 0, time + c.after_ms}});
        // Ten seconds on, far outside the pairing time, so a case cannot pair with a press from
        // the one before.
        time += 10'000;
        const auto input = take_child_frame_input(window, 1.0f);
        ASSERT_TRUE(input);
        // The press is the last event queued, since its move goes in before it.
        const auto* last = std::get_if<ButtonEvent>(&input->events.back());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->clicks, c.clicks);
    }
}

TEST_F(ChildWindowTest, AClickLeavesThePointerPresent) {
    NativeChildWindow window = open();
    report({x11::ChildButton{1, true, 5, 6, 0, 100}, x11::ChildButton{1, false, 5, 6, 0, 150}});
    // Both the press and the release are preceded by a move, and no leave follows the release, so
    // the kit still knows where the pointer is after a click.
    EXPECT_EQ(taken(window), (std::vector<std::string>{"move 5,6", "press 0 x1", "move 5,6", "release 0 x1"}));
    // What the Windows form's capture release runs after the last button: nothing was down.
    ChildInputQueue queue;
    EXPECT_FALSE(detail::release_all_buttons(queue));
    EXPECT_TRUE(queue.events.empty());
}

TEST_F(ChildWindowTest, WheelButtonsAreWholeNotchesAndCrossingsOfGrabsAreNotLeaves) {
    NativeChildWindow window = open();
    // X reports wheel steps as presses of buttons 4 to 7: 4 and 5 give +1 and -1 down the dy
    // column, 6 and 7 give +1 and -1 in dx. The release of button 4 adds nothing, or each notch
    // would count twice. A leave caused by a grab is skipped, as the pointer has not really left.
    report({x11::ChildButton{4, true, 1, 2, 0, 1}, x11::ChildButton{4, false, 1, 2, 0, 1},
            x11::ChildButton{5, true, 1, 2, 0, 2}, x11::ChildButton{7, true, 1, 2, 0, 3},
            x11::ChildButton{6, true, 1, 2, 0, 4}, x11::ChildLeave{x11::CrossingMode::Grab},
            x11::ChildLeave{x11::CrossingMode::Normal}});
    EXPECT_EQ(taken(window), (std::vector<std::string>{"move 1,2", "wheel 0,1", "move 1,2", "wheel 0,-1", "move 1,2",
                                                       "wheel -1,0", "move 1,2", "wheel 1,0", "gone"}));
    // Unlike a press of an ordinary button, turning the wheel does not take the keyboard focus.
    EXPECT_EQ(record.focus_taken, 0);
    // The Windows form's high-resolution wheel keeps its fraction.
    EXPECT_EQ(detail::wheel_steps(60), 0.5f);
    EXPECT_EQ(detail::wheel_steps(-240), -2.0f);
}

TEST_F(ChildWindowTest, TimerPeriods) {
    struct Case {
        const char* name;
        std::uint64_t seconds;
        std::uint32_t nanoseconds;
        std::optional<std::uint64_t> ms;
    };
    // 60 s is accepted and one millisecond more is not; less than a whole millisecond is refused
    // as well. In the last case the seconds times 1000 do not fit in 64 bits, which must end in
    // the same error, not in a wrapped period.
    const Case cases[] = {{"16 ms", 0, 16'000'000, 16},   {"60 s", 60, 0, 60'000},
                          {"0", 0, 0, {}},                 {"0.5 ms", 0, 500'000, {}},
                          {"60.001 s", 60, 1'000'000, {}}, {"overflow", std::numeric_limits<std::uint64_t>::max(), 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeChildWindow window = open();
        const auto started = start_child_timer(window, c.seconds, c.nanoseconds, [] {});
        EXPECT_EQ(started.has_value(), c.ms.has_value());
        if (!c.ms) {
            EXPECT_EQ(started.error(), ChildWindowError::message_of(kInvalidChildTimerPeriod));
            EXPECT_TRUE(loop.timers().empty());
            continue;
        }
        ASSERT_EQ(loop.timers().size(), 1u);
        EXPECT_EQ(loop.timers()[0].milliseconds, *c.ms);
        ASSERT_TRUE(stop_child_timer(window));
        EXPECT_TRUE(loop.timers().empty());
    }
}

TEST_F(ChildWindowTest, StartingTwiceKeepsOneTimerWithTheSecondPeriodAndCallback) {
    NativeChildWindow window = open();
    int first = 0, second = 0;
    ASSERT_TRUE(start_child_timer(window, 0, 16'000'000, [&] { ++first; }));
    ASSERT_TRUE(start_child_timer(window, 0, 33'000'000, [&] { ++second; }));
    // The second start replaces the first. Two entries here would mean that the old registration
    // stayed in the host's loop and that both periods kept ticking.
    ASSERT_EQ(loop.timers().size(), 1u);
    EXPECT_EQ(loop.timers()[0].milliseconds, 33u);
    loop.tick();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(ChildWindowTest, ACallbackThatStopsTheTimerIsNotCalledAgain) {
    NativeChildWindow window = open();
    int calls = 0;
    // Stops the timer while its own callback is still running, so both the run loop's list and the
    // timer's state change in the middle of the tick.
    ASSERT_TRUE(start_child_timer(window, 0, 16'000'000, [&] {
        ++calls;
        EXPECT_TRUE(stop_child_timer(window));
    }));
    loop.tick();
    loop.tick();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loop.timers().empty());
}

// A host that hides its window (a window manager's close, an iconify)
// leaves the child unviewable: its timer is held, so nothing of the editor
// runs, and it ticks again with its period and callback once it shows.
TEST_F(ChildWindowTest, AWindowThatDoesNotShowHoldsItsTimer) {
    NativeChildWindow window = open();
    int ticks = 0;
    // The baseline: a window that shows gets its timer registered at once. Hiding it must take the
    // registration away, not merely skip the calls.
    ASSERT_TRUE(start_child_timer(window, 0, 16'000'000, [&] { ++ticks; }));
    report({x11::ChildViewable{false}});
    EXPECT_TRUE(loop.timers().empty());
    loop.tick();
    EXPECT_EQ(ticks, 0);
    // Started again while held: the new period waits for the window too.
    ASSERT_TRUE(start_child_timer(window, 0, 20'000'000, [&] { ticks += 10; }));
    EXPECT_TRUE(loop.timers().empty());
    report({x11::ChildViewable{true}});
    ASSERT_EQ(loop.timers().size(), 1u);
    EXPECT_EQ(loop.timers()[0].milliseconds, 20u);
    loop.tick();
    // Exactly 10: the callback given while the window was hidden ran once, and the earlier one,
    // which would have added 1, did not run.
    EXPECT_EQ(ticks, 10);
    // Stopped while held: showing again registers nothing.
    report({x11::ChildViewable{false}});
    // Stopping succeeds even though nothing is registered at this moment; it has to drop the
    // period and callback that were waiting.
    ASSERT_TRUE(stop_child_timer(window));
    report({x11::ChildViewable{true}});
    EXPECT_TRUE(loop.timers().empty());
}

TEST_F(ChildWindowTest, AWindowOpenedUnviewableStartsItsTimerWhenItShows) {
    // Set before open(), because the window has no event yet to learn it from and has to ask the
    // native side.
    record.viewable = false;
    NativeChildWindow window = open();
    int ticks = 0;
    // Starting counts as a success while the window is hidden; the registration follows when it
    // shows.
    ASSERT_TRUE(start_child_timer(window, 0, 16'000'000, [&] { ++ticks; }));
    EXPECT_TRUE(loop.timers().empty());
    report({x11::ChildViewable{true}});
    loop.tick();
    EXPECT_EQ(ticks, 1);
    close_child_window(window);
    EXPECT_TRUE(loop.timers().empty());
}

TEST_F(ChildWindowTest, AFrameOfAnOlderSizeIsRefusedAndTheStoredOneStays) {
    NativeChildWindow window = open(800, 600);
    report({x11::ChildExpose{}});
    // With no frame stored, an exposure is answered with black. After the first present the stored
    // frame is sent instead.
    EXPECT_EQ(record.black_fills, 1);  // nothing presented yet
    const std::vector<std::uint32_t> frame(800 * 600, 0x00FF0000u);
    ASSERT_TRUE(present_child_frame(window, frame));
    ASSERT_TRUE(resize_child_window(window, 801, 600));
    // The check uses the new size, 801 x 600 = 480,600 pixels, against the 480,000 of a frame
    // drawn before the resize.
    EXPECT_EQ(present_child_frame(window, frame).error(),
              (ChildWindowError{Kind::FrameSizeMismatch, 480'600, 480'000, {}}));
    report({x11::ChildExpose{}});
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // Two images of the old size: the first present, then the exposure, which repeats the stored
    // frame. The refused one was neither sent nor stored.
    EXPECT_EQ(record.images, (std::vector<Size>{{800, 600}, {800, 600}}));
    ASSERT_TRUE(resize_child_window(window, 0, 300));
    // A zero side asks for 0 x 300 = 0 pixels, so an empty frame is the right size and is
    // accepted.
    EXPECT_TRUE(present_child_frame(window, {}));
}

// Frames of one size go into the last frame's buffer, and only the runs of
// 64 x 64 tiles that changed are sent; an exposure sends the whole frame.
TEST_F(ChildWindowTest, AFrameOfTheLastSizeSendsOnlyItsChangedParts) {
    // Chosen not to divide by 64: the grid is 4 x 3 tiles, its last column 200 - 192 = 8 wide and
    // its last row 150 - 128 = 22 high, so clipping at both edges is tested.
    NativeChildWindow window = open(200, 150);
    std::vector<std::uint32_t> frame(200 * 150, 0x00112233u);
    ASSERT_TRUE(present_child_frame(window, frame));
    // Pixels are stored row by row, index = y * 200 + x, so this one is at x 7, y 5.
    frame[5 * 200 + 7] = 0x00FFFFFFu;     // tile (0, 0)
    frame[10 * 200 + 70] = 0x00FFFFFFu;   // tile (1, 0): one run with (0, 0)
    frame[100 * 200 + 199] = 0x00FFFFFFu;  // tile (3, 1), 8 columns wide
    frame[149 * 200 + 130] = 0x00FFFFFFu;  // tile (2, 2), 22 rows high
    ASSERT_TRUE(present_child_frame(window, frame));
    ASSERT_TRUE(present_child_frame(window, frame));  // nothing changed
    report({x11::ChildExpose{}});
    using Parts = std::optional<std::vector<x11::PixelRect>>;
    // One entry per image sent: the first frame whole, three runs for the four changed pixels, an
    // empty list for the unchanged frame, and the whole frame again for the exposure.
    const std::vector<Parts> expected{
        std::nullopt,
        std::vector<x11::PixelRect>{{0, 0, 128, 64}, {192, 64, 8, 64}, {128, 128, 64, 22}},
        std::vector<x11::PixelRect>{},
        std::nullopt};
    EXPECT_EQ(record.image_parts, expected);
    const std::shared_ptr<ChildWindowShared> shared = window.shared();
    std::shared_ptr<const PresentedFrame> kept;
    {
        // latest_frame is read under its lock. The copied pointer then plays the part of a paint
        // in progress, since it keeps the frame in use beyond the lock.
        const std::lock_guard lock(shared->frame_lock);
        kept = shared->latest_frame;
    }
    EXPECT_EQ(kept->pixels, frame);
    // A frame still shared (a paint in progress) is not written: the next one is a copy of its own.
    frame[0] = 0;
    ASSERT_TRUE(present_child_frame(window, frame));
    EXPECT_EQ(kept->pixels[0], 0x00112233u);
    // With the old buffer still in use the new frame goes into a fresh one, and it is sent whole
    // although just one pixel differs.
    EXPECT_EQ(record.image_parts.back(), Parts{});
}

// The caller's tile marks: unmarked tiles are not compared, marked ones
// are sent only when they differ; marks of another grid are ignored.
TEST_F(ChildWindowTest, TilesMarkedUnchangedAreNotCompared) {
    using Parts = std::optional<std::vector<x11::PixelRect>>;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> marks;  // 4 x 3 tiles of 200 x 150
        Parts sent;
    };
    // Marks run row by row, index = row * 4 + column, so index 10 is tile (2, 2), and 1 asks for a
    // comparison. In the second and third cases a tile that did change is left at 0 and is not
    // sent: a wrong mark leaves old pixels on the screen. Six marks do not fit twelve tiles, so
    // every tile is compared.
    const std::vector<Case> cases{
        {"every tile marked", std::vector<std::uint8_t>(12, 1),
         std::vector<x11::PixelRect>{{0, 0, 64, 64}, {128, 128, 64, 22}}},
        {"only the top left tile marked",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         std::vector<x11::PixelRect>{{0, 0, 64, 64}}},
        {"the lower tile and an unchanged one marked",
         {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         std::vector<x11::PixelRect>{{128, 128, 64, 22}}},
        {"marks of another grid", std::vector<std::uint8_t>(6, 0),
         std::vector<x11::PixelRect>{{0, 0, 64, 64}, {128, 128, 64, 22}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeChildWindow window = open(200, 150);
        std::vector<std::uint32_t> frame(200 * 150, 0x00112233u);
        ASSERT_TRUE(present_child_frame(window, frame));
        frame[5 * 200 + 7] = 0x00FFFFFFu;      // tile (0, 0)
        frame[149 * 200 + 130] = 0x00FFFFFFu;  // tile (2, 2)
        ASSERT_TRUE(present_child_frame(window, frame, c.marks));
        // Looks at the last entry because the record gathers the images of all the cases; each new
        // window adds its first, whole frame before this one.
        EXPECT_EQ(record.image_parts.back(), c.sent);
        close_child_window(window);
    }
}

TEST_F(ChildWindowTest, ClosingInsideATickOrFromAnotherThreadKeepsTheModule) {
    {
        // Held in an optional so that the timer callback can destroy the window it belongs to
        // while its own tick is still on the stack.
        std::optional<NativeChildWindow> window = open();
        const auto shared = shared_of(*window);
        ASSERT_TRUE(start_child_timer(*window, 0, 16'000'000, [&] { window.reset(); }));
        loop.tick();
        EXPECT_FALSE(window.has_value());
        EXPECT_EQ(record.destroyed, 1);
        // The flag is raised when the window goes away inside its own callback or from a foreign
        // thread; the plain close in the last block leaves it down.
        EXPECT_TRUE(shared->window_class->keep_module.load());
        EXPECT_TRUE(loop.timers().empty());
        EXPECT_TRUE(loop.event_handlers().empty());
    }
    {
        NativeChildWindow window = open();
        // A weak pointer, so the test does not keep the state alive and can see when the last
        // owner lets go.
        const std::weak_ptr<ChildWindowShared> shared = shared_of(window);
        // A foreign thread does not destroy the window itself. It leaves a request, the state
        // lives on, and the teardown takes place on the owner's thread when the request is
        // reported.
        std::thread([moved = std::move(window)]() mutable { close_child_window(moved); }).join();
        ASSERT_EQ(record.close_requests.size(), 1u);
        EXPECT_TRUE(shared.lock()->window_class->keep_module.load());
        report({x11::ChildCloseRequest{}});  // the owner's connection receives the request
        EXPECT_TRUE(shared.expired());
        // One from the first block and one from this: the request led to exactly one destroy.
        EXPECT_EQ(record.destroyed, 2);
    }
    {
        NativeChildWindow window = open();
        const auto shared = shared_of(window);
        close_child_window(window);
        EXPECT_FALSE(shared->window_class->keep_module.load());
        // Only the test's own pointer is left, so closing released the window's and those of its
        // registrations, although the window variable is still in scope.
        EXPECT_EQ(shared.use_count(), 1);
    }
    EXPECT_EQ(loop.references(), 1);  // every window gave the run loop back
}

TEST_F(ChildWindowTest, BeginChildFrameHandsTheInputToTheKit) {
    NativeChildWindow window = open(800, 600);
    report({x11::ChildFocus{true}, x11::ChildMotion{100, 50, 0}});
    auto input = take_child_frame_input(window, 2.0f);
    ASSERT_TRUE(input);
    KitContext kit;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // The current ImGui context is global, so the kit's is put in place just for the font call and
    // the earlier one is restored.
    ImGui::SetCurrentContext(kit.imgui());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asked for its side effect: it builds the font atlas, which ImGui needs before a frame can
    // begin and which no render backend does here. The pixels are not used.
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGui::SetCurrentContext(previous);

    // Read before the input is moved into the kit, as it should not be relied on afterwards.
    const double time = input->time_seconds;
    begin_child_frame(kit, std::move(*input));
    // The kit's context is current from here until the frame ends, so GetIO reads its values: 800
    // / 2 = 400 points wide, and the pointer at 100 / 2 = 50.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 400.0f);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.y, 2.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 50.0f);
    EXPECT_EQ(kit.events().last_pointer_move(), (Point{50.0f, 25.0f}));
    EXPECT_TRUE(kit.native_window().embedded);
    EXPECT_EQ(kit.native_window().window, 0x400001u);
    EXPECT_EQ(kit.now(), time);
    // Closes the frame begun above, so the kit is not destroyed in the middle of one.
    kit.end_frame();
}

}  // namespace
}  // namespace kavri
