/*
 * Draws the hosted title bar with a small Menu button as its content and checks what clicks,
 * double clicks and drags ask of the window. The fixture hands its flags and drag members to the
 * bar in each frame, so a test changes them first and then sends events. Window requests end up in
 * the recording hooks once install_hooks has run; the byte the content returns comes back in
 * result, joined by a close bit when that is asked for. A last table checks the fill colours of
 * the controls.
 */
#include "kavri/hosted/window_titlebar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <vector>

#include "kavri/i18n/language_choice.hpp"
#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"
#include "kavri/theme.hpp"
#include "kavri/window_hooks.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::Color;
using kavri::InputEvent;
using kavri::PointerButton;
using kavri::PointerMoved;
using kavri::TitlebarFlags;
using kavri::WindowControl;
using Request = kavri::testing::RecordingWindowHooks::Request;

// The click count travels in the event, so a double click is a press with a count of 2 and does
// not depend on timing.
ButtonEvent press(float x, float y, std::uint8_t clicks = 1) {
    return {PointerButton::Primary, true, x, y, kavri::Modifiers::None, clicks};
}
ButtonEvent release(float x, float y) { return {PointerButton::Primary, false, x, y, kavri::Modifiers::None, 1}; }

// The band at the top of the headless window (8 points in from its corner);
// its free space lies right of the caller's 60-point content.
class TitlebarFrames : public testing::Test {
protected:
    void frame(const std::vector<InputEvent>& events) {
        headless.frame(events, [&] {
            kavri::install_kit_theme(kavri::dark_palette_base(), headless.kit());
            const float top = ImGui::GetCursorScreenPos().y;
            result = kavri::show_window_titlebar(headless.kit(), {Color::rgb(0x202024), Color::rgb(0x303036)},
                                                 kavri::window_control_labels(headless.kit()), flags, drag, [&] {
                                                     ++content_calls;
                                                     ImGui::Button("Menu", {60, 26});
                                                     return std::uint8_t{7};
                                                 });
            // Reads the last item ImGui submitted, so nothing may be drawn between the title bar
            // and this line.
            band_height = ImGui::GetItemRectSize().y;
            band_top = top;
        });
    }
    void click(float x, float y, std::uint8_t clicks = 1) {
        frame({PointerMoved{x, y}});
        frame({press(x, y, clicks)});
        frame({release(x, y)});
    }
    void drag_from(float x, float y) {
        frame({PointerMoved{x, y}});
        frame({press(x, y)});
        frame({PointerMoved{x + 30, y + 4}});
        frame({PointerMoved{x + 60, y + 8}});
        frame({release(x + 60, y + 8)});
    }
    // Called by the tests themselves, which lets DragModeZeroSensesNothing run its first round
    // with no hooks installed.
    void install_hooks() { kavri::install_window_hooks(headless.kit(), hooks); }

    kavri::testing::HeadlessContext headless{800, 600};
    std::shared_ptr<kavri::testing::RecordingWindowHooks> hooks = std::make_shared<kavri::testing::RecordingWindowHooks>();
    TitlebarFlags flags = TitlebarFlags::None;
    kavri::TitlebarDrag drag;
    std::uint8_t result = 0;
    int content_calls = 0;
    float band_height = 0.0f;
    float band_top = 0.0f;
};

TEST_F(TitlebarFrames, DragModeZeroSensesNothing) {
    drag.mode = 0;
    // False has to come first, since the hooks stay installed once set.
    for (const bool with_hooks : {false, true}) {
        SCOPED_TRACE(with_hooks);
        if (with_hooks) install_hooks();
        frame({});
        click(400, 30);
        click(400, 30, 2);
        drag_from(400, 30);
        EXPECT_TRUE(hooks->requests.empty());
        EXPECT_EQ(result, 7);
        EXPECT_FLOAT_EQ(band_height, kavri::kTitlebarHeight);
    }
    // One round is 12 frames: 1 empty, 3 for each of the two clicks and 5 for the drag. The
    // content must run exactly once in each of them, over two rounds.
    EXPECT_EQ(content_calls, 2 * 12);
}

TEST_F(TitlebarFrames, ADoubleClickMaximisesOrRestores) {
    install_hooks();
    frame({});
    click(400, 30);
    click(400, 30, 2);
    EXPECT_EQ(hooks->requests, std::vector<Request>{Request::Maximize});
    // After the window state is set by hand, the same double click asks for Restore; the earlier
    // Maximize stays in the list.
    headless.kit().set_window_state({true, false});
    click(400, 30, 2);
    EXPECT_EQ(hooks->requests, (std::vector<Request>{Request::Maximize, Request::Restore}));
    // Over the caller's content the band does nothing.
    click(40, 30);
    click(40, 30, 2);
    EXPECT_EQ(hooks->requests.size(), 2u);
}

TEST_F(TitlebarFrames, ADragStartMovesTheWindowOrCallsTheCallersStart) {
    install_hooks();
    frame({});
    drag_from(400, 30);
    EXPECT_EQ(hooks->requests, std::vector<Request>{Request::Move});
    int started = 0;
    // Once set, start_drag takes the place of the Move request. It runs once for the whole drag,
    // though two moves are sent, and the request count stays at 1.
    drag.start_drag = [&] { ++started; };
    drag_from(400, 30);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(hooks->requests.size(), 1u);
}

TEST_F(TitlebarFrames, TheControlsAskTheWindowAndCarryTheActiveLanguage) {
    install_hooks();
    flags = TitlebarFlags::WindowControls;
    kavri::set_active_language(headless.kit(), kavri::UiLanguage::German);
    frame({});
    // The band's row starts 14 in and 9 down; controls are 14 points with 8 between.
    const float y = band_top + 9 + 13;
    // The window's 8 and the row's 14 give the left edge, 7 more reaches the middle of a 14-point
    // control, and the next control lies 14 + 8 = 22 further on, so the clicks land at 29, 51 and
    // 73. The order is close, minimise, maximise.
    click(8 + 14 + 7, y);
    click(8 + 14 + 22 + 7, y);
    click(8 + 14 + 44 + 7, y);
    EXPECT_EQ(hooks->requests, (std::vector<Request>{Request::Close, Request::Minimize, Request::Maximize}));
    std::vector<std::string> labels;
    for (const auto& node : headless.kit().access_nodes()) {
        if (node.role == kavri::AccessRole::Button && node.label != "Menu") labels.push_back(node.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Schließen", "Minimieren", "Maximieren"}));
    // A fresh context, in which no language has been chosen, gives the English labels.
    const auto english = kavri::window_control_labels(kavri::testing::HeadlessContext{}.kit());
    EXPECT_EQ(english.close, "Close");
    EXPECT_EQ(english.restore, "Restore");
}

TEST_F(TitlebarFrames, AReportedCloseClickComesBackInTheResultInsteadOfClosing) {
    install_hooks();
    flags = TitlebarFlags::WindowControls | TitlebarFlags::CloseReported;
    frame({});
    const float y = band_top + 9 + 13;
    const float close_x = 8 + 14 + 7;
    frame({PointerMoved{close_x, y}});
    frame({press(close_x, y)});
    // The press alone reports nothing. The close bit joins the content's 7 in the release frame
    // and is gone in the next, so a caller has to look at the result in each frame.
    EXPECT_EQ(result, 7);
    frame({release(close_x, y)});
    EXPECT_EQ(result, 7 | kavri::kTitlebarCloseClicked);
    frame({});
    EXPECT_EQ(result, 7);
    // The other controls still ask the window.
    click(8 + 14 + 22 + 7, y);
    EXPECT_EQ(hooks->requests, std::vector<Request>{Request::Minimize});
}

TEST(WindowControlFill, ActiveInactiveAndPressed) {
    struct Case {
        const char* name;
        WindowControl control;
        bool active;
        bool pressed;
        Color expected;
    };
    // Inactive controls share one grey, whichever control it is. Pressed, its 0x55 = 85 becomes 85
    // × 0.8 = 68 and its 0x5C = 92 becomes 73.6, rounded to 74, with alpha 204 as for the active
    // ones.
    const Case cases[] = {
        {"close", WindowControl::Close, true, false, Color::rgb(0xFF5F57)},
        {"minimise", WindowControl::Minimize, true, false, Color::rgb(0xFEBC2E)},
        {"maximise", WindowControl::Maximize, true, false, Color::rgb(0x28C840)},
        {"inactive", WindowControl::Close, false, false, Color::rgb(0x55555C)},
        // 255 × 0.8 = 204, 95 × 0.8 = 76, 87 × 0.8 = 69.6 → 70; then premultiplied by 204 / 255.
        {"close pressed", WindowControl::Close, true, true, kavri::color_from_unmultiplied(204, 76, 70, 204)},
        {"inactive pressed", WindowControl::Minimize, false, true, kavri::color_from_unmultiplied(68, 68, 74, 204)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kavri::window_control_fill(c.control, c.active, c.pressed), c.expected);
    }
}

}  // namespace
