// The native editor window in a virtual X server: run under xvfb-run, checked
// with xwininfo, xprop and ImageMagick like a person would look at it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "../plugins/fixture_view.hpp"
#include "build_paths.hpp"
#include "editor/editor_fixture.hpp"
#include "test_support/command_output.hpp"
#include "tools/close_button.hpp"
#include "vst3host/editor/open_editor.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

using test_support::command_output;
using test_support::x11_window_size;

// The id of the top-level window whose class is the editor's, or empty.
std::string editor_window_id() {
    // The whole tree is read afresh on each call, so a caller can poll this to see the window come
    // or go.
    const std::string tree = command_output("xwininfo -root -tree");
    std::smatch found;
    // The dot does not match a newline, so the id and the class come from one line of the tree.
    // The closing parenthesis after the quoted name ties the match to the last string of the class
    // pair, not to a window title.
    if (!std::regex_search(tree, found, std::regex(R"((0x[0-9a-f]+) .*"QuelorVst3HostEditor"\))"))) return {};
    return found[1];
}

// The error text is streamed only when the expectation fails, so error() is not reached on a
// success. Both a failed open and a result holding another alternative give an empty handle, the
// latter without a failure here, so callers check window_open or the window id.
NativeEditorHandle open_native(const SharedHostedProcessor& processor) {
    auto opened = open_editor(processor, "Lead Vocal", 1.0f, nullptr);
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    if (!opened || !std::holds_alternative<NativeEditorHandle>(*opened)) return {};
    return std::move(std::get<NativeEditorHandle>(*opened));
}

// The id of the editor's top-level window once it shows, or empty.
std::string wait_for_editor_window() {
    std::string id;
    // The lambda assigns through the reference on every try, so a timeout leaves the last, empty
    // result to return.
    eventually([&] { return !(id = editor_window_id()).empty(); });
    return id;
}

TEST(NativeEditorWindow, ShowsThePluginAndClosesFromItsCloseButton) {
    CallLog log;
    const SharedHostedProcessor processor = make_shared_processor("EditorX11");
    ASSERT_TRUE(processor);
    NativeEditorHandle handle = open_native(processor);
    // An empty handle has no flag to load, hence the pointer test first.
    ASSERT_TRUE(handle.window_open && handle.window_open->load());
    // Linux keeps 15 characters of a thread name, which is why the name ends in "edito".
    EXPECT_EQ(threads_named("vst3-host-edito"), 1);

    const std::string id = wait_for_editor_window();
    ASSERT_FALSE(id.empty());
    const std::string properties = command_output("xprop -id " + id + " WM_CLASS _NET_WM_NAME");
    EXPECT_THAT(properties, ::testing::HasSubstr(R"(WM_CLASS(STRING) = "melvane", "QuelorVst3HostEditor")"));
    EXPECT_THAT(properties,
                ::testing::HasSubstr("_NET_WM_NAME(UTF8_STRING) = \"Fixture Gain \u00B7 Lead Vocal - Melvane\""));
    EXPECT_EQ(x11_window_size(id), "640x400");

    // The fixture paints its child window on its run-loop timer.
    const std::string screenshot = std::string(build_paths::kScreenshotDir) + "/native-editor-window.png";
    fs::create_directories(build_paths::kScreenshotDir);
    // Six hex digits and the terminator need seven bytes; the padding in the format keeps leading
    // zeros, so 0x00A0FF would give "00A0FF".
    char expected[8];
    std::snprintf(expected, sizeof expected, "%06X", fixture::kWindowColour);
    std::string pixel;
    // Each try takes a new screenshot, because the window can be on screen before its first paint.
    EXPECT_TRUE(eventually([&] {
        command_output("import -window root " + screenshot);
        pixel = command_output("convert " + screenshot + " -format '%[hex:p{320,200}]' info:");
        // Searching back from position 0 tests only for a prefix, so a trailing newline or further
        // digits do not matter.
        return pixel.rfind(expected, 0) == 0;
    })) << pixel;
    EXPECT_FALSE(lines_with(log, "view onTimer").empty());
    EXPECT_THAT(lines_with(log, "view onSize"), ::testing::Contains("view onSize 640 400"));

    // Base 16 accepts the "0x" that the id starts with.
    ASSERT_TRUE(press_close_button(std::stoul(id, nullptr, 16)));
    ASSERT_TRUE(eventually([&] { return !handle.window_open->load(); }));
    // The handle is still closed after the window has gone; the thread and window checks below
    // come after it.
    close_native_editor(handle);
    EXPECT_THAT(lines_with(log, "view "),
                ::testing::IsSupersetOf({"view attached X11EmbedWindowID", "view removed", "view setFrame null"}));
    EXPECT_TRUE(no_thread_named("vst3-host-edito"));
    EXPECT_TRUE(editor_window_id().empty());
}

TEST(NativeEditorWindow, InitialClientSizeFollowsGetSize) {
    struct Case {
        const char* reported;
        const char* client;
    };
    // Width and height are limited separately: 5000x100 is cut to 3840 in width and raised to 200
    // in height.
    const Case cases[] = {{"refuse", "960x600"}, {"100x100", "320x200"}, {"5000x100", "3840x200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        // Set before the processor is made and, being declared first, restored only after it is
        // destroyed.
        const ScopedEnvironment size("FIXTURE_VIEW_SIZE", c.reported);
        const SharedHostedProcessor processor = make_shared_processor("EditorX11");
        ASSERT_TRUE(processor);
        NativeEditorHandle handle = open_native(processor);
        const std::string id = wait_for_editor_window();
        ASSERT_FALSE(id.empty());
        // Read once without polling, so the window must already have this size when it first
        // shows.
        EXPECT_EQ(x11_window_size(id), c.client);
        // Closed within the iteration, so the next search by class cannot find this window.
        close_native_editor(handle);
        EXPECT_FALSE(handle.window_open->load());
    }
}

TEST(NativeEditorWindow, APluginResizeReachesTheClientAreaAndTheView) {
    CallLog log;
    // Declared before the processor so that it is in place for the processor's whole life.
    const ScopedEnvironment resize("FIXTURE_VIEW_RESIZE", "1");
    const SharedHostedProcessor processor = make_shared_processor("EditorX11");
    ASSERT_TRUE(processor);
    NativeEditorHandle handle = open_native(processor);
    const std::string id = wait_for_editor_window();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(eventually([&] { return x11_window_size(id) == "800x500"; })) << x11_window_size(id);
    // Once from the frame's answer, once from the loop seeing the new client size.
    EXPECT_TRUE(eventually([&] { return lines_with(log, "view onSize 800 500").size() == 2; }));
    close_native_editor(handle);
}

TEST(NativeEditorWindow, TheProcessorsShutdownClosesTheWindowFirst) {
    CallLog log;
    const SharedHostedProcessor processor = make_shared_processor("EditorX11");
    ASSERT_TRUE(processor);
    NativeEditorHandle handle = open_native(processor);
    ASSERT_TRUE(handle.window_open && handle.window_open->load());
    *processor->lock() = HostedProcessor{};
    // Checked without waiting: replacing the processor must have closed the window by the time the
    // assignment returns.
    EXPECT_FALSE(handle.window_open->load());
    EXPECT_TRUE(view_removed_before_terminate(log));
    close_native_editor(handle);
}

}  // namespace
}  // namespace vst3host
