/*
 * Builds the application object from different start-up options and checks the state it begins in,
 * the job it starts and what its exit stores. A build returns before its jobs have delivered
 * anything, so the tests first read the immediate state and then drive frames until a result has
 * been applied. Preferences travel through the store attached to the fixture's kit, which has to
 * be attached before the build or exit that uses it.
 */
#include "app/state/app_state.hpp"

#include "app/state/analysis/demo_session.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "state/app/app_fixtures.hpp"

#include "kavri/persisted_store.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// Lets a job body run directly on the test's thread, where nobody shows its progress.
struct NoProgress final : codec::JobProgressSink {
    void post_job_progress(std::uint8_t, float) override {}
};

class AppStateBuild : public AppFixture {};

// The build itself installs the demo and counts one render, yet the phase stays idle: a render in
// the background does not show as progress. The audition becomes loaded later, while frames run.
TEST_F(AppStateBuild, WithoutAStartPathTheDemoIsInstalledAndItsFirstRenderStarted) {
    auto state = build(startup());
    ASSERT_TRUE(state);
    EXPECT_EQ(read_session_status(state->session).project->name, kDemoProjectName);
    EXPECT_FALSE(read_session_status(state->session).dirty);
    ASSERT_TRUE(state->clip_correction);
    ASSERT_FALSE(state->clip_correction->notes.empty());
    EXPECT_EQ(state->ui.note_selection, std::set<kavri_pitch::NoteId>{state->clip_correction->notes.front().id});
    EXPECT_EQ(state->job_hub.render_sequence, 1u);
    EXPECT_EQ(state->progress_phase, kIdlePhase);
    EXPECT_TRUE(selected_clip_asset(*state));
    EXPECT_TRUE(frames_until(*state, [&] { return is_audio_loaded(state->audio); }));
}

TEST_F(AppStateBuild, WhereTheDemoCannotBeBuiltTheStateHoldsAnUntitledProject) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    const engine::SessionSnapshot status = read_session_status(state->session);
    EXPECT_EQ(status.project->name, "Untitled Vocal");
    ASSERT_EQ(status.project->tracks.size(), 1u);
    EXPECT_EQ(status.project->tracks[0].name, "Lead Vocal");
    EXPECT_TRUE(status.project->tracks[0].clips.empty());
    EXPECT_EQ(state->selected_track, status.project->tracks[0].id);
    EXPECT_FALSE(status.dirty) << "a blank project asks nobody to save it";
    EXPECT_FALSE(selected_clip_asset(*state));
    EXPECT_TRUE(state->analysis_used_yin);
    EXPECT_EQ(state->job_hub.render_sequence, 0u);
    EXPECT_EQ(state->progress_phase, kIdlePhase);
}

// The expected detail is not a fixed text. The same import or open is run directly on the same
// missing path, and its error must equal the one the notice carries.
TEST_F(AppStateBuild, AStartPathStartsTheJobItsExtensionNamesAndAMissingFileEndsInItsError) {
    // A separate engine for the direct runs, so that they touch nothing of the state under test.
    auto engine = testing::make_engine(testing::small_config(folder_.path()));
    ASSERT_NE(engine, nullptr);
    NoProgress sink;
    const auto import_error = [&](const fs::path& path) {
        auto imported = run_take_import_job(*engine, path, concurrency::new_cancel_token(), sink);
        return imported ? std::string() : imported.error().text;
    };
    const auto open_error = [&](const fs::path& path) {
        auto opened = open_project_file_session(path);
        return opened ? std::string() : opened.error().message();
    };
    struct Case {
        const char* name;
        bool opens;
    };
    // The extension is compared with its case: take.MELVANE is treated as audio and must end in
    // the import's error, while take.melvane goes to the project reader.
    for (const Case& c : {Case{"take.wav", false}, Case{"take.MELVANE", false}, Case{"take.melvane", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / c.name;
        auto state = build(startup(path));
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->ui.start_screen_open) << "the named file opens in front";
        EXPECT_EQ(state->progress_phase, 1);
        EXPECT_EQ(state->job_hub.generation, 2u);
        // The named file is still being opened by its job, so the blank project stands in until a
        // result arrives.
        EXPECT_EQ(read_session_status(state->session).project->name, "Untitled Vocal");
        ASSERT_TRUE(frames_until(*state, [&] { return state->notice.notice.has_value(); }));
        EXPECT_EQ(state->notice.notice->kind, NoticeKind::Error);
        const std::string expected = c.opens ? open_error(path) : import_error(path);
        ASSERT_FALSE(expected.empty());
        // The plain sentence names the missing file; the error's own text is its detail.
        EXPECT_EQ(state->notice.notice->text, std::string(c.name) + " was not found");
        EXPECT_EQ(state->notice.notice->detail, expected);
        EXPECT_EQ(state->progress_phase, kIdlePhase);
        EXPECT_TRUE(state->ui.start_screen_open) << "the failed open leaves the start screen";
    }
}

// The counterpart of the missing file: after a successful import the start screen stays closed and
// the opening mark is cleared.
TEST_F(AppStateBuild, ATakeNamedAtStartUpOpensWithTheStartScreenClosed) {
    const std::optional<fs::path> take = testing::make_sung_take(folder_ / "take.wav", 44100, 1);
    ASSERT_TRUE(take);
    auto state = build(startup(*take));
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->ui.start_screen_open);
    ASSERT_TRUE(frames_until(*state, [&] { return state->clip_correction.has_value(); }));
    EXPECT_FALSE(state->ui.start_screen_open);
    EXPECT_FALSE(state->start_path_opening);
    // The state goes while its first render runs.
    EXPECT_GT(state->job_hub.render_sequence, 0u);
}

TEST_F(AppStateBuild, AnUnknownStoredAppearanceWarnsOnTheFirstFrameAndFallsBackToDark) {
    // The unknown value is written before the store is moved into the kit, and the kit has it
    // before the build, so the first frame can already report it.
    kavri::PersistedStore store = kavri::PersistedStore::open(folder_ / "preferences.json");
    store.set_string("melvane.appearance", "neon");
    ui_.kit().attach_persisted(std::move(store));
    auto state = build_untitled();
    ASSERT_TRUE(state);
    frame(*state);
    ASSERT_TRUE(state->notice.notice);
    EXPECT_EQ(state->notice.notice->kind, NoticeKind::Warning);
    EXPECT_EQ(state->notice.notice->text, "Unrecognized saved appearance preference: neon");
    EXPECT_EQ(state->ui.appearance, 2);
}

// Values are set on the state alone and read back from the kit's store, so they can only have got
// there through the exit. Appearance 1 is stored as the word light, and the recent file as its
// path string.
TEST_F(AppStateBuild, TheExitStoresThePreferencesAndStopsTheAudioThread) {
    ui_.kit().attach_persisted(kavri::PersistedStore::open(folder_ / "preferences.json"));
    auto state = build_untitled();
    ASSERT_TRUE(state);
    state->ui.appearance = 1;
    state->ui.accent = 7;  // out of range: read as blue
    push_recent_path(state->recent_paths, folder_ / "take.wav");
    // Zero means that no job thread was still running when the exit returned.
    EXPECT_EQ(on_app_exit(*state, ui_.kit()), 0u);
    EXPECT_FALSE(state->audio.thread.joinable());
    const kavri::PersistedStore* saved = ui_.kit().persisted();
    EXPECT_EQ(saved->get_string("melvane.appearance"), "light");
    EXPECT_EQ(saved->get_string("melvane.accent"), "blue");
    EXPECT_EQ(saved->get_string_list("melvane.recent"), std::vector<std::string>{(folder_ / "take.wav").string()});
}

}  // namespace
}  // namespace app
