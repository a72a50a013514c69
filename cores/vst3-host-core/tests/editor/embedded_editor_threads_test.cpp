// The plug-in's editor thread on the frame surface against the host's UI
// thread; run under ThreadSanitizer too.
#include "vst3host/editor/embedded_editor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "../plugins/fixture_view.hpp"
#include "editor/editor_fixture.hpp"
#include "vst3host/plugin_state.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;
using ::testing::ElementsAre;

// The input the surface fixture echoed into its controller state, after the
// four bytes of its own.
std::vector<std::uint8_t> echoed(const SharedHostedProcessor& processor) {
    auto guard = processor->lock();
    auto state = read_controller_state(guard->plugin->controller(), true);
    if (!state || !*state || (*state)->size() < 4) return {};
    return std::vector<std::uint8_t>((*state)->begin() + 4, (*state)->end());
}

std::size_t timer_ticks(const CallLog& log) { return lines_with(log, "view onTimer").size(); }

// The plug-in's editor thread against the host's UI thread: frames, input,
// the run-loop timer and the close.
TEST(EmbeddedEditorThreads, SurfaceFixtureEndToEnd) {
    CallLog log;
    const SharedHostedProcessor processor = make_shared_processor("EditorSurface");
    ASSERT_TRUE(processor);
    std::atomic<int> redraws{0};
    auto attached = attach_embedded_editor(processor, 1.0f, [&] { ++redraws; });
    ASSERT_TRUE(attached.has_value()) << attached.error().message();
    EmbeddedEditorAttachment& editor = **attached;
    EXPECT_TRUE(is_embedded_editor_attached(editor));

    // The timer runs only inside take_embedded_frame: none while nobody takes.
    ASSERT_TRUE(eventually([&] { return redraws.load() > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(timer_ticks(log), 0u);

    std::uint64_t serial = 0;
    std::optional<SurfaceFrame> frame;
    ASSERT_TRUE(eventually([&] { return (frame = take_embedded_frame(editor, serial)).has_value(); }));
    EXPECT_EQ(frame->width, 64u);
    EXPECT_EQ(frame->height, 48u);
    for (std::size_t i = 0; i < frame->pixels.size(); i += 4) {
        ASSERT_EQ(std::memcmp(&frame->pixels[i], fixture::kSurfaceColour, 4), 0) << "pixel " << i / 4;
    }
    ASSERT_TRUE(eventually([&] {
        take_embedded_frame(editor, serial);
        return timer_ticks(log) >= 2;
    }));
    const std::string on_this_thread = "view onTimer thread " + std::to_string(pthread_self());
    EXPECT_EQ(lines_with(log, "view onTimer").size(), lines_with(log, on_this_thread).size());

    send_embedded_input(editor, FrameSurfaceInputEvent{VST3_SURFACE_BUTTON_PRESSED, 1, VST3_SURFACE_SHIFT, 0, 3, 4});
    send_embedded_input(editor, FrameSurfaceInputEvent{VST3_SURFACE_KEY_PRESSED, 0, 0, 5, 0, 0});
    send_embedded_raise(editor);
    const std::vector<std::uint8_t> expected{2, 1, 1, 0, 6, 0, 0, 5, 11, 0, 0, 0};
    ASSERT_TRUE(eventually([&] { return echoed(processor) == expected; })) << echoed(processor).size();
    EXPECT_EQ(embedded_cursor_state(editor), 5u);
    // The echo was answered with a new frame.
    ASSERT_TRUE(eventually([&] { return take_embedded_frame(editor, serial).has_value(); }));

    focus_embedded_editor(editor, true);
    resize_embedded_editor(editor, 500, 300, 2.0f);
    EXPECT_THAT(lines_with(log, "view onFocus"), ElementsAre("view onFocus 1"));
    EXPECT_THAT(lines_with(log, "view onSize"), ElementsAre("view onSize 1000 600"));

    const auto start = std::chrono::steady_clock::now();
    close_embedded_editor(editor);
    // The plug-in's thread sees the close at once (generous bound for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(is_embedded_editor_attached(editor));
    EXPECT_THAT(lines_with(log, "view "),
                ::testing::IsSupersetOf({"view editor thread ended", "view removed", "view setFrame null"}));

    // Nothing reaches the plug-in any more.
    const std::size_t lines_at_close = log_lines(log).size();
    const std::size_t ticks_at_close = timer_ticks(log);
    send_embedded_input(editor, FrameSurfaceInputEvent{VST3_SURFACE_KEY_PRESSED, 0, 0, 7, 0, 0});
    resize_embedded_editor(editor, 800, 600, 1.0f);
    focus_embedded_editor(editor, false);
    close_embedded_editor(editor);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(take_embedded_frame(editor, serial).has_value());
    EXPECT_EQ(timer_ticks(log), ticks_at_close);
    EXPECT_EQ(log_lines(log).size(), lines_at_close);
    EXPECT_EQ(echoed(processor), expected);
}

}  // namespace
}  // namespace vst3host
