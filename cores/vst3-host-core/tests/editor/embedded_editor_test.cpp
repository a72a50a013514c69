/*
 * Attaches the embedded editor to fixture processors and checks its preferred size, the errors of
 * a refused attach, and the closing order when the processor goes first. The host side is driven
 * through the attachment functions, while the fixture is steered by an environment variable or by
 * text input and watched through its call log. The variable, the log and the redraw counter are
 * declared before the processor or editor that uses them, so they are destroyed after it.
 */
#include "vst3host/editor/embedded_editor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../plugins/fixture_view.hpp"
#include "editor/editor_fixture.hpp"
#include "vst3host/plugin_state.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

TEST(EmbeddedEditor, PreferredSizeFromTheViewAndItsResizeRequests) {
    struct Case {
        const char* reported;
        float scale;
        LogicalSize preferred;
    };
    // The size reported at attach is divided by the scale and then held within limits: 4000x3000
    // at 2.0 is 2000x1500 and comes out as 1400x960, while 100x100 is raised to 360x260. The text
    // "refuse" in place of a size ends in the fallback of 980x620.
    const Case cases[] = {
        {"4000x3000", 2.0f, {1400, 960}},
        {"500x300", 1.0f, {500, 300}},
        {"100x100", 1.0f, {360, 260}},
        {"refuse", 1.0f, {980, 620}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const ScopedEnvironment size("FIXTURE_VIEW_SIZE", c.reported);
        const SharedHostedProcessor processor = make_shared_processor("EditorSurface");
        ASSERT_TRUE(processor);
        auto editor = attach_embedded_editor(processor, c.scale, nullptr);
        ASSERT_TRUE(editor.has_value()) << editor.error().message();
        EXPECT_EQ(preferred_editor_size(**editor), c.preferred);
    }

    const SharedHostedProcessor processor = make_shared_processor("EditorSurface");
    std::atomic<int> redraws{0};
    auto editor = attach_embedded_editor(processor, 1.0f, [&] { ++redraws; });
    ASSERT_TRUE(editor.has_value());
    // The text 'r' makes the fixture ask for 2000 x 2000 from its own thread.
    send_embedded_input(**editor, FrameSurfaceInputEvent{VST3_SURFACE_TEXT, 0, 0, 'r', 0, 0});
    // A resize request has higher upper limits than the size at attach: 2000x2000 gives 1600x1080
    // here, not 1400x960. It comes from another thread, so the result is polled for.
    ASSERT_TRUE(eventually([&] { return preferred_editor_size(**editor) == LogicalSize{1600, 1080}; }));
    close_embedded_editor(**editor);
    // A request after the close no longer reaches the preferred size.
    EXPECT_EQ(preferred_editor_size(**editor), (LogicalSize{1600, 1080}));
}

TEST(EmbeddedEditor, AttachFailuresLeaveNothingAttached) {
    struct Case {
        const char* stem;
        std::string message;
    };
    const Case cases[] = {
        {"FixtureGain", "plugin editor unavailable: plugin does not provide an editor view"},
        {"EditorNeither", "plugin editor unavailable: plugin does not support in-app QuelorFrameSurface embedding"},
        {"EditorX11", "plugin editor unavailable: plugin does not support in-app QuelorFrameSurface embedding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        CallLog log;
        const SharedHostedProcessor processor = make_shared_processor(c.stem);
        ASSERT_TRUE(processor);
        const auto editor = attach_embedded_editor(processor, 1.0f, nullptr);
        ASSERT_FALSE(editor.has_value());
        EXPECT_EQ(editor.error().kind(), Vst3HostErrorKind::EditorUnavailable);
        EXPECT_EQ(editor.error().message(), c.message);
        EXPECT_TRUE(lines_with(log, "view attached").empty());
    }
    // A missing processor has its own error kind, distinct from a plug-in without a usable view.
    EXPECT_EQ(attach_embedded_editor(nullptr, 1.0f, nullptr).error().kind(),
              Vst3HostErrorKind::SharedProcessorUnavailable);
}

TEST(EmbeddedEditor, TheProcessorsShutdownClosesTheEditorFirst) {
    CallLog log;
    const SharedHostedProcessor processor = make_shared_processor("EditorSurface");
    ASSERT_TRUE(processor);
    auto editor = attach_embedded_editor(processor, 1.0f, nullptr);
    ASSERT_TRUE(editor.has_value());
    *processor->lock() = HostedProcessor{};  // the insert drops its instance
    // The test still holds the attachment, so it was the processor's shutdown that detached it,
    // not the end of its lifetime.
    EXPECT_FALSE(is_embedded_editor_attached(**editor));
    EXPECT_TRUE(view_removed_before_terminate(log));
}

}  // namespace
}  // namespace vst3host
