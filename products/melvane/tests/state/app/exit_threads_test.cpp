// The application object quit while its jobs run, and a project switched
// while a render runs: real jobs, the audio thread with the null output host,
// scripted dialogs. Run again under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/state/frame_update.hpp"
#include "app/state/plugins/plugin_host_link.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/service/project_caches.hpp"
#include "state/app/app_fixtures.hpp"
#include "state/files/scripted_dialogs.hpp"
#include "state/plugin_glue/companion_host_fixture.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::AppFixture;
using testing::ScriptedDialogs;
using testing::stand_in_views;

// The files of `folder` a quit must not leave: save locks and part files.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".lock") || name.ends_with(".part")) found.push_back(name);
    }
    return found;
}

class ExitThreads : public AppFixture {
protected:
    // The road of one run: the take imported and analysed, the companion
    // stand-in inserted on its track, then saved, then exported, with a
    // render through the insert after each step. What the views queue
    // follows what the state shows.
    std::unique_ptr<AppState> start_road(const fs::path& take, const fs::path& out) {
        AppStartup options = startup(take);
        options.plugin_host = [](engine::RedrawHook) {
            return track_fx_host_link(testing::host_with_companion("CompanionGain"));
        };
        auto state = build(std::move(options));
        if (!state) return nullptr;
        auto script = std::make_shared<ScriptedDialogs::Script>();
        script->answers.emplace_back(out / "road.melvane");
        script->answers.emplace_back(out / "mix.wav");
        state->file_dialogs = std::make_unique<ScriptedDialogs>(script);
        AppState* s = state.get();
        state->views = stand_in_views([s, inserted = false, saved = false, exported = false](ViewState&) mutable {
            AppActionList actions;
            if (!s->clip_correction || s->clip_correction->notes.empty()) return actions;
            if (!inserted) {
                actions.push_back(action::TrackFx{engine::track_fx::AddPluginFx{s->selected_track}});
                inserted = true;
            } else if (!saved) {
                actions.push_back(action::Save{});
                saved = true;
            } else if (!exported) {
                actions.push_back(action::Export{});
                exported = true;
            }
            return actions;
        });
        return state;
    }

    // Frames until `deadline`, or until the export is written and no job runs.
    bool run_until(AppState& state, const fs::path& out, Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            frame(state);
            if (fs::exists(out / "mix.wav") && state.progress_phase == kIdlePhase && is_audio_loaded(state.audio))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(ExitThreads, QuittingAtFiftyMomentsOfImportAnalysisRenderAndExportLeavesNoThreadAndNoLock) {
    // Two notes: the road from import to export stays short.
    SUNG_TAKE(take, folder_ / "take.wav", 16000, 1, 2);

    // Two whole roads first: how long one takes here once the first has
    // warmed what runs once per process.
    Clock::duration road = Clock::duration::max();
    for (int run = 0; run < 2; ++run) {
        const fs::path whole = folder_ / ("whole-" + std::to_string(run));
        fs::create_directories(whole);
        const Clock::time_point begun = Clock::now();
        auto state = start_road(*take, whole);
        ASSERT_TRUE(state);
        ASSERT_TRUE(run_until(*state, whole, begun + std::chrono::seconds(120)));
        road = std::min(road, Clock::now() - begun);
        const engine::TrackInsertsView inserts = state->plugin_host->inserts();
        ASSERT_EQ(inserts.inserts.size(), 1u);
        EXPECT_TRUE(inserts.inserts.begin()->second.loaded) << "the renders play through the insert";
        EXPECT_EQ(leftovers(whole).size(), 1u) << "the saved project's lock, while it is open";
        EXPECT_EQ(on_app_exit(*state, ui_.kit()), 0u);
        state.reset();
        EXPECT_EQ(leftovers(whole), std::vector<std::string>{});
    }

    // Each moment lies in its own fiftieth of the road, so that every stage
    // gets its quits; a road that ends sooner than that shortens the road the
    // next moments are taken from (a busy machine may have slowed the first two).
    std::mt19937 random(164);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    constexpr int kMoments = 50;
    int quit_while_working = 0;  // before the export was written and the render loaded
    for (int i = 0; i < kMoments; ++i) {
        const auto at = std::chrono::duration_cast<Clock::duration>(road * ((i + within(random)) / kMoments));
        SCOPED_TRACE(::testing::Message()
                     << "quit " << i << " after " << std::chrono::duration_cast<std::chrono::milliseconds>(at).count()
                     << " ms");
        const fs::path out = folder_ / ("quit-" + std::to_string(i));
        fs::create_directories(out);
        const Clock::time_point begun = Clock::now();
        auto state = start_road(*take, out);
        ASSERT_TRUE(state);
        if (run_until(*state, out, begun + at)) {
            road = std::min(road, Clock::now() - begun);
        } else {
            ++quit_while_working;
        }
        EXPECT_EQ(on_app_exit(*state, ui_.kit()), 0u) << "every job thread has ended";
        EXPECT_FALSE(state->audio.thread.joinable());
        state.reset();
        EXPECT_EQ(leftovers(out), std::vector<std::string>{});
    }
    EXPECT_GE(quit_while_working, kMoments / 2) << "most quits come before the road's end";
}

TEST_F(ExitThreads, DroppingTheStateWithoutTheExitSlotEndsItsJobsFirst) {
    SUNG_TAKE(take, folder_ / "take.wav", 16000, 1, 2);
    // Dropped at once, and dropped while the first render runs.
    for (const bool after_import : {false, true}) {
        SCOPED_TRACE(after_import ? "during the render" : "during the import");
        auto state = build(startup(*take));
        ASSERT_TRUE(state);
        if (after_import) {
            ASSERT_TRUE(frames_until(*state, [&] { return state->clip_correction.has_value(); }));
        }
        const std::weak_ptr<const engine::EngineService> engine = state->engine;
        state.reset();
        EXPECT_TRUE(engine.expired()) << "no job thread holds the engine any more";
    }
}

TEST_F(ExitThreads, AProjectSwitchedWhileItsRenderRunsLeavesNothingOfItInTheCaches) {
    SUNG_TAKE(first, folder_ / "first.wav", 16000, 1, 2);
    SUNG_TAKE(second, folder_ / "second.wav", 16000, 1, 3);
    auto state = build(startup(*first));
    ASSERT_TRUE(state);
    // The second take is imported on the first pass after the first one's
    // render has started.
    bool switched = false;
    AppState* s = state.get();
    state->views = stand_in_views([&, s](ViewState&) {
        AppActionList actions;
        if (!switched && s->clip_correction && s->job_hub.render_sequence > 0 && !is_audio_loaded(s->audio)) {
            actions.push_back(action::RunFileCommand{ImportAudio{*second}});
            switched = true;
        }
        return actions;
    });
    ASSERT_TRUE(frames_until(*state, [&] { return switched; }));
    const engine::SessionSnapshot closing = read_session_status(state->session);
    ASSERT_EQ(closing.project->assets.size(), 1u);
    const engine::ArtifactKey take_owner = engine::asset_cache_owner(closing.project->assets.front().fingerprint);
    const engine::ArtifactKey project_owner = engine::project_cache_owner(closing.project->id);
    ASSERT_TRUE(frames_until(*state, [&] {
        return read_session_status(state->session).project->name == "second" && state->progress_phase == kIdlePhase &&
               is_audio_loaded(state->audio);
    }));
    // Every thread that worked on the first project has ended.
    EXPECT_EQ(on_app_exit(*state, ui_.kit()), 0u);
    EXPECT_EQ(engine::cached_entries_owned(*state->engine, take_owner), 0u);
    EXPECT_EQ(engine::cached_entries_owned(*state->engine, project_owner), 0u);
    const engine::SessionSnapshot open = read_session_status(state->session);
    EXPECT_GT(engine::cached_entries_owned(*state->engine,
                                           engine::asset_cache_owner(open.project->assets.front().fingerprint)),
              0u)
        << "the open project's work is cached";
}

}  // namespace
}  // namespace app
