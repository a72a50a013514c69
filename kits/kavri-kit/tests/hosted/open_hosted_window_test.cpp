/*
 * Runs whole hosted windows through headless passes and checks how opening, resizing, resetting,
 * closing and the bypass toggle work over time. The fixture holds the state, options and editor
 * that each pass hands to the window, and gathers the results of the passes of one gesture. Much
 * of what a test does shows only a pass later, so extra passes follow a change before
 * state.last_rect is read.
 */
#include "kavri/hosted/open_hosted_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavri/testing/headless_context.hpp"
#include "kavri/testing/recording_editor.hpp"

namespace {

using kavri::ButtonEvent;
using kavri::InputEvent;
using kavri::KeyEvent;
using kavri::PointerButton;
using kavri::PointerMoved;

// The members are public because the scripts below receive a HostedWindow&, and a derived test
// class may not reach protected members through a reference to its base.
class HostedWindow : public testing::Test {
public:
    void frame(const std::vector<InputEvent>& events = {}) {
        headless.frame(events, [&] {
            const auto r = kavri::open_hosted_window(headless.kit(), state, options, editor);
            // Done after the window has been opened in this pass, since ImGui finds a window by
            // name only once it exists. Clearing the request applies it once; otherwise each pass
            // would undo a reset.
            if (resize_to) {
                // As the user's drag of the window's edge would.
                ImGui::SetWindowSize(kavri::hosted_window_name(options.id).c_str(), *resize_to);
                resize_to.reset();
            }
            result.closed |= r.closed;
            result.bypass_toggled |= r.bypass_toggled;
        });
    }
    void click(kavri::Point p, std::uint8_t clicks = 1) {
        result = {};
        frame({PointerMoved{p.x, p.y}});
        frame({ButtonEvent{PointerButton::Primary, true, p.x, p.y, kavri::Modifiers::None, clicks}});
        frame({ButtonEvent{PointerButton::Primary, false, p.x, p.y, kavri::Modifiers::None, 1}});
    }
    // Needs an earlier pass, as it reads the nodes that one left. A missing label fails the test
    // but does not stop it, and the caller goes on with the point (0, 0).
    kavri::Point centre_of(std::string_view label) {
        for (const auto& n : headless.kit().access_nodes()) {
            if (n.label == label) return {(n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2};
        }
        ADD_FAILURE() << "no node " << label;
        return {};
    }

    kavri::testing::HeadlessContext headless{1600, 1000};
    kavri::testing::RecordingEditor editor;
    kavri::OpenHostedWindowState state;
    kavri::HostedWindowOptions options{"Reverb", "Hall", 128, kavri::kBypassActive};
    kavri::HostedWindowResult result;
    std::optional<ImVec2> resize_to;
};

TEST_F(HostedWindow, AnEditorThatIsGoneShowsNothing) {
    editor.set_alive(false);
    options.close_on_escape = true;
    frame({KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
    EXPECT_EQ(result, kavri::HostedWindowResult{});
    EXPECT_TRUE(headless.drawn().vertices.empty());
    // The width still has its starting value of 0, so the state was not given a rectangle either.
    // Escape is pressed with closing allowed to show that even this reports nothing.
    EXPECT_EQ(state.last_rect.width(), 0.0f);
}

TEST_F(HostedWindow, OpensAtItsDefaultGeometryAndResetsToIt) {
    frame();
    frame();
    // On this screen the result is 980 x 658 at (310, 171).
    const auto g = kavri::hosted_window_geometry({0, 0, 1600, 1000}, {980, 620});
    EXPECT_FLOAT_EQ(state.last_rect.left, g.x);
    EXPECT_FLOAT_EQ(state.last_rect.width(), g.width);
    EXPECT_FLOAT_EQ(state.last_rect.height(), g.height);
    resize_to = ImVec2{700, 500};
    frame();
    frame();
    EXPECT_FLOAT_EQ(state.last_rect.width(), 700.0f);
    // A double click on the free title bar: the next pass has the default size again.
    click({state.last_rect.left + 200, state.last_rect.top + 19}, 2);
    frame();
    EXPECT_FLOAT_EQ(state.last_rect.width(), g.width);
    EXPECT_FLOAT_EQ(state.last_rect.height(), g.height);
    // The request is used up once the default size is back.
    EXPECT_FALSE(state.reset_pending);
}

TEST_F(HostedWindow, ScriptsOfCloseBypassAndEscape) {
    struct Case {
        const char* name;
        bool close_on_escape;
        std::function<void(HostedWindow&)> act;
        kavri::HostedWindowResult expected;
    };
    // Clears the result itself, because frame() only adds flags; click() does this for the other
    // scripts.
    const auto escape = [](HostedWindow& t) {
        t.result = {};
        t.frame({KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::None}});
    };
    // Expected values are closed, then bypass toggled. Escape counts only when the option asks for
    // it and no Shift is held.
    const Case cases[] = {
        {"close button", false, [](HostedWindow& t) { t.click(t.centre_of("Close")); }, {true, false}},
        {"status chip", false, [](HostedWindow& t) { t.click(t.centre_of("ACTIVE")); }, {false, true}},
        {"escape, not asked", false, escape, {false, false}},
        {"escape, asked", true, escape, {true, false}},
        {"shift escape, asked", true,
         [](HostedWindow& t) {
             t.result = {};
             t.frame({KeyEvent{kavri::Key::Escape, true, false, kavri::Modifiers::Shift}});
         },
         {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new state, but the context and its ImGui windows carry over.
        state = {};
        options.close_on_escape = c.close_on_escape;
        frame();
        // Focus the window as a click on its body would.
        click({state.last_rect.left + 300, state.last_rect.top + 200});
        c.act(*this);
        EXPECT_EQ(result, c.expected);
    }
}

// ImGui tells windows apart by name, so two windows with the same title need names made from their
// ids; with one shared name the second would draw into the first and move along with it.
TEST_F(HostedWindow, WindowsOfOneTitleKeepTheirPlacesApartByTheirIds) {
    kavri::OpenHostedWindowState other;
    kavri::HostedWindowOptions other_options = options;
    other_options.id = kavri::KitId::of("second-editor");
    const auto both = [&] {
        headless.frame([&] {
            kavri::open_hosted_window(headless.kit(), state, options, editor);
            kavri::open_hosted_window(headless.kit(), other, other_options, editor);
        });
    };
    both();
    headless.frame([&] {
        kavri::open_hosted_window(headless.kit(), other, other_options, editor);
        ImGui::SetWindowPos(kavri::hosted_window_name(other_options.id).c_str(), {40, 50});
    });
    // The move was made after the window had been laid out in its pass, so last_rect is read only
    // after further passes.
    both();
    both();
    EXPECT_FLOAT_EQ(other.last_rect.left, 40.0f);
    EXPECT_FLOAT_EQ(other.last_rect.top, 50.0f);
    const auto g = kavri::hosted_window_geometry({0, 0, 1600, 1000}, {980, 620});
    EXPECT_FLOAT_EQ(state.last_rect.left, g.x) << "the first window stays where it opened";
    EXPECT_FLOAT_EQ(state.last_rect.top, g.y);
}

TEST_F(HostedWindow, TitleBarTextsFollowTheWindowLanguage) {
    options.language = kavri::UiLanguage::German;
    frame();
    const auto& german = kavri::hosted_chrome_texts(kavri::UiLanguage::German);
    bool found = false;
    // The kit's own language is left alone here; the German text can come only from the window's
    // options.
    for (const auto& n : headless.kit().access_nodes()) found = found || n.label == german.close;
    EXPECT_TRUE(found);
    // If both languages used the same word, finding it above would prove nothing.
    EXPECT_NE(german.close, kavri::hosted_chrome_texts(kavri::UiLanguage::English).close);
}

}  // namespace
