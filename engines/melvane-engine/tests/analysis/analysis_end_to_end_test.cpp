// The sung take linked into a new session, analysed through the engine
// object and stored: the four sung notes come back where they were sung.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "../fixtures/scoped_variable.hpp"
#include "build_paths.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "pitch/analysis/swiftf0_detector.hpp"
#include "platform/process_memory.hpp"
#include "session_take.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::kTakeNotes;
using engine_test::ScopedVariable;
using engine_test::SessionTake;

// Analyses the take with `config` and checks what the session then holds.
void expect_sung_notes_stored(SessionTake& t, const EngineConfig& config, pitch::PitchDetectorKind detector) {
    const auto engine = t.engine(config);
    ASSERT_NE(engine, nullptr);
    const std::uint64_t revision = t.session->revision;

    const auto outcome = analyze_asset(*engine, *t.session, t.asset().id, concurrency::new_cancel_token());
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->detector, detector);
    EXPECT_EQ(outcome->commit.previous_revision, revision);
    EXPECT_EQ(outcome->commit.revision, revision + 1);
    EXPECT_EQ(outcome->commit.project_id, t.session->state->project->id);

    const SessionSnapshot snapshot = snapshot_project_session(*t.session);
    EXPECT_EQ(snapshot.revision, revision + 1);
    ASSERT_EQ(snapshot.analyses.size(), 1u);
    const auto found = snapshot.analyses.find(t.asset().id);
    ASSERT_NE(found, snapshot.analyses.end());
    const AnalysisResult& analysis = *found->second;
    EXPECT_EQ(analysis.pitch_track.detector, detector);
    EXPECT_EQ(analysis.fingerprint, t.asset().fingerprint);

    // Within a quarter tone of the sung pitch (the notes carry vibrato) and
    // 40 ms of the sung onset (a few analysis hops of attack).
    const auto& notes = analysis.notes.notes;
    ASSERT_EQ(notes.size(), kTakeNotes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        const double cents = 1200.0 * std::log2(static_cast<double>(notes[i].center) / kTakeNotes[i].hz);
        EXPECT_LE(std::abs(cents), 50.0) << notes[i].center << " Hz";
        const double start = static_cast<double>(notes[i].range.start) / analysis.notes.rate;
        EXPECT_NEAR(start, kTakeNotes[i].start_seconds, 0.040);
    }
}

// The sung take in a session, with the default runtime search reaching the
// build's runtime folder; skips when the build has no model or runtime.
#define SWIFTF0_SESSION_TAKE(name)                                                                              \
    if (!pitch::swiftf0_model_carried()) GTEST_SKIP() << "this build carries no pitch model";                 \
    if (!fs::exists(fs::path(build_paths::kRuntimeDir) / "libonnxruntime.so.1")) GTEST_SKIP() << "no ONNX Runtime in the build"; \
    SESSION_TAKE(name);                                                                                         \
    const ScopedVariable variable("ORT_DYLIB_PATH", nullptr);                                                   \
    const ScopedVariable resources("MELVANE_RESOURCES", nullptr)

TEST(AnalysisEndToEnd, WithoutARuntimeYinFindsTheSungNotes) {
    SESSION_TAKE(t);
    expect_sung_notes_stored(t, t.config, pitch::PitchDetectorKind::Yin);
}

TEST(AnalysisEndToEnd, WithTheBuildsRuntimeAndModelSwiftF0FindsTheSungNotes) {
    SWIFTF0_SESSION_TAKE(t);
    expect_sung_notes_stored(t, default_engine_config(), pitch::PitchDetectorKind::SwiftF0);
}

// The detector keeps no working memory between analyses: after the sung
// take, a take eleven times as long (other thresholds, so the track cache
// misses) leaves the process's resident memory where the first left it,
// beyond its own decoded samples and track.
TEST(AnalysisEndToEnd, ALongerSwiftF0AnalysisLeavesResidentMemoryWhereTheFirstLeftIt) {
    SWIFTF0_SESSION_TAKE(t);
    const fs::path long_wav = fs::temp_directory_path() / ("long-take-" + std::to_string(::getpid()) + ".wav");
    ASSERT_TRUE(engine_test::run_tool({"sox", engine_test::sung_take()->wav.string(), long_wav.string(), "repeat", "10"}));
    SessionTake long_take(long_wav);
    ASSERT_TRUE(long_take.ready());
    const auto engine = t.engine(default_engine_config());
    ASSERT_NE(engine, nullptr);
    const auto analyse = [&](const SessionTake& take, float confidence) {
        const SessionSnapshot snapshot = snapshot_project_session(*take.session);
        PitchAnalysisSettings settings;
        settings.thresholds = kAssetAnalysisThresholds;
        settings.thresholds.confidence_threshold = confidence;
        const auto result = analyze_asset_pitch_cached(*engine, *snapshot.project, take.asset().id, settings,
                                                       pitch::kImportedTakeSegmentation,
                                                       concurrency::new_cancel_token());
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->pitch_track.detector, pitch::PitchDetectorKind::SwiftF0);
    };
    analyse(t, 0.5f);
    const auto first = platform::resident_bytes();
    ASSERT_TRUE(first.has_value());
    analyse(long_take, 0.45f);
    const auto second = platform::resident_bytes();
    ASSERT_TRUE(second.has_value());
    fs::remove(long_wav);
    std::printf("resident after the first analysis %.1f MiB, after the second %.1f MiB\n",
                static_cast<double>(*first) / (1 << 20), static_cast<double>(*second) / (1 << 20));
    // 16 MiB: the longer take's decoded samples (5.4 MiB) and its track stay cached.
    EXPECT_LT(*second, *first + (16u << 20));
}

}  // namespace
}  // namespace engine
