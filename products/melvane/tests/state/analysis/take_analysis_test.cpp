/*
 * Checks how an imported take is analysed and what the demo session makes of it. A key estimate is
 * turned into a target scale, a detector choice into pitch settings, and a take into an analysis
 * stored in its session. The analysis tests import a sung take into a new session, run it with a
 * progress sink, then compare the outcome with what the session holds. YIN steps in when the
 * neural detector cannot run, but not after a cancellation. The demo tests build on the same path
 * and also check that the written take is used again.
 */
#include "app/state/analysis/take_analysis.hpp"

#include "app/state/analysis/demo_session.hpp"
#include "app/state/analysis/take_session.hpp"
#include "state/jobs/take_fixtures.hpp"

#include "engine/model/project_creation.hpp"
#include "engine/session/project_session.hpp"
#include "harmony/scale_targets.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace app {
namespace {

using testing::TestFolder;

// Key and candidates are set separately, so a case can have alternatives but no key.
tonality::KeyEstimate key_estimate(std::optional<tonality::KeyCandidate> key,
                                   std::vector<tonality::KeyCandidate> candidates, float confidence) {
    tonality::KeyEstimate estimate;
    estimate.key = key;
    estimate.candidates = std::move(candidates);
    estimate.confidence = confidence;
    return estimate;
}

TEST(ClipScaleTarget, FollowsAConfidentKeyOrFallsBackToChromatic) {
    // The second field counts semitones up from C: 9 is A and 2 is D, as the expected scales below
    // show.
    const tonality::KeyCandidate a_minor{1.0f, 9, tonality::KeyMode::Minor};
    const tonality::KeyCandidate d_major{0.9f, 2, tonality::KeyMode::Major};
    // A default scale is chromatic on C, the fallback that the doubtful cases must reach.
    const harmony::Scale chromatic{};
    struct Case {
        const char* name;
        tonality::KeyEstimate key;
        harmony::Scale expected;
    };
    // The first two rows stand on either side of the limit: 0.45 still takes A minor, 0.44 does
    // not. Without a key the first candidate counts, so {D major, A minor} at 0.6 gives D major.
    // High confidence alone is not enough: 0.9 with no key and no candidates stays chromatic. NaN
    // compares false with every number and must end in the fallback too.
    const Case cases[] = {
        {"confidence 0.45 takes the key", key_estimate(a_minor, {a_minor, d_major}, 0.45f),
         {harmony::Note::A, {harmony::ScaleKind::Tag::Minor}}},
        {"confidence 0.44 is chromatic on C", key_estimate(a_minor, {a_minor, d_major}, 0.44f), chromatic},
        {"a major key", key_estimate(d_major, {d_major}, 0.9f), {harmony::Note::D, {harmony::ScaleKind::Tag::Major}}},
        {"no key: the first alternative", key_estimate(std::nullopt, {d_major, a_minor}, 0.6f),
         {harmony::Note::D, {harmony::ScaleKind::Tag::Major}}},
        {"no key and no alternative", key_estimate(std::nullopt, {}, 0.9f), chromatic},
        {"a NaN confidence", key_estimate(a_minor, {a_minor}, std::numeric_limits<float>::quiet_NaN()), chromatic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_clip_scale_target(c.key), c.expected);
    }
}

// Counts what an analysis reports and can cancel at its first report.
struct CountingSink final : codec::JobProgressSink {
    void post_job_progress(std::uint8_t phase, float fraction) override {
        // The report is stored before the callback runs, so a report that triggers the
        // cancellation is itself counted.
        posts.emplace_back(phase, fraction);
        // Calling an empty std::function throws, and most cases set no callback.
        if (on_post) on_post();
    }
    std::vector<std::pair<std::uint8_t, float>> posts;
    std::function<void()> on_post;
};

// A new session with the take imported.
struct ImportedTake {
    engine::EditingSession session;
    engine::AssetId asset;
};

// Problems are recorded as test failures and answered with none, so the caller has to assert the
// result before using it.
std::optional<ImportedTake> imported(const engine::EngineService& engine, const std::filesystem::path& take) {
    auto session = engine::create_project_session("Take", 44100);
    EXPECT_TRUE(session) << session.error().message();
    if (!session) return std::nullopt;
    auto asset = engine::import_project_clip(engine, *session, take, concurrency::new_cancel_token());
    EXPECT_TRUE(asset) << asset.error().message();
    if (!asset) return std::nullopt;
    // The asset id is only meaningful together with the session that imported it, so the two
    // travel as a pair.
    return ImportedTake{*std::move(session), *asset};
}

TEST(TakeAnalysis, DetectorFallbackByRuntime) {
    TestFolder folder;
    SUNG_TAKE(take, folder / "take.wav", 44100, 1);
    struct Case {
        const char* name;
        bool needs_runtime;
        // A function, so that the configuration is made only for rows that run; a row skipped for
        // want of the runtime never asks for one.
        std::function<engine::EngineConfig()> config;
        bool cancel_at_first_report;
        std::optional<DetectorChoice> detector;  // none: the analysis fails
        std::string error;
    };
    const Case cases[] = {
        {"runtime path missing: YIN alone", false, [&] { return testing::small_config(folder.path()); }, false,
         DetectorChoice::Yin, ""},
        {"runtime present, model that fails to load: YIN", true,
         [&] {
             engine::EngineConfig config = testing::small_config(folder.path(), testing::build_runtime());
             config.swift_f0_model_path = *take;  // any file but the model
             return config;
         },
         false, DetectorChoice::Yin, ""},
        {"cancelled during the neural run: no YIN run", true,
         [&] { return testing::small_config(folder.path(), testing::build_runtime()); }, true, std::nullopt,
         "operation cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop goes on with the next row, where GTEST_SKIP would leave the whole test and drop
        // the remaining rows.
        if (c.needs_runtime && !testing::build_runtime()) {
            std::cout << "skipped '" << c.name << "': no ONNX Runtime in the build\n";
            continue;
        }
        // Only a neural run that starts can be cancelled inside.
        if (c.cancel_at_first_report && !pitch::swiftf0_model_carried()) {
            std::cout << "skipped '" << c.name << "': this build carries no pitch model\n";
            continue;
        }
        // Each row has its own engine and session, so neither a detector kept by the engine nor a
        // stored analysis carries over from the row before.
        const auto engine = testing::make_engine(c.config());
        ASSERT_NE(engine, nullptr);
        auto t = imported(*engine, *take);
        ASSERT_TRUE(t);
        const auto token = concurrency::new_cancel_token();
        CountingSink sink;
        // Cancels from within the analysis, on its first report, so the run has already begun and
        // no timing is involved.
        if (c.cancel_at_first_report) sink.on_post = [&] { token.cancel(); };

        const auto outcome = analyze_take_with_fallback(*engine, t->session, t->asset, token, &sink);
        // Whichever detector reports, the phase is the same and the fraction stays within 0 and 1.
        for (const auto& [phase, fraction] : sink.posts) {
            EXPECT_EQ(phase, 2);
            EXPECT_GE(fraction, 0.0f);
            EXPECT_LE(fraction, 1.0f);
        }
        if (c.detector) {
            ASSERT_TRUE(outcome) << outcome.error().message();
            EXPECT_EQ(outcome->detector, *c.detector);
            EXPECT_EQ(outcome->analysis->pitch_track.detector, pitch::PitchDetectorKind::Yin);
            // The analysis handed back is also the one the session stores under the take's asset
            // id.
            EXPECT_EQ(t->session.state->analyses.at(t->asset), outcome->analysis);
            EXPECT_FALSE(outcome->analysis->notes.notes.empty());
            EXPECT_FALSE(sink.posts.empty());
            continue;
        }
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), c.error);
        // A cancelled analysis leaves nothing behind in the session.
        EXPECT_TRUE(t->session.state->analyses.empty());
        // One attempt reported: the neural run's first report, and nothing after the cancellation.
        EXPECT_EQ(sink.posts.size(), 1u);
        // The engine still keeps its detector after the cancellation, so giving up a run does not
        // throw it away.
        EXPECT_NE(engine->detectors().kept(), nullptr);
    }
}

TEST(TakeAnalysis, BothDetectorsUseTheApplicationsThresholds) {
    const AnalysisRequest request;
    for (DetectorChoice choice : {DetectorChoice::Neural, DetectorChoice::Yin}) {
        // Both choices start from the same default request, so the detector is the only difference
        // between them.
        AnalysisRequest r = request;
        r.detector = choice;
        const engine::PitchAnalysisSettings settings = detector_settings(r);
        EXPECT_EQ(settings.use_yin, choice == DetectorChoice::Yin ? 1 : 0);
        // These values have exact binary forms, so comparing floats for equality is sound here.
        EXPECT_EQ(settings.thresholds.min_hz, 46.875f);
        EXPECT_EQ(settings.thresholds.max_hz, 2093.75f);
        EXPECT_EQ(settings.thresholds.confidence_threshold, 0.5f);
        EXPECT_EQ(settings.thresholds.min_level_dbfs, -65.0f);
        EXPECT_TRUE(settings.thresholds.repair_isolated_errors);
        // The model path stays empty for the neural choice as well: these settings name no model
        // file.
        EXPECT_TRUE(settings.model_path.empty());
    }
}

TEST(DemoSession, ReusesTheWrittenTakeAndIsAnalysedByYinWithoutRuntime) {
    TestFolder folder;
    const auto engine = testing::make_engine(testing::small_config(folder.path()));
    ASSERT_NE(engine, nullptr);
    const auto work = folder / "work";
    const auto token = concurrency::new_cancel_token();

    auto first = build_demo_session(*engine, work, token);
    ASSERT_TRUE(first) << first.error().message();
    // The word struct is needed because stat is also the name of the function.
    struct stat before {};
    ASSERT_EQ(::stat(first->path.c_str(), &before), 0);
    auto second = build_demo_session(*engine, work, token);
    ASSERT_TRUE(second) << second.error().message();
    struct stat after {};
    ASSERT_EQ(::stat(second->path.c_str(), &after), 0);
    // A file put in place of the old one would normally have another inode, and one written over
    // would have a new modification time. Both must stay as they were.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // The second session is examined, so a session made from the existing file is shown to be
    // complete.
    const engine::Project& project = *second->session.state->project;
    EXPECT_EQ(project.name, "Vuvizavir Vocal Take");
    EXPECT_EQ(project.render_settings.sample_rate, 44100u);
    ASSERT_EQ(project.tracks.size(), 1u);
    EXPECT_EQ(project.tracks.front().name, "Lead Vocal");
    ASSERT_EQ(project.tracks.front().clips.size(), 1u);
    EXPECT_EQ(project.tracks.front().clips.front().name, "Vuvizavir Take");
    EXPECT_EQ(second->analysis.detector, DetectorChoice::Yin);
    EXPECT_EQ(second->overview.levels.front().size(), 420u);
    EXPECT_FALSE(second->correction.notes.empty());
    EXPECT_EQ(second->path.filename(), "studio-singing-demo-v5.wav");
}

TEST(DemoSession, ACancelledBuildEndsCancelled) {
    TestFolder folder;
    const auto engine = testing::make_engine(testing::small_config(folder.path()));
    ASSERT_NE(engine, nullptr);
    const auto token = concurrency::new_cancel_token();
    // Cancelled before the build starts, so the result does not depend on how fast the build runs.
    token.cancel();
    auto built = build_demo_session(*engine, folder / "work", token);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "operation cancelled");
}

}  // namespace
}  // namespace app
