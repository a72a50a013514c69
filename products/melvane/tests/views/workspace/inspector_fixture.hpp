/*
 * Turns pointer events into drawn frames and hands back what the inspector asked for. frame()
 * draws once and leaves that frame's actions in actions_, while all_ gathers them over the test.
 * The lookups read the access nodes of the kit, so they need a drawn frame first. Rows, selection
 * and width take effect at the next draw: a test changes them, then calls frame().
 */
#pragma once
// The inspector in a child of a given width over the demo project, with a
// clip view of the test's rows, and the press-move-release drag of a fader.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "actions/handler_fixtures.hpp"
#include "app/views/workspace/inspector.hpp"
#include "views/workspace/testing_workspace_ui.hpp"

namespace app::views::testing {

// The base gain is not zero, so a test can tell the shown level from the note's own: 3 dB shown is
// 4.5 dB of its own.
inline NoteRow row_of(NoteId id) {
    NoteRow row;
    row.id = id;
    row.start = 1.0;
    row.end = 1.4;
    row.pitch = 69.0f;
    row.vibrato_keep = 1.0f;
    row.base_gain_db = -1.5f;
    return row;
}

class Inspector : public ::testing::Test {
protected:
    void SetUp() override {
        view_.project = app::testing::demo_take().project;
        ASSERT_TRUE(view_.project);
        state_.note_selection.clear();
    }
    // Each call installs a new ClipView with its own rows, so a row edited in the test has no
    // effect until it is set again.
    void set_rows(std::vector<NoteRow> rows) {
        auto clip = std::make_shared<ClipView>();
        clip->rows = std::move(rows);
        view_.clip_view = clip;
    }
    void draw() {
        // The same place and child name in every frame keep a pressed widget the same widget in
        // the next one.
        ImGui::SetCursorScreenPos({20.0f, 20.0f});
        ImGui::BeginChild("inspector-pane", {width_, 860.0f});
        show_note_inspector(ui_.kit(), view_, state_, actions_, preset_row_);
        ImGui::EndChild();
    }
    void frame(const std::vector<kavri::InputEvent>& events = {}) {
        actions_.clear();
        ui_.frame(events, [&] { draw(); });
        for (const AppAction& a : actions_) all_.push_back(a);
    }
    std::vector<kavri::AccessNode> nodes(kavri::AccessRole role) {
        std::vector<kavri::AccessNode> found;
        for (const kavri::AccessNode& n : ui_.kit().access_nodes())
            if (n.role == role) found.push_back(n);
        return found;
    }
    std::optional<kavri::Rect> slider(std::string_view label) {
        for (const kavri::AccessNode& n : nodes(kavri::AccessRole::Slider))
            if (n.label == label) return n.rect;
        return std::nullopt;
    }
    bool shows_text(std::string_view text) {
        const auto labels = nodes(kavri::AccessRole::Label);
        return std::any_of(labels.begin(), labels.end(), [&](const auto& n) { return n.label == text; });
    }
    // A press at `from` of the track of fader `label`, moves through
    // `to` one frame each, and the release; each frame's actions.
    std::vector<AppActionList> drag(std::string_view label, float from, std::vector<float> to) {
        frame();
        const std::optional<kavri::Rect> track = slider(label);
        EXPECT_TRUE(track) << label;
        // The ASSERT macros cannot be used in a function that returns a value, hence the check and
        // the early return.
        if (!track) return {};
        const float left = track->left + 6.0f;
        const float width = track->right - 6.0f - left;
        const float y = (track->top + track->bottom) * 0.5f;
        std::vector<AppActionList> frames;
        // The hover gets a frame of its own before the press; its actions reach all_ but not the
        // returned list.
        frame({kavri::PointerMoved{left + from * width, y}});
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, true, left + from * width, y}});
        frames.push_back(actions_);
        for (float t : to) {
            frame({kavri::PointerMoved{left + t * width, y}});
            frames.push_back(actions_);
        }
        // Releasing at the last point adds no movement; for a plain click that is the press point.
        const float last = to.empty() ? from : to.back();
        frame({kavri::ButtonEvent{kavri::PointerButton::Primary, false, left + last * width, y}});
        frames.push_back(actions_);
        return frames;
    }

    testing::WorkspaceUi ui_{1200.0f, 900.0f};
    ViewContext view_;
    ViewState state_ = init_view_state();
    float width_ = 344.0f;
    PresetRow preset_row_;
    AppActionList actions_;
    AppActionList all_;
};

}  // namespace app::views::testing
