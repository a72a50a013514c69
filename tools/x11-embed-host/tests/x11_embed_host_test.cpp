// The kit's child window inside a real X11 host window (run under xvfb-run):
// embedding, synthetic input through XTest, frames read back from the
// screen, resizing, the host destroying its window, closing and the module
// pin, and the x11-embed-host program's knobs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "build_paths.hpp"
#include "embed_host.hpp"
#include "kavri/shell/child_window.hpp"
#include "platform/x11_child_window.hpp"
#include "test_support/command_output.hpp"

// Last: Xlib's macros (None, True) would take names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace {

using kavri::NativeChildWindow;
using std::chrono::milliseconds;

using test_support::command_output;

std::string screenshot_path(const std::string& name) {
    // An existing directory is no error here, so every caller can ask for a path without preparing
    // the directory first.
    std::filesystem::create_directories(build_paths::kScreenshotDir);
    return std::string(build_paths::kScreenshotDir) + "/" + name;
}

// A connection of the test's own, as another client looking at the windows.
struct Observer {
    Display* display = XOpenDisplay(nullptr);
    ~Observer() {
        if (display != nullptr) XCloseDisplay(display);
    }

    std::optional<Window> parent_of(std::uint64_t window) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree always hands back the child list along with the parent, and the caller has to
        // free it; a window without children gives a null list.
        if (XQueryTree(display, static_cast<Window>(window), &root, &parent, &children, &count) == 0) return {};
        if (children != nullptr) XFree(children);
        return parent;
    }
    unsigned int child_count(std::uint64_t window) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A failed query counts as 0, the same as a window with no children, so a test that waits
        // for 0 should first have seen the child counted.
        if (XQueryTree(display, static_cast<Window>(window), &root, &parent, &children, &count) == 0) return 0;
        if (children != nullptr) XFree(children);
        return count;
    }
    // Returns the instance half of WM_CLASS. A class other than QuelorChild adds a suffix to the
    // name, so one comparison of the returned text checks both halves. Xlib allocates the two
    // strings separately, hence the two frees.
    std::string instance_name(std::uint64_t window) const {
        XClassHint hint{};
        if (XGetClassHint(display, static_cast<Window>(window), &hint) == 0) return {};
        std::string name = hint.res_name != nullptr ? hint.res_name : "";
        if (hint.res_class != nullptr && std::string(hint.res_class) != "QuelorChild") name += " (wrong class)";
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }
    // The colour at (x, y) of `window` as 0xRRGGBB.
    std::uint32_t pixel(std::uint64_t window, int x, int y) const {
        XImage* image = XGetImage(display, static_cast<Window>(window), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFFu;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Keeps the three colour bytes only, since a ZPixmap pixel can carry a further byte above
        // them.
        return static_cast<std::uint32_t>(value & 0xFFFFFFu);
    }
    // Xlib buffers requests, so synthetic input may still sit in this process until a flush. XSync
    // sends it and waits until the server has processed it.
    void sync() const { XSync(display, False); }
};

// Compares channel by channel, so a difference in one cannot be hidden by another. Against
// 0x336699, 0x35649B passes with each channel off by 2, while 0x366699 fails because red is off by
// 3.
bool near(std::uint32_t actual, std::uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 2) return false;  // the image checks' tolerance
    }
    return true;
}

// Holds one host and a separate observing connection. No thread runs the host's loop in the
// background: window events, child timers and descriptors advance only while a test calls run or
// run_until.
struct HostFixture : ::testing::Test {
    std::unique_ptr<embed_host::EmbedHost> host;
    Observer observer;

    void open_host(std::uint32_t width, std::uint32_t height) {
        auto opened = embed_host::EmbedHost::open("x11-embed-host-tests", {width, height});
        ASSERT_TRUE(opened) << opened.error();
        host = std::move(*opened);
        host->show();
        run(3);
    }
    void run(int passes) {
        for (int i = 0; i < passes; ++i) host->run_once(milliseconds(5));
    }
    // Runs the host's loop until `done` holds (at most about five seconds).
    bool run_until(const std::function<bool()>& done) {
        // 1000 passes of at most 5 ms give the five seconds; passes that end early make it
        // shorter. The condition is checked before each pass and once more after the last, so it
        // may be called many times and callers can collect results inside it.
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            host->run_once(milliseconds(5));
        }
        return done();
    }
    NativeChildWindow open_child(std::uint32_t width, std::uint32_t height) {
        // The child gets the host's run loop, so its timer and its connection are served by the
        // same passes that pump the host window.
        auto window = kavri::open_child_window(host->window_id(), width, height, host->run_loop());
        EXPECT_TRUE(window) << window.error().message();
        return std::move(*window);
    }
};

// The check yields the window's id on success; any error, such as a window that is gone, becomes
// 0, which is never a valid X window id.
std::uint64_t id_of(const NativeChildWindow& window) { return kavri::check_window_thread(window).value_or(0); }

// The events as short texts; pointer moves only where `moves` asks.
std::vector<std::string> names(const std::vector<kavri::InputEvent>& events, bool moves) {
    std::vector<std::string> out;
    // Coordinates and wheel steps are cut to whole numbers, so 50.7 reads as 50. The button number
    // is not part of the text, and an event kind without a branch here leaves nothing.
    for (const kavri::InputEvent& e : events) {
        if (const auto* m = std::get_if<kavri::PointerMoved>(&e)) {
            if (moves) out.push_back("move " + std::to_string(int(m->x)) + "," + std::to_string(int(m->y)));
        } else if (std::holds_alternative<kavri::PointerLeft>(e)) {
            out.push_back("gone");
        } else if (const auto* b = std::get_if<kavri::ButtonEvent>(&e)) {
            out.push_back(std::string(b->pressed ? "press " : "release ") + std::to_string(int(b->x)) + "," +
                          std::to_string(int(b->y)));
        } else if (const auto* w = std::get_if<kavri::WheelEvent>(&e)) {
            out.push_back("wheel " + std::to_string(int(w->dx)) + "," + std::to_string(int(w->dy)));
        } else if (const auto* k = std::get_if<kavri::KeyEvent>(&e)) {
            out.push_back(std::string(k->pressed ? "down " : "up ") + std::to_string(int(k->key)));
        } else if (const auto* t = std::get_if<kavri::TextEvent>(&e)) {
            out.push_back("text " + t->text);
        } else if (const auto* f = std::get_if<kavri::FocusEvent>(&e)) {
            out.push_back(f->gained ? "focused" : "unfocused");
        }
    }
    return out;
}

TEST_F(HostFixture, AChildOpensInsideTheHostWindowWithItsOwnClassName) {
    open_host(640, 480);
    NativeChildWindow first = open_child(200, 100);
    NativeChildWindow second = open_child(200, 100);
    run(3);
    ASSERT_NE(id_of(first), 0u);
    EXPECT_EQ(observer.parent_of(id_of(first)), static_cast<Window>(host->window_id()));
    EXPECT_EQ(observer.parent_of(id_of(second)), static_cast<Window>(host->window_id()));
    // The first two windows of this process (each test runs in a process of its own).
    const std::string a = observer.instance_name(id_of(first));
    const std::string b = observer.instance_name(id_of(second));
    EXPECT_THAT(a, ::testing::MatchesRegex("QuelorChild\\.[0-9a-f]+\\.1"));
    EXPECT_THAT(b, ::testing::MatchesRegex("QuelorChild\\.[0-9a-f]+\\.2"));
    // Cutting at the last dot removes the window counter: QuelorChild.1f.1 and QuelorChild.1f.2
    // both become QuelorChild.1f. The hex part must therefore be the same for both windows, and
    // only the counter differs.
    EXPECT_EQ(a.substr(0, a.rfind('.')), b.substr(0, b.rfind('.')));
}

// Sends pointer, button, key and wheel input through the X server, as a device would, and reads it
// back from the child's frame input. The steps build on each other: the pointer stays at 50,40
// until the last one, and the click comes before the keys because it brings the focus.
TEST_F(HostFixture, SyntheticInputArrivesAsTheKitsEvents) {
    open_host(400, 300);
    NativeChildWindow window = open_child(400, 300);
    run(3);
    Display* d = observer.display;
    std::vector<std::string> seen;
    // Runs the loop until the events of the frames taken hold `expected`.
    const auto expect_events = [&](bool moves, const std::vector<std::string>& expected) {
        // Each step starts from an empty list and stops once enough texts have arrived. A surplus
        // event in the same frame fails the comparison below; one in a later frame lands in the
        // next step's list.
        seen.clear();
        const bool arrived = run_until([&] {
            auto input = kavri::take_child_frame_input(window, 1.0f);
            if (input) {
                // Entering the window and moving in it both place the pointer.
                for (const std::string& name : names(input->events, moves)) {
                    // Only a move equal to the text just before it is dropped. Two moves to 50,40
                    // in a row become one, while a repeated press or wheel step is kept and would
                    // show up as a mismatch.
                    if (seen.empty() || name != seen.back() || !name.starts_with("move")) seen.push_back(name);
                }
            }
            return seen.size() >= expected.size();
        });
        EXPECT_TRUE(arrived);
        EXPECT_EQ(seen, expected);
    };

    // XTest takes root coordinates and the expected text is in child coordinates, so the two agree
    // only while the host window's client area sits at the root's origin.
    XTestFakeMotionEvent(d, -1, 50, 40, CurrentTime);
    observer.sync();
    expect_events(true, {"move 50,40"});

    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    observer.sync();
    // The press takes the keyboard focus for the child.
    expect_events(false, {"press 50,40", "release 50,40", "focused"});

    // XTest wants a keycode, which depends on the server's keyboard map, so it is looked up from
    // the keysym.
    const KeyCode a = XKeysymToKeycode(d, XK_a);
    XTestFakeKeyEvent(d, a, True, CurrentTime);
    XTestFakeKeyEvent(d, a, False, CurrentTime);
    observer.sync();
    const std::string key_a = std::to_string(int(kavri::Key::A));
    expect_events(false, {"down " + key_a, "text a", "up " + key_a});

    // X11 reports wheel steps as clicks of button 4 (up) and button 5 (down). Each press and
    // release pair must give a single wheel event, with a move before it; the wheel text between
    // the two moves keeps them from being merged.
    XTestFakeButtonEvent(d, 4, True, CurrentTime);
    XTestFakeButtonEvent(d, 4, False, CurrentTime);
    XTestFakeButtonEvent(d, 5, True, CurrentTime);
    XTestFakeButtonEvent(d, 5, False, CurrentTime);
    observer.sync();
    expect_events(true, {"move 50,40", "wheel 0,1", "move 50,40", "wheel 0,-1"});

    XTestFakeMotionEvent(d, -1, 600, 500, CurrentTime);  // out of the window
    observer.sync();
    expect_events(false, {"gone"});
}

// Quadrants of pure red, green, blue and yellow, as the renderer leaves them
// with red and blue swapped (B, G, R, X in memory).
std::vector<std::uint32_t> quadrant_frame(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // At 400 x 300 the right half starts at x = 200 and the bottom half at y = 150, so
            // (300, 75) is green and (100, 225) is blue.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            pixels[std::size_t{y} * width + x] = !bottom ? (right ? 0x00FF00u : 0xFF0000u)
                                                         : (right ? 0xFFFF00u : 0x0000FFu);
        }
    }
    return pixels;
}

// Runs the same checks with shared memory and with plain XPutImage: first a whole frame, then a
// partial update. It opens the platform's child window directly, since that is where the path can
// be chosen. This child is given no run loop, so the test drains its events itself.
TEST_F(HostFixture, APresentedFrameAppearsOnScreenThroughEitherPath) {
    struct Case {
        const char* name;
        bool shared_memory;
        const char* screenshot;
    };
    for (const Case c : {Case{"MIT-SHM", true, "x11-embed-host-frame.png"},
                         Case{"XPutImage", false, "x11-embed-host-frame-plain.png"}}) {
        SCOPED_TRACE(c.name);
        open_host(400, 300);
        auto opened = platform::x11::ChildWindow::open(
            {.parent = host->window_id(), .width = 400, .height = 300, .instance_name = "QuelorChild.test",
             .shared_memory = c.shared_memory});
        ASSERT_TRUE(opened) << opened.error().message();
        std::optional<platform::x11::ChildWindow> child(std::move(*opened));
        const std::vector<std::uint32_t> frame = quadrant_frame(400, 300);
        struct Probe {
            int x, y;
            std::uint32_t rgb;
        };
        const Probe probes[] = {{100, 75, 0xFF0000}, {300, 75, 0x00FF00}, {100, 225, 0x0000FF}, {300, 225, 0xFFFF00}};
        const bool shown = run_until([&] {
            while (child->next_event()) {
            }
            // The frame is sent again on every try, because the server does not keep what is drawn
            // into a window that is not yet viewable.
            EXPECT_TRUE(child->put_image(frame, 400, 300));
            observer.sync();
            return std::all_of(std::begin(probes), std::end(probes),
                               [&](const Probe& p) { return near(observer.pixel(child->id(), p.x, p.y), p.rgb); });
        });
        // Makes sure the path asked for was the one used; otherwise a fallback to XPutImage would
        // pass the pixel checks unnoticed.
        EXPECT_EQ(child->uses_shared_memory(), c.shared_memory);
        for (const Probe& p : probes) {
            EXPECT_TRUE(near(observer.pixel(child->id(), p.x, p.y), p.rgb))
                << std::hex << observer.pixel(child->id(), p.x, p.y) << " at " << std::dec << p.x << "," << p.y;
        }
        EXPECT_TRUE(shown);
        command_output("import -window root " + screenshot_path(c.screenshot));
        EXPECT_TRUE(std::filesystem::exists(screenshot_path(c.screenshot)));

        // A changed band alone: rows 140 to 159 turn white, the rest stays as shown.
        std::vector<std::uint32_t> band = frame;
        // Rows 140 to 159 are the indices from 56,000 up to, but not including, 64,000: 20 rows of
        // 400 pixels.
        std::fill(band.begin() + 140 * 400, band.begin() + 160 * 400, 0xFFFFFFu);
        std::fill(band.begin(), band.begin() + 400, 0x000000u);  // outside the band: not sent
        const platform::x11::PixelRect part{0, 140, 400, 20};
        EXPECT_TRUE(child->put_image(band, 400, 300, std::span(&part, 1)));
        observer.sync();
        EXPECT_TRUE(near(observer.pixel(child->id(), 100, 150), 0xFFFFFF));
        EXPECT_TRUE(near(observer.pixel(child->id(), 300, 159), 0xFFFFFF));
        // Rows 139 and 160 border the band on either side, so an offset or height wrong by one row
        // shows here. Row 0 was blackened in the buffer but not listed in the rectangle, so it
        // must still be red on screen.
        EXPECT_TRUE(near(observer.pixel(child->id(), 100, 139), 0xFF0000));
        EXPECT_TRUE(near(observer.pixel(child->id(), 100, 0), 0xFF0000));
        EXPECT_TRUE(near(observer.pixel(child->id(), 300, 160), 0xFFFF00));
        // The child goes before its parent, since destroying the host window would also destroy
        // the child on the server while this object still held it.
        child.reset();
        host.reset();
    }
}

TEST_F(HostFixture, AfterAResizeTheOldFrameIsRefusedAndTheNewStripIsBlack) {
    open_host(900, 700);
    // The child is smaller than the host, so the column gained by growing to 801 stays inside the
    // parent and can be read back.
    NativeChildWindow window = open_child(800, 600);
    // The timer's ticks also take what Xlib already read of the window's events.
    ASSERT_TRUE(kavri::start_child_timer(window, 0, 16'000'000, [] {}));
    // Before its first frame the child paints black over the host's white.
    EXPECT_TRUE(run_until([&] { return observer.pixel(id_of(window), 10, 10) == 0; }));
    const std::vector<std::uint32_t> old_frame(800 * 600, 0x336699u);
    ASSERT_TRUE(kavri::present_child_frame(window, old_frame));
    ASSERT_TRUE(kavri::resize_child_window(window, 801, 600));
    // The error carries both pixel counts: 801 x 600 = 480,600 needed and 800 x 600 = 480,000
    // given.
    EXPECT_EQ(kavri::present_child_frame(window, old_frame).error(),
              (kavri::ChildWindowError{kavri::ChildWindowError::Kind::FrameSizeMismatch, 480'600, 480'000, {}}));
    // The expose of the new strip repaints the stored frame at its size, the rest black.
    EXPECT_TRUE(run_until([&] {
        // The old frame covers columns 0 to 799, so x = 800 is the one new column and must be
        // black, while x = 400 must still show the stored frame.
        return observer.pixel(id_of(window), 800, 300) == 0 && near(observer.pixel(id_of(window), 400, 300), 0x336699);
    })) << std::hex << observer.pixel(id_of(window), 800, 300);
    const std::vector<std::uint32_t> new_frame(801 * 600, 0xCC8844u);
    ASSERT_TRUE(kavri::present_child_frame(window, new_frame));
    observer.sync();
    EXPECT_TRUE(near(observer.pixel(id_of(window), 800, 300), 0xCC8844));
    EXPECT_TRUE(near(observer.pixel(id_of(window), 10, 10), 0xCC8844));
}

TEST_F(HostFixture, TheHostDestroyingItsWindowLeavesTheChildGone) {
    open_host(400, 300);
    NativeChildWindow window = open_child(400, 300);
    run(3);
    ASSERT_TRUE(kavri::check_window_thread(window));
    host->destroy_window();
    // The X server destroys subwindows along with their parent, but the child learns of it only
    // from an event on its own connection, so the loop has to run before the check can fail.
    EXPECT_TRUE(run_until([&] { return !kavri::check_window_thread(window); }));
    EXPECT_EQ(kavri::resize_child_window(window, 200, 100).error().kind, kavri::ChildWindowError::Kind::WindowGone);
    // The size is the last one known, as neither the loss of the window nor the refused resize
    // changes it.
    EXPECT_EQ(kavri::child_window_size(window), (kavri::ChildSize{400, 300}));
}

// A host hiding its window leaves the child unviewable: the child's timer
// is held until the window shows again, then ticks as before.
TEST_F(HostFixture, AHiddenHostWindowHoldsTheChildsTimerUntilItShowsAgain) {
    open_host(400, 300);
    NativeChildWindow window = open_child(400, 300);
    int ticks = 0;
    ASSERT_TRUE(kavri::start_child_timer(window, 0, 16'000'000, [&] { ++ticks; }));
    // Proves that the timer runs before the window is hidden; without this, a timer that never
    // ticked would pass the check for a held one.
    ASSERT_TRUE(run_until([&] { return ticks > 3; }));
    host->hide();
    run(5);  // the unmap reaches the child's connection
    // Read only after the passes above, because ticks may still come until the child has seen the
    // unmap.
    const int hidden_at = ticks;
    // Up to 400 ms of passes, room for about 25 periods of 16 ms, so a timer that was still
    // running would move the count.
    for (int i = 0; i < 40; ++i) host->run_once(milliseconds(10));
    EXPECT_EQ(ticks, hidden_at);
    host->show();
    EXPECT_TRUE(run_until([&] { return ticks > hidden_at + 3; }));
    EXPECT_TRUE(kavri::check_window_thread(window));
}

// Closes the child in each of the three ways probe_close offers, then drops the test's handle to
// the module and looks whether the module is still mapped. Only a close on the owner thread
// outside a tick is expected to let it unload.
TEST_F(HostFixture, ClosingInsideATickOrFromAnotherThreadKeepsTheModuleLoaded) {
    struct Case {
        const char* name;
        int how;  // as probe_close takes it
        bool stays_loaded;
    };
    for (const Case c : {Case{"on the owner thread", 0, false}, Case{"inside a timer tick", 1, true},
                         Case{"from another thread", 2, true}}) {
        SCOPED_TRACE(c.name);
        open_host(300, 200);
        void* module = dlopen(build_paths::kProbeModule, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto probe_open = reinterpret_cast<int (*)(std::uint64_t, Vst3IRunLoop*)>(dlsym(module, "probe_open"));
        auto probe_close = reinterpret_cast<void (*)(int)>(dlsym(module, "probe_close"));
        ASSERT_TRUE(probe_open && probe_close);
        ASSERT_EQ(probe_open(host->window_id(), host->run_loop()), 0);
        // Waits until the child is visible to the observer, so that the later wait for a count of
        // 0 really sees it disappear.
        ASSERT_TRUE(run_until([&] { return observer.child_count(host->window_id()) == 1; }));
        probe_close(c.how);
        // With `how` 1 the call only sets a flag and the window closes in a later timer tick, so
        // the loop must keep running here.
        EXPECT_TRUE(run_until([&] { return observer.child_count(host->window_id()) == 0; }));
        run(10);  // the host's loop goes on: timers and descriptors of the window are gone
        dlclose(module);
        // RTLD_NOLOAD loads nothing: it returns a handle only if the module is still in the
        // process. Such a handle adds a reference, which is released below.
        void* again = dlopen(build_paths::kProbeModule, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(again != nullptr, c.stays_loaded);
        if (again != nullptr) dlclose(again);
        host.reset();
    }
}

TEST(X11EmbedHostProgram, ShowsTheKnobsInTheDarkAccent) {
    const std::string png = screenshot_path("x11-embed-host-knobs.png");
    // A picture left by an earlier run must not be the one measured below.
    std::filesystem::remove(png);
    // With exec the program replaces the shell, so pclose reports the program's own exit status.
    // Standard error joins the pipe, so a failure message turns up in the line compared below.
    std::FILE* program = ::popen((std::string("exec ") + build_paths::kHostProgram +
                                  " --section knobs --appearance dark --seconds 4 2>&1")
                                     .c_str(),
                                 "r");
    ASSERT_NE(program, nullptr);
    char line[256] = {};
    // Blocks until the first line, which the program prints only after a successful present, so
    // the screenshot is taken with a frame already presented and within the four seconds.
    const bool read = std::fgets(line, sizeof line, program) != nullptr;
    EXPECT_TRUE(read);
    EXPECT_STREQ(line, "x11-embed-host: ready\n");
    command_output("import -window root " + png);
    // Waits for the program to end by itself after its --seconds; 0 means that it ran its loop to
    // the end.
    EXPECT_EQ(::pclose(program), 0);
    // The knob row lies at (24, 94), 1000 x 150 points, as in the gallery's own
    // check; its value arcs are the dark accent #4F5DF0 (within 3 %).
    const std::string count = command_output(
        "convert " + png +
        " -crop 1000x150+24+94 +repage -alpha off -fuzz 3% -fill '#FF00FF' -opaque '#4F5DF0' -fill black "
        "+opaque '#FF00FF' -format '%[fx:round(mean.r*w*h)]' info:");
    // The convert call turns accent pixels magenta and all others black, so red is 1 or 0 and its
    // mean times the area is the number of accent pixels. In the 150,000 pixel crop, 20 matches
    // give a mean of about 0.000133 and print 20.
    ASSERT_FALSE(count.empty());
    EXPECT_GE(std::stoi(count), 20) << png;
}

}  // namespace
