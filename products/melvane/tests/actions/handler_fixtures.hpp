#pragma once
// The action handler's tests: the application object over a real editing
// session of the demo take, analysed by YIN once per test binary, and a
// plug-in host that records what it is asked. Test code only.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/app_action.hpp"
#include "app/state/analysis/demo_session.hpp"
#include "app/state/view_context.hpp"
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

const DemoTake& demo_take();

// The main window's view of the analysed demo take, its audition loaded and
// its notice read from `notice`.
ViewContext demo_view(const std::optional<Notice>& notice);

// Records the host calls the handler makes.
class RecordingHost final : public PluginHostLink {
public:
    std::shared_ptr<int> syncs = std::make_shared<int>(0);
    void sync_track_inserts(const engine::Project&) override;
    engine::TrackFxOutcome run_track_fx(engine::EditingSession&, const engine::TrackFxCommand&, float) override;
    bool is_scan_running() const override;
    std::shared_ptr<engine::InsertRegistry> render_inserts() override;
    std::expected<std::shared_ptr<engine::InsertRegistry>, std::string> export_inserts(
        std::span<const engine::TrackId>) override;
    void store_open_editor_states(engine::EditingSession&) override;
    void shutdown() override;
    bool poll(const engine::Project&) override;
};

class HandlerFixture : public AppFixture {
protected:
    HandlerFixture();
    ~HandlerFixture() override;

    void SetUp() override;

    // The render jobs the edits started end before the test's folders go.
    void TearDown() override;

    void apply(AppAction action);

    const engine::Project& project() const;
    const engine::Clip& clip() const;
    const std::vector<engine::NoteView>& notes() const;
    std::size_t undo_steps() const;
    std::uint64_t revision() const;

    // The stored edit of the model's note `index`; null without one.
    const pitch::NoteEdit* edit_of(std::size_t index) const;

    void select(std::initializer_list<std::size_t> indices);

    ScopedEnvironment environment_;
    std::unique_ptr<AppState> state_;
};

}  // namespace app::testing
