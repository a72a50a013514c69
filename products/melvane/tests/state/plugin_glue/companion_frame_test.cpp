// The companion windows in the frame: the main window's views show them
// after everything else, in passes that are kept only, and a click in one
// reaches the insert and the project.

#include <gtest/gtest.h>

#include <string_view>

#include "app/views/shell/root_view.hpp"
#include "app/window/frame_pass.hpp"
#include "engine/plugins/track_insert_ops.hpp"
#include "state/app/app_fixtures.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app::testing {
namespace {

class CompanionFrameTest : public AppFixture {
protected:
    void SetUp() override {
        state_ = build_untitled();
        ASSERT_TRUE(state_);
        state_->views = show_main_window;
        state_->ui.start_screen_open = false;  // its scrim would take the clicks
        engine::TrackFxHost host = host_with_companion("CompanionFixture");
        track_ = state_->selected_track;
        ASSERT_TRUE(engine::load_companion_into_track(host, track_, std::nullopt).has_value());
        auto opened = engine::open_insert_editor(host, track_, "Lead Vocal", 1.0f);
        ASSERT_TRUE(opened && opened->has_value());
        state_->plugin_host = track_fx_host_link(std::move(host));
    }
    void TearDown() override {
        if (state_) on_app_exit(*state_, ui_.kit());
    }

    // The node `label` inside the companion window (the main window has a "Close" too).
    const kavri::AccessNode* node(std::string_view label) {
        const auto window = state_->companion_windows.windows.find(track_);
        if (window == state_->companion_windows.windows.end()) return nullptr;
        for (const auto& n : ui_.kit().access_nodes()) {
            const kavri::Point c{(n.rect.left + n.rect.right) / 2, (n.rect.top + n.rect.bottom) / 2};
            if (n.label == label && window->second.window.last_rect.contains(c)) return &n;
        }
        return nullptr;
    }
    void press(kavri::Point at, bool down) {
        ui_.frame({kavri::ButtonEvent{kavri::PointerButton::Primary, down, at.x, at.y, kavri::Modifiers::None, 1}},
                  [&] { update_frame(*state_, ui_.kit(), now_); });
    }

    std::unique_ptr<AppState> state_;
    engine::TrackId track_;
};

TEST_F(CompanionFrameTest, TheMainWindowShowsTheWindowAndItsCloseButtonWorks) {
    frame(*state_);
    EXPECT_EQ(state_->companion_windows.windows.count(track_), 1u);
    EXPECT_TRUE(node("Lead Vocal")) << "the track's name in the subtitle";
    const kavri::AccessNode* close = node("Close");
    ASSERT_TRUE(close);
    const kavri::Point at{(close->rect.left + close->rect.right) / 2, (close->rect.top + close->rect.bottom) / 2};

    // A release in a discarded pass shows no window and applies no click.
    ui_.frame({kavri::PointerMoved{at.x, at.y}}, [&] { update_frame(*state_, ui_.kit(), now_); });
    press(at, true);
    ui_.discard_passes({ui_.kit().pass() + 1});
    press(at, false);
    EXPECT_FALSE(node("Close"));
    EXPECT_EQ(state_->plugin_host->open_editors().size(), 1u);
    ui_.discard_passes({});

    ui_.frame({kavri::PointerMoved{at.x, at.y}}, [&] { update_frame(*state_, ui_.kit(), now_); });
    press(at, true);
    press(at, false);
    EXPECT_TRUE(state_->plugin_host->open_editors().empty());
    EXPECT_TRUE(state_->companion_windows.windows.empty());
    const auto project = read_session_status(state_->session).project;
    ASSERT_FALSE(project->tracks.empty());
    ASSERT_TRUE(project->tracks.front().vocal_plugin.has_value()) << "the slot was written into the project";
    EXPECT_TRUE(project->tracks.front().vocal_plugin->state_b64.has_value());
}

}  // namespace
}  // namespace app::testing
