/*
 * Checks which editor open_editor chooses for a fixture and what it returns when neither kind can
 * be opened. A view that supports the frame surface gives an embedded attachment; otherwise the
 * native editor is tried, and its error is the one the caller sees. Thread names read from /proc
 * show whether a native editor thread is still there. Scale clamping is tested on its own.
 */
#include "vst3host/editor/open_editor.hpp"

#include <gtest/gtest.h>

#include "editor/editor_fixture.hpp"

namespace vst3host {
namespace {

using namespace vst3host::testing;

// The OS name of the native editor's thread (15 bytes).
constexpr const char* kEditorThreadName = "vst3-host-edito";

TEST(OpenEditor, AFrameSurfaceViewIsEmbeddedWithoutAWindowThread) {
    const SharedHostedProcessor processor = make_shared_processor("EditorSurface");
    ASSERT_TRUE(processor);
    auto opened = open_editor(processor, "Lead Vocal", 1.0f, nullptr);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // Must be an ASSERT, since std::get on the next line throws if the variant holds the other
    // alternative.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<EmbeddedEditorAttachment>>(*opened));
    EXPECT_TRUE(is_embedded_editor_attached(*std::get<std::shared_ptr<EmbeddedEditorAttachment>>(*opened)));
    EXPECT_TRUE(no_thread_named(kEditorThreadName));
}

TEST(OpenEditor, WithoutAnEmbeddableViewTheNativeAttemptsErrorIsReturned) {
    struct Case {
        const char* stem;
        std::string message;
    };
    // The texts tell the two attempts apart: for the same fixtures a direct embedded attach speaks
    // of "an editor view" and of QuelorFrameSurface embedding.
    const Case cases[] = {
        {"FixtureGain", "plugin editor unavailable: plugin does not provide a native editor view"},
        {"EditorNeither", "plugin editor unavailable: plugin view does not support X11EmbedWindowID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const SharedHostedProcessor processor = make_shared_processor(c.stem);
        ASSERT_TRUE(processor);
        const auto opened = open_editor(processor, "Lead Vocal", 1.0f, nullptr);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind(), Vst3HostErrorKind::EditorUnavailable);
        EXPECT_EQ(opened.error().message(), c.message);
        EXPECT_TRUE(no_thread_named(kEditorThreadName));  // joined before the answer
    }
}

TEST(OpenEditor, ContentScalesAreClamped) {
    struct Case {
        float scale;
        float lower;
        float upper;
        float clamped;
    };
    // NaN compares false with everything, so it needs a defined result, the lower bound. The last
    // row has other bounds, showing that they come from the arguments: 4.5 becomes 4.0, not 3.0.
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0.75f, 3.0f, 0.75f},
                          {0.1f, 0.75f, 3.0f, 0.75f},
                          {9.0f, 0.75f, 3.0f, 3.0f},
                          {1.5f, 0.75f, 3.0f, 1.5f},
                          {4.5f, 0.5f, 4.0f, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(clamp_scale(c.scale, c.lower, c.upper), c.clamped);
    }
}

}  // namespace
}  // namespace vst3host
