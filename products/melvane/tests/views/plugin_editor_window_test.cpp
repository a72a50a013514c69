// The plug-in editor window: its title split at the first " · ", the badge
// icon and the placeholder until the editor sends a frame.

#include "app/views/plugin_editor/plugin_editor_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>

#include "kavri/hosted/hosted_chrome.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/window_hooks.hpp"

namespace app {
namespace {

TEST(PluginEditorWindow, TheTitleSplitsAtTheFirstSeparator) {
    struct Case {
        const char* text;
        EditorWindowTitle expected;
    };
    // The separator is the dot with a space on both sides, so "A·B" stays whole as the first part.
    // With two separators the rest is kept as it is: "A · B · C" gives "A" and "B · C". A leading
    // separator gives an empty first part, and empty text gives two empty parts.
    const Case cases[] = {
        {"Sorvint \u00b7 Lead Vocal", {"Sorvint", "Lead Vocal"}},
        {"A \u00b7 B \u00b7 C", {"A", "B \u00b7 C"}},
        {"Sorvint", {"Sorvint", ""}},
        {"A\u00b7B", {"A\u00b7B", ""}},
        {" \u00b7 Lead", {"", "Lead"}},
        {"", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_editor_window_title(c.text), c.expected);
    }
}

// Whether the last pass drew the texture `texture`.
bool texture_drawn(kavri::KitContext& kit, kavri::TextureId texture) {
    // GetDrawData reads the current ImGui context, so the kit's own context must be selected
    // first.
    ImGui::SetCurrentContext(kit.imgui());
    const ImDrawData* data = ImGui::GetDrawData();
    // The draw data is null until a pass has been rendered; the loop condition then ends the
    // search at once and the result is false.
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (cmd.TextureId == texture) return true;
    }
    return false;
}

TEST(PluginEditorWindow, AnEditorWithoutFramesShowsThePlaceholderThenItsFrame) {
    kavri::testing::HeadlessContext headless{1280, 800};
    kavri::install_window_hooks(headless.kit(), std::make_shared<kavri::testing::RecordingWindowHooks>());
    kavri::testing::RecordingEditor editor;
    kavri::OpenHostedWindowState state;
    kavri::HostedWindowOptions flags;
    flags.bypass = kavri::kBypassBypassed;
    // The passes share one state, so the texture made in one pass is still there in the next.
    const auto frame = [&] {
        headless.frame([&] { open_plugin_editor_window(headless.kit(), state, "Sorvint \u00b7 Lead", flags, editor); });
    };
    frame();
    bool pill = false, chip = false;
    for (const auto& n : headless.kit().access_nodes()) {
        pill = pill || n.label == "Lead";
        chip = chip || n.label == "BYPASSED";
    }
    EXPECT_TRUE(pill);
    EXPECT_TRUE(chip);
    EXPECT_FALSE(state.hosted.texture) << "no frame yet";
    // The placeholder's badge: a 42-point square 14 points above the body's centre.
    const kavri::Rect body{state.last_rect.left, state.last_rect.top + kavri::kHostedTitleBarHeight,
                           state.last_rect.right, state.last_rect.bottom};
    // Half of 42 is 21, so the square searched below runs 21 points each way from this centre.
    const kavri::Point centre{(body.left + body.right) / 2, (body.top + body.bottom) / 2 - 14};
    EXPECT_FALSE(headless.drawn().vertices_in({centre.x - 21, centre.y - 21, centre.x + 21, centre.y + 21}).empty());

    editor.queue_frame(kavri::testing::solid_frame(64, 48));
    frame();
    ASSERT_TRUE(state.hosted.texture);
    // texture_drawn looks at the last pass only, so the texture gets a further pass to be drawn in
    // after the one that created it.
    frame();
    EXPECT_TRUE(texture_drawn(headless.kit(), *state.hosted.texture));
    // This looks for vertices, not covered pixels: an image has its vertices at its corners,
    // outside this square, while the badge had some inside it.
    EXPECT_TRUE(headless.drawn().vertices_in({centre.x - 21, centre.y - 21, centre.x + 21, centre.y + 21}).empty())
        << "the frame replaced the placeholder";
}

}  // namespace
}  // namespace app
