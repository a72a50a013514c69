/*
 * Draws the audio alert in a window of its own, presses one of its buttons per case and checks the
 * queued editor action and the dismissed flag. The fixture's draw callback passes its own view and
 * action list to the alert, so a click's effects can be read from the fixture after the frame.
 */
#include "sorvint/views/panels/audio_alert.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/support/view_frames.hpp"
#include "kavri/testing/drawn_texts.hpp"

namespace sorvint::testing {
namespace {

using kavri::AccessRole;

struct AlertFrames : ViewFrames {
    AlertFrames() : ViewFrames(700.0f, 300.0f) {
        draw = [this] {
            ImGui::SetNextWindowPos({0.0f, 0.0f});
            ImGui::SetNextWindowSize({700.0f, 300.0f});
            ImGui::Begin("rack", nullptr, ImGuiWindowFlags_NoDecoration);
            audio_alert_popover(kit(), "The output device went away", view, actions);
            ImGui::End();
        };
    }
};

TEST(AudioAlert, ItsButtonsRestartOpenTheSettingsOrDismissIt) {
    struct Case {
        const char* button;
        EditorActionList queued;
        bool dismissed;
    };
    const Case cases[] = {
        {"Restart audio", {action::RestartAudio{}}, false},
        {"Open settings", {action::ShowPanel{EditorPanel::Settings}}, false},
        {"Dismiss", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        AlertFrames f;
        // The recorder has to exist before the frames run, because both messages are looked up as
        // drawn text, not as access nodes.
        kavri::testing::DrawnTextRecorder recorder;
        f.settle(3);
        const std::vector<std::string>& texts = recorder.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Audio is not available"), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "The output device went away"), texts.end());
        ASSERT_TRUE(f.click_node(AccessRole::Button, c.button));
        EXPECT_EQ(f.actions, c.queued);
        EXPECT_EQ(f.view.audio_alert_dismissed, c.dismissed);
        f.settle(2);
        // One button stands for the whole alert here. It must still be present after Restart audio
        // and Open settings, which queue an action without hiding anything.
        EXPECT_EQ(f.node(AccessRole::Button, "Restart audio") == nullptr, c.dismissed) << "a dismissed alert stays away";
    }
}

}  // namespace
}  // namespace sorvint::testing
