#pragma once
// The action handler's tests: the application object over a real editing
// session of the demo take, analysed by YIN once per test binary, and a
// plug-in host that records what it is asked. Test code only.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/actions/app_action.hpp"
#include "app/state/analysis/demo_session.hpp"
#include "engine/model/project_lookup.hpp"
#include "scoped_environment.hpp"
#include "state/app/app_fixtures.hpp"

namespace app::testing {

// The analysed demo take, made once.
struct DemoTake {
    std::shared_ptr<const engine::Project> project;
    std::vector<engine::AnalysisResult> analyses;
    engine::TrackId track;
    engine::ClipId clip;
    engine::WaveformOverview overview;
    engine::ClipCorrection correction;
};

inline const DemoTake& demo_take() {
    static const DemoTake take = [] {
        static TestFolder folder;
        const auto engine = make_engine(small_config(folder.path()));
        auto demo = build_demo_session(*engine, folder / "demo", concurrency::new_cancel_token());
        if (!demo) {
            ADD_FAILURE() << demo.error().message();
            return DemoTake{};
        }
        const engine::SessionSnapshot snapshot = engine::snapshot_editing_session(demo->session);
        DemoTake t;
        t.project = snapshot.project;
        for (const auto& [asset, analysis] : snapshot.analyses) t.analyses.push_back(*analysis);
        t.track = demo->track_id;
        t.clip = demo->clip_id;
        t.overview = demo->overview;
        t.correction = demo->correction;
        return t;
    }();
    return take;
}

// Records the host calls the handler makes.
class RecordingHost final : public PluginHostLink {
public:
    std::shared_ptr<int> syncs = std::make_shared<int>(0);
    void sync_track_inserts(const engine::Project&) override { ++*syncs; }
    engine::TrackFxOutcome run_track_fx(engine::EditingSession&, const engine::TrackFxCommand&, float) override {
        return {};
    }
    bool is_scan_running() const override { return false; }
    std::shared_ptr<engine::InsertRegistry> render_inserts() override { return nullptr; }
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId>) override {
        return nullptr;
    }
    void store_open_editor_states(engine::EditingSession&) override {}
    void shutdown() override {}
    bool poll(const engine::Project&) override { return false; }
};

class HandlerFixture : public AppFixture {
protected:
    void SetUp() override {
        environment_.set("XDG_CONFIG_HOME", (folder_ / "config").string());
        state_ = build_untitled();
        ASSERT_TRUE(state_);
        const DemoTake& take = demo_take();
        ASSERT_TRUE(take.project);
        ASSERT_GE(take.correction.notes.size(), 5u);
        auto session = engine::new_project_session(*take.project, take.analyses);
        ASSERT_TRUE(session) << session.error().message();
        engine::reset_editing_session(*session);
        state_->session = *std::move(session);
        state_->selected_track = take.track;
        state_->selected_clip = take.clip;
        state_->take_overview = take.overview;
        state_->clip_correction = take.correction;
        state_->ui.note_selection.clear();
    }

    // The render jobs the edits started end before the test's folders go.
    void TearDown() override {
        if (state_) EXPECT_EQ(on_app_exit(*state_, ui_.kit()), 0u);
        state_.reset();
    }

    void apply(AppAction action) { apply_app_action(*state_, ui_.kit(), std::move(action)); }

    const engine::Project& project() const { return *engine::snapshot_editing_session(state_->session).project; }
    const engine::Clip& clip() const { return *engine::find_clip_by_id(project(), state_->selected_clip); }
    const std::vector<engine::NoteView>& notes() const { return state_->clip_correction->notes; }
    std::size_t undo_steps() const { return state_->session.history.undo_stack.size(); }
    std::uint64_t revision() const { return state_->session.revision; }

    // The stored edit of the model's note `index`; null without one.
    const pitch::NoteEdit* edit_of(std::size_t index) const {
        const pitch::NoteId id{notes()[index].id};
        for (const pitch::NoteEdit& e : clip().note_edits)
            if (e.id == id) return &e;
        return nullptr;
    }

    void select(std::initializer_list<std::size_t> indices) {
        state_->ui.note_selection.clear();
        for (std::size_t i : indices) state_->ui.note_selection.insert(notes()[i].id);
    }

    ScopedEnvironment environment_;
    std::unique_ptr<AppState> state_;
};

}  // namespace app::testing
