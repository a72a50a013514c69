/*
 * Drives the painted window controls frame by frame in a headless kit and checks which request a
 * click leaves in the recording hooks. The fixture's frame function paints the strip and notes its
 * origin, its return value and whether a tooltip window is showing; click positions and expected
 * rectangles are computed from that origin. Minimise, maximise and restore arrive as requests at
 * the hooks, while close is reported through the return value alone. The plain tests after the
 * fixture cover the window shadow, the command texts and the colours read back from an installed
 * theme.
 */
#include "kavri/hosted/window_chrome.hpp"
#include "kavri/hosted/window_style_colours.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/kit_style.hpp"
#include "kavri/theme.hpp"
#include "kavri/window_hooks.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::PointerButton;
using kavri::PointerMoved;
using Request = kavri::testing::RecordingWindowHooks::Request;

class WindowChrome : public testing::Test {
protected:
    // The members are declared further down but are initialised before this body runs, so both the
    // kit and the hooks exist here.
    WindowChrome() { kavri::install_window_hooks(headless.kit(), hooks); }

    void frame(const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            left = at.x;
            top = at.y;
            closed = kavri::paint_window_chrome(headless.kit(), kavri::dark_palette_base(), maximized, true);
            tooltip = false;
        });
        // ImGui keeps windows of earlier frames in this list, so the tooltip flag alone could
        // match one that is no longer shown; Active is set for windows submitted in this frame.
        for (ImGuiWindow* w : headless.kit().imgui()->Windows) {
            tooltip = tooltip || ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active);
        }
    }
    // Clicks control i; true when a pass of the click returned close.
    bool click(int i) {
        // Controls sit 21 points apart and 6.5 is the centre of the first, so control 2 is clicked
        // at left + 48.5.
        const float x = left + 21.0f * static_cast<float>(i) + 6.5f;
        const float y = top + 13.0f;
        bool any = false;
        // Each event gets its own frame, so the pointer has arrived before the press and the press
        // is seen before the release. Each frame overwrites closed, hence the separate any.
        for (const InputEvent& e : std::vector<InputEvent>{
                 PointerMoved{x, y}, ButtonEvent{PointerButton::Primary, true, x, y, kavri::Modifiers::None, 1},
                 ButtonEvent{PointerButton::Primary, false, x, y, kavri::Modifiers::None, 1}}) {
            frame({e});
            any = any || closed;
        }
        return any;
    }
    std::vector<kavri::AccessNode> buttons() {
        std::vector<kavri::AccessNode> out;
        for (const auto& node : headless.kit().access_nodes()) {
            if (node.role == kavri::AccessRole::Button) out.push_back(node);
        }
        return out;
    }

    kavri::testing::HeadlessContext headless{400, 300};
    std::shared_ptr<kavri::testing::RecordingWindowHooks> hooks =
        std::make_shared<kavri::testing::RecordingWindowHooks>();
    bool maximized = false;
    bool closed = false;
    bool tooltip = false;
    float left = 0.0f;
    float top = 0.0f;
};

TEST_F(WindowChrome, EachControlAsksForItsCommand) {
    struct Case {
        const char* name;
        bool maximized;
        int control;
        std::vector<Request> requests;
        bool closes;
        const char* middle_label;
    };
    const Case cases[] = {
        {"minimise", false, 0, {Request::Minimize}, false, "Maximize"},
        {"maximise", false, 1, {Request::Maximize}, false, "Maximize"},
        {"restore", true, 1, {Request::Restore}, false, "Restore"},
        {"close", true, 2, {}, true, "Restore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one kit, so the requests are cleared and an empty frame paints the new
        // state before the click. A recorded request does not change maximized, so the middle
        // label afterwards still shows the state the case set.
        hooks->requests.clear();
        maximized = c.maximized;
        frame({});
        EXPECT_EQ(click(c.control), c.closes);
        EXPECT_EQ(hooks->requests, c.requests);
        const auto nodes = buttons();
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(nodes[1].label, c.middle_label);
    }
}

TEST_F(WindowChrome, HitAreasAndTooltips) {
    frame({});
    const auto nodes = buttons();
    ASSERT_EQ(nodes.size(), 3u);
    const std::vector<std::string> labels = {"Minimize", "Maximize", "Close"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const kavri::Rect& r = nodes[static_cast<std::size_t>(i)].rect;
        // With a centre at 6.5 and a width of 20, the first area runs from left - 3.5 to left +
        // 16.5 and the second starts at left + 17.5, which leaves a gap of one point.
        EXPECT_FLOAT_EQ((r.left + r.right) / 2.0f, left + 21.0f * static_cast<float>(i) + 6.5f);
        EXPECT_FLOAT_EQ(r.width(), 20.0f);
        EXPECT_FLOAT_EQ(r.height(), 26.0f);
        EXPECT_FLOAT_EQ(r.top, top);
        EXPECT_EQ(nodes[static_cast<std::size_t>(i)].label, labels[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(tooltip);
    frame({PointerMoved{left + 27.5f, top + 13.0f}});
    frame({});
    EXPECT_TRUE(tooltip);
    // Below the strip nothing is hovered and no tooltip shows.
    frame({PointerMoved{left + 27.5f, top + 60.0f}});
    frame({});
    EXPECT_FALSE(tooltip);
}

TEST(HostedWindowShadow, DarkAndLight) {
    EXPECT_EQ(kavri::hosted_window_shadow(true), (kavri::Shadow{0, 14, 36, 1, kavri::Color{0, 0, 0, 132}}));
    EXPECT_EQ(kavri::hosted_window_shadow(false), (kavri::Shadow{0, 12, 30, 0, kavri::Color{0, 0, 0, 36}}));
}

TEST(WindowCommandText, FourTextsInOrder) {
    const auto german = kavri::window_command_text(kavri::UiLanguage::German);
    EXPECT_EQ(german.close, "Schließen");
    EXPECT_EQ(german.minimize, "Minimieren");
    const auto english = kavri::window_command_text(kavri::UiLanguage::English);
    EXPECT_EQ(english.maximize, "Maximize");
    EXPECT_EQ(english.restore, "Restore");
}

TEST(WindowStyleColours, TheInstalledThemesColoursUnchanged) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const kavri::ThemePalette palette = dark ? kavri::dark_palette_base() : kavri::light_palette_base();
        kavri::testing::HeadlessContext headless;
        kavri::WindowStyleColours read;
        bool unchanged = false;
        headless.frame([&] {
            kavri::install_kit_theme(palette, headless.kit());
            // This must be a copy: GetStyle returns a reference to the live style, which would
            // equal itself whatever the read had changed.
            const ImGuiStyle before = ImGui::GetStyle();
            read = kavri::read_window_style_colours();
            unchanged = kavri::same_imgui_style(before, ImGui::GetStyle());
        });
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(read.band, palette.raised);
        EXPECT_EQ(read.text, palette.text);
        EXPECT_EQ(read.weak_text, palette.weak_text);
        EXPECT_EQ(read.edge, palette.edge);
        // The hovered-button fill of the theme: neither the band nor transparent.
        EXPECT_NE(read.hover, read.band);
        EXPECT_EQ(read.hover.a, 255);
    }
}

}  // namespace
