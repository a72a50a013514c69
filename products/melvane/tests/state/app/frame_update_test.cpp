#include "app/state/frame_update.hpp"

#include "app/actions/action_handler.hpp"
#include "app/state/jobs/job_bodies.hpp"
#include "state/app/app_fixtures.hpp"
#include "language_case.hpp"
#include "state/jobs/take_fixtures.hpp"

#include "kavri/window_requests.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;
using testing::silent_render;
using testing::stand_in_views;

// Adds the two ends of the job channel to the application fixture: posting a result without a job,
// and reading a real job's result without a frame.
class FrameUpdate : public AppFixture {
protected:
    // The callback does nothing because the test runs the next frame itself; the message waits in
    // the hub until then.
    void post(AppState& state, JobMessage message) {
        post_job_result(state.job_hub.sender, [] {}, std::move(message));
    }
    // The first result of the hub's current generation, waiting up to 30 s;
    // its kind, or none.
    std::optional<std::uint8_t> next_current_result_kind(AppState& state) {
        // 1500 rounds of 20 ms make the 30 s. Draining takes the messages out of the hub, so a
        // frame run afterwards no longer finds them.
        for (int i = 0; i < 1500; ++i) {
            for (const JobMessage& m : drain_job_messages(state.job_hub)) {
                // Messages of kind 0 and those of an older generation are passed over; the first
                // other one decides, and the rest of its batch is lost.
                if (job_message_kind(m) != 0 && is_current_job_message(state.job_hub, m)) return job_message_kind(m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
};

// The action and the edited view copy of a discarded pass are held, not lost. After the first
// frame the accent is still 2 and one action waits; the second frame applies both although its own
// pass queues nothing.
TEST_F(FrameUpdate, ActionsOfADiscardedPassRunOnceAtTheKeptPass) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    // The pass after the current one is the pass that the next frame runs.
    ui_.discard_passes({ui_.kit().pass() + 1});
    int pass = 0;
    state->views = stand_in_views([&](ViewState& view) -> AppActionList {
        // From the second call on the view neither queues nor edits, so whatever the kept pass
        // applies must come from the first.
        if (++pass > 1) return {};
        view.about_open = true;
        return {action::SetAccent{1}};
    });
    frame(*state);
    EXPECT_EQ(state->ui.accent, 2) << "a discarded pass applies nothing";
    EXPECT_FALSE(state->ui.about_open);
    EXPECT_EQ(state->actions.size(), 1u);
    frame(*state);
    EXPECT_EQ(state->ui.accent, 1);
    EXPECT_TRUE(state->ui.about_open) << "the kept pass commits the copy the discarded pass edited";
    EXPECT_TRUE(state->actions.empty());
}

// Held actions are replaced, not added to, once the kept pass queues its own. Appearance therefore
// keeps its 2, and only the accent of the second pass is applied.
TEST_F(FrameUpdate, AKeptPassThatQueuesActionsReplacesThoseOfTheDiscardedPass) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    ui_.discard_passes({ui_.kit().pass() + 1});
    int pass = 0;
    state->views = stand_in_views([&](ViewState&) -> AppActionList {
        if (++pass == 1) return {action::SetAppearance{1}};
        return {action::SetAccent{3}};
    });
    frame(*state);
    frame(*state);
    EXPECT_EQ(state->ui.appearance, 2);
    EXPECT_EQ(state->ui.accent, 3);
}

// A render must match both the generation and the latest render sequence. Here the generation
// stays the same, and only the sequence tells the stale result from the current one.
TEST_F(FrameUpdate, AStaleRenderIsDroppedAndTheCurrentOneLoadsTheAudition) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    engine::PreviewOverview kept;
    // A rate no render here delivers marks the old overview: 1234 must survive the stale result
    // and give way to 48000 with the current one.
    kept.overview.sample_rate = 1234;
    state->preview_overview = kept;
    const std::uint64_t generation = state->job_hub.generation;
    const std::uint64_t old_sequence = state->job_hub.render_sequence;
    // The empty job posts nothing; it is there to advance the sequence past old_sequence.
    spawn_render_job(state->job_hub, [](JobContext) {});  // a newer render
    post(*state, RenderFinished{true, generation, old_sequence, 1, std::nullopt, testing::silent_live_render(1.0)});
    frame(*state);
    EXPECT_EQ(state->preview_overview->overview, kept.overview);

    post(*state, RenderFinished{true, generation, state->job_hub.render_sequence, 1, std::nullopt, testing::silent_live_render(1.0)});
    frame(*state);
    ASSERT_TRUE(state->preview_overview);
    EXPECT_EQ(state->preview_overview->overview.sample_rate, 48000u);
    EXPECT_TRUE(frames_until(*state, [&] { return is_audio_loaded(state->audio); }));
}

// Opening a project moves the hub to a new generation, so the import's message, which carries the
// old one, is ignored as a whole. It holds an error on purpose: had it been accepted, a notice
// would appear and the phase would leave 1.
TEST_F(FrameUpdate, AnImportSupersededByAnOpenIsDropped) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    const std::uint64_t generation = state->job_hub.generation;
    spawn_open_job(state->job_hub, [](JobContext) {});
    state->progress_phase = 1;
    post(*state, AudioImported{generation, std::unexpected(std::string("stale import")), folder_ / "take.wav"});
    frame(*state);
    EXPECT_FALSE(state->notice.notice);
    EXPECT_TRUE(state->recent_paths.empty());
    EXPECT_EQ(state->progress_phase, 1);
}

TEST_F(FrameUpdate, ProgressStoresThePhaseCodes) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    // Indexed by the phase number a job posts. The numbers are stored unchanged except for 3,
    // which becomes 5.
    const std::uint8_t codes[] = {0, 1, 2, 5, 4};
    for (std::uint8_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(static_cast<int>(index));
        post(*state, JobProgress{index, 0.25f, state->job_hub.generation});
        frame(*state);
        EXPECT_EQ(state->progress_phase, codes[index]);
        EXPECT_EQ(state->progress_fraction, 0.25f);
    }
}

// Every result is a failure, so that each case also leaves an error notice. A render must not end
// the progress, since it may finish while another job is still showing its own: phase 2 and
// fraction 0.5 stay, where the others reset them to 6 and 0.
TEST_F(FrameUpdate, EveryAcceptedResultButARenderEndsTheProgress) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    // Taken once for all cases: a failed result starts no new generation, so the later messages
    // still count as current.
    const std::uint64_t g = state->job_hub.generation;
    const std::uint64_t s = state->job_hub.render_sequence;
    const auto failed = [](const char* text) { return std::unexpected(std::string(text)); };
    struct Case {
        const char* name;
        JobMessage message;
        bool idle_after;
    };
    std::vector<Case> cases;
    cases.push_back({"demo", DemoLoaded{g, failed("demo")}, true});
    cases.push_back({"import", AudioImported{g, failed("import"), "a.wav"}, true});
    cases.push_back({"open", ProjectOpened{g, failed("open"), "a.melvane"}, true});
    cases.push_back({"render", RenderFinished{false, g, s, 0, std::nullopt, failed("render")}, false});
    cases.push_back({"re-analysis", ReanalysisFinished{DetectorChoice::Yin, g, failed("re-analysis")}, true});
    cases.push_back({"re-segmentation", ResegmentFinished{g, failed("re-segmentation")}, true});
    cases.push_back({"guide", GuideAnalysed{g, failed("guide")}, true});
    cases.push_back({"export", ExportFinished{g, failed("export")}, true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the one before may have reset it.
        state->progress_phase = 2;
        state->progress_fraction = 0.5f;
        post(*state, std::move(c.message));
        frame(*state);
        EXPECT_EQ(state->progress_phase, c.idle_after ? 6 : 2);
        EXPECT_EQ(state->progress_fraction, c.idle_after ? 0.0f : 0.5f);
        ASSERT_TRUE(state->notice.notice);
        EXPECT_EQ(state->notice.notice->kind, NoticeKind::Error);
        // A file that did not open shows a plain sentence and keeps the error as its detail.
        const bool file = std::string_view(c.name) == "import" || std::string_view(c.name) == "open";
        // Each error text equals the name of its case, so one comparison checks that the notice
        // belongs to this message and not to the previous one.
        EXPECT_EQ(file ? state->notice.notice->detail : state->notice.notice->text, c.name);
    }
}

// The overview of the take being analysed keeps the progress and lasts until the import's result.
TEST_F(FrameUpdate, TheIncomingOverviewShowsUntilTheImportEnds) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    const std::uint64_t g = state->job_hub.generation;
    auto overview = std::make_shared<const engine::WaveformOverview>();
    state->progress_phase = 2;
    state->progress_fraction = 0.3f;
    post(*state, TakeOverviewReady{g, overview});
    frame(*state);
    // Compares the pointers: the state must hold this very object, which also tells it from the
    // equally empty overview posted next.
    EXPECT_EQ(state->incoming_overview, overview);
    EXPECT_EQ(state->progress_phase, 2);
    EXPECT_EQ(state->progress_fraction, 0.3f);
    // One generation ahead of the hub, so the message does not match and the first overview has to
    // stay.
    post(*state, TakeOverviewReady{g + 1, std::make_shared<const engine::WaveformOverview>()});
    frame(*state);
    EXPECT_EQ(state->incoming_overview, overview) << "another generation's is dropped";
    // Even a failed import ends the wait, and the overview goes with it.
    post(*state, AudioImported{g, std::unexpected(std::string("failed")), "a.wav"});
    frame(*state);
    EXPECT_FALSE(state->incoming_overview);
}

// A single path is written out in full, while several are only counted: three stems give "3 studio
// files". The text comes from the message alone, and the test creates none of these files.
TEST_F(FrameUpdate, AFinishedExportNamesItsFileOrCountsThem) {
    auto state = build_untitled();
    ASSERT_TRUE(state);
    struct Case {
        const char* name;
        std::vector<fs::path> written;
        std::string expected;
    };
    const Case cases[] = {
        {"one file", {"/mixes/take.wav"}, "Exported /mixes/take.wav"},
        {"stems", {"/mixes/a-lead.wav", "/mixes/a-harmony-1.wav", "/mixes/a-harmony-2.wav"},
         "Exported 3 studio files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        post(*state, ExportFinished{state->job_hub.generation, c.written});
        frame(*state);
        ASSERT_TRUE(state->notice.notice);
        EXPECT_EQ(state->notice.notice->kind, NoticeKind::Success);
        EXPECT_EQ(state->notice.notice->text, c.expected);
    }
}

// Both files are dropped before one frame. For take.melvane the second file would have given an
// import, so a result of kind 3 shows that the first was used. The spelling in capitals counts as
// audio and gives kind 2.
TEST_F(FrameUpdate, OnlyTheFirstDroppedFileIsUsedAndItsExtensionChoosesTheJob) {
    struct Case {
        const char* name;
        std::uint8_t kind;  // of the job's result
    };
    for (const Case& c : {Case{"take.MELVANE", 2}, Case{"take.melvane", 3}}) {
        SCOPED_TRACE(c.name);
        auto state = build_untitled();
        ASSERT_TRUE(state);
        const fs::path first = folder_ / c.name;
        kavri::record_dropped_file(ui_.kit(), {first});
        kavri::record_dropped_file(ui_.kit(), {folder_ / "other.wav"});
        frame(*state);
        EXPECT_EQ(state->progress_phase, 1);
        // Neither file exists, but a failed job posts its result too, and only its kind matters
        // here. No frame may run before this, as it would take the result first.
        EXPECT_EQ(next_current_result_kind(*state), c.kind);
        // The second file was taken with the first and is not kept for a later frame.
        EXPECT_TRUE(kavri::take_dropped_files(ui_.kit()).empty());
    }
}

// With no job running and an analysis present, the answer is the detector that analysis used.
// While a file is being opened or analysed, or with nothing analysed yet, it depends on the
// runtime alone: phase 1 with an old YIN analysis and the runtime present gives false.
TEST(DetectorName, TheDetectorThatRunsFromTheFirstFrameOfAnAnalysis) {
    struct Case {
        const char* name;
        std::uint8_t phase;
        bool analysed;
        bool used_yin;
        bool runtime;
        bool yin;
    };
    const Case cases[] = {
        {"an empty project with the runtime", kIdlePhase, false, true, true, false},
        {"an empty project without it", kIdlePhase, false, true, false, true},
        {"the first frame of an import, the old analysis by YIN", 1, true, true, true, false},
        {"analysing", 2, true, true, true, false},
        {"the analysis fell back to YIN", kIdlePhase, true, true, true, true},
        {"the neural analysis, rendering", 3, true, false, true, false},
        {"analysing without the runtime", 2, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detector_is_yin(c.phase, c.analysed, c.used_yin, c.runtime), c.yin);
    }
}

// Runs real jobs on files that exist but cannot be read, and checks that the failure reaches the
// notice and leaves the recent list empty.
TEST_F(FrameUpdate, OnlyAFileThatOpenedJoinsTheRecentFiles) {
    struct Case {
        const char* name;
        const char* contents;
        bool project;
    };
    const Case cases[] = {
        {"x.melvane", "not a bundle\n", true},
        {"empty.wav", "", false},
        {"text.wav", "plain text, no audio\n", false},
        {"header.wav", "RIFF\x24\x00\x00\x00WAVEfmt ", false},
        {"empty.melvane", "", true},
        {"zip.melvane", "PK\x03\x04 truncated", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = build_untitled();
        ASSERT_TRUE(state);
        const fs::path path = folder_ / c.name;
        // The temporary stream closes at the end of the statement, so the contents are on disk
        // before the job opens the file.
        std::ofstream(path) << c.contents;
        FileCommand command = c.project ? FileCommand{OpenProject{path}} : FileCommand{ImportAudio{path}};
        // Applied directly, without a view or a pass; the job's result is then picked up by the
        // frames below.
        apply_app_action(*state, ui_.kit(), action::RunFileCommand{std::move(command)});
        ASSERT_TRUE(frames_until(*state, [&] { return state->notice.notice.has_value(); }));
        EXPECT_EQ(state->notice.notice->kind, NoticeKind::Error);
        EXPECT_TRUE(state->recent_paths.empty());
        // One plain sentence naming the file; the decoder's or bundle reader's text kept apart.
        const std::string plain = c.project ? std::string(c.name) + " is not a Melvane project"
                                            : std::string(c.name) + " is not an audio file this program can read";
        EXPECT_EQ(state->notice.notice->text, plain);
        EXPECT_FALSE(state->notice.notice->detail.empty());
        EXPECT_EQ(state->notice.notice->detail.find(c.name), std::string::npos) << "the detail is the error's own text";
    }
}

// A take cut short is named as damaged, in the user's language, not as
// something that is no audio at all.
TEST_F(FrameUpdate, ATruncatedTakeGetsTheDamagedFileText) {
    const auto whole = testing::make_sung_take(folder_ / "whole.wav", 44100, 1);
    if (!whole) GTEST_SKIP() << "sox could not make the test take";
    const fs::path path = folder_ / "cut.wav";
    fs::copy_file(*whole, path);
    // Half the bytes are cut from the end, so the header still declares the full length and the
    // audio stops short of it.
    fs::resize_file(path, fs::file_size(path) / 2);
    const testing::LanguageCase cases[] = {
        {"English", kavri::UiLanguage::English,
         "cut.wav is damaged or incomplete: its audio ends early or cannot be decoded. Open a complete copy of the "
         "file."},
        {"German", kavri::UiLanguage::German,
         "cut.wav ist beschädigt oder unvollständig: Die Audiodaten enden zu früh oder lassen sich nicht dekodieren. "
         "Öffnen Sie eine vollständige Kopie der Datei."},
    };
    for (const testing::LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = build_untitled();
        ASSERT_TRUE(state);
        // Set before the command, so that the notice is worded in this language.
        state->ui.ui_language = c.language;
        apply_app_action(*state, ui_.kit(), action::RunFileCommand{ImportAudio{path}});
        ASSERT_TRUE(frames_until(*state, [&] { return state->notice.notice.has_value(); }));
        EXPECT_EQ(state->notice.notice->kind, NoticeKind::Error);
        EXPECT_EQ(state->notice.notice->text, c.text);
        // The same English fragment is expected in both cases: only the sentence is translated,
        // while the detail keeps the decoder's own words.
        EXPECT_NE(state->notice.notice->detail.find("audio declares"), std::string::npos);
    }
}

}  // namespace
}  // namespace app
