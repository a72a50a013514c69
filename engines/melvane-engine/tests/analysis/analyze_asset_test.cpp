/*
 * Drives analyze_asset with scripted detectors and checks which detector's result the session
 * stores, when a failed neural run is repeated with YIN, and what a failed analysis leaves behind.
 * A fake is put into the engine's detector registry before the analysis starts, and its behaviour
 * decides how the neural run ends. Evidence comes from three places: the outcome, a snapshot of
 * the session, and the engine's caches. A fresh SessionTake stands at revision 2, so one
 * successful store brings it to 3 and a failure that changes nothing leaves it at 2.
 */
#include "build_paths.hpp"
#include "engine/analysis/analyze_asset.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "../fixtures/scoped_variable.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/session/session_results.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "session_take.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::ScopedVariable;
using engine_test::SessionTake;
using pitch::PitchAnalysisError;
using pitch::PitchDetectorKind;

using Detection = std::expected<pitch::PitchTrack, PitchAnalysisError>;

// The take's YIN contour under the neural detector's kind.
Detection contour_of(const pcm::AudioBuffer& take, const pitch::DetectionThresholds& thresholds,
                     const concurrency::CancelToken& token) {
    // The detector is called directly and not through the engine, so this track does not land in
    // the pitch cache under the YIN key. yin_track_cached can therefore still tell a real fallback
    // from a fake success. Errors pass through unchanged.
    auto track = pitch::detect_pitch_yin(take, thresholds, token, {});
    if (track) track->detector = PitchDetectorKind::SwiftF0;
    return track;
}

// Stands in for the neural detector in the engine's registry; what `detect`
// does is the test's.
class FakeNeural final : public pitch::PitchDetector {
public:
    using Behaviour = std::function<Detection(const pcm::AudioBuffer&, const pitch::DetectionThresholds&,
                                              const concurrency::CancelToken&)>;
    explicit FakeNeural(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}

    PitchDetectorKind kind() const override { return PitchDetectorKind::SwiftF0; }
    Detection detect(const pcm::AudioBuffer& take, const pitch::DetectionThresholds& thresholds,
                     const concurrency::CancelToken& token, const pitch::ProgressCallback&,
                     const resample::ConversionBlocks&) const override {
        ++detections;
        return behaviour_(take, thresholds, token);
    }

    // Mutable because detect is const, and atomic so that the count holds whichever thread the
    // detector is called on.
    mutable std::atomic<int> detections = 0;

private:
    Behaviour behaviour_;
};

// Must run before the analysis, so that the registry already keeps the fake when it is asked for a
// neural detector. The opener moves the pointer out and so can deliver it only once. A failed
// assertion here returns from this helper alone; the calling test goes on.
void install(const EngineService& engine, std::shared_ptr<pitch::PitchDetector> detector) {
    const auto kept = engine.detectors().neural([&] { return std::move(detector); });
    ASSERT_TRUE(kept) << kept.error().message();
}

// Whether the pitch cache holds the take's YIN track: only a YIN run puts it there.
bool yin_track_cached(const EngineService& engine, const AudioAsset& asset) {
    // The key has to be built from the same thresholds that analyze_asset uses, or the lookup
    // would miss a track that is there. If the key cannot be made, the expectation records it and
    // the function returns false without dereferencing it.
    const auto key = digest_pitch_key(asset, PitchDetectorKind::Yin, kAssetAnalysisThresholds);
    EXPECT_TRUE(key);
    return key && engine.pitch_tracks().get(*key) != nullptr;
}

PitchAnalysisError inference_failure() { return {PitchAnalysisError::Kind::Inference, "scripted"}; }

// Checks the decision by itself, with no engine or session. Four kinds of analysis fault allow a
// retry, and only while the token is not set: the same inference fault gives true with a clear
// token and false with a set one. Cancellations and faults from the session, decoding, the import
// limit or the input do not retry, since another detector would not cure them.
TEST(AnalyzeAsset, OnlyTheDetectorsOwnFaultsRetryWithYin) {
    const auto analysis = [](PitchAnalysisError::Kind kind) {
        return EngineFault{EngineFault::Analysis{{kind, "detail"}}};
    };
    struct Case {
        const char* name;
        EngineFault fault;
        bool token_set;
        bool retries;
    };
    const Case cases[] = {
        {"runtime or model unavailable", analysis(PitchAnalysisError::Kind::ModelUnavailable), false, true},
        {"model identity", analysis(PitchAnalysisError::Kind::ModelIdentity), false, true},
        {"inference", analysis(PitchAnalysisError::Kind::Inference), false, true},
        {"the detector's resampling", analysis(PitchAnalysisError::Kind::Resample), false, true},
        {"inference while the token is set", analysis(PitchAnalysisError::Kind::Inference), true, false},
        {"an analysis that says it was cancelled", analysis(PitchAnalysisError::Kind::Cancelled), false, false},
        {"operation cancelled", EngineFault::cancelled(), false, false},
        {"note analysis cancelled",
         EngineFault{EngineFault::Notes{{pitch::NoteAnalysisError::Kind::Cancelled, {}}}}, false, false},
        {"a store the session refused", to_engine_fault(SessionError{SessionError::Revision{2, 3}}), false, false},
        {"a linked source that failed its check",
         to_engine_fault(SessionError{SessionError::Missing{"asset"}}), false, false},
        {"decoding", to_engine_fault(codec::AudioError::decode("truncated")), false, false},
        {"the import limit", EngineFault{EngineFault::ImportLimit{1 << 20, 1024}}, false, false},
        {"an unknown asset", EngineFault::invalid_input("unknown project asset"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(retries_with_yin(c.fault, c.token_set), c.retries);
    }
}

// With the build's runtime configured, the registry's neural detector runs
// first; how its run ends decides whether YIN runs and what is stored.
TEST(AnalyzeAsset, TheNeuralRunFallsBackToYinOnlyWhenTheDetectorFails) {
    if (!fs::exists(build_paths::kTestRuntime)) GTEST_SKIP() << "no ONNX Runtime in the build";
    struct Case {
        const char* name;
        // Gets the session, which a detector may edit while it runs.
        std::function<FakeNeural::Behaviour(EditingSession&)> behaviour;
        // When this is empty, error holds the full expected message; when it is set, error is not
        // looked at.
        std::optional<PitchDetectorKind> stored;  // none: the call fails
        std::string error;
        bool session_edited = false;
    };
    const Case cases[] = {
        {"a neural success is stored", [](EditingSession&) { return FakeNeural::Behaviour(contour_of); },
         PitchDetectorKind::SwiftF0, ""},
        {"an inference failure falls back to YIN",
         [](EditingSession&) {
             return [](const auto&, const auto&, const auto&) -> Detection {
                 return std::unexpected(inference_failure());
             };
         },
         PitchDetectorKind::Yin, ""},
        {"a reported cancellation is final",
         [](EditingSession&) {
             return [](const auto&, const auto&, const auto&) -> Detection {
                 return std::unexpected(PitchAnalysisError::cancelled());
             };
         },
         std::nullopt, "operation cancelled"},
        {"a failure after the token was set is final",
         [](EditingSession&) {
             // Sets the token while the detector runs, then reports a fault that would otherwise
             // lead to YIN. The set token rules out the retry, and the caller gets the inference
             // message, not the one for a cancelled operation.
             return [](const auto&, const auto&, const concurrency::CancelToken& token) -> Detection {
                 token.cancel();
                 return std::unexpected(inference_failure());
             };
         },
         std::nullopt, "pitch inference failed: scripted"},
        {"an edit committed while detecting refuses the store",
         [](EditingSession& session) {
             // The session is held by reference, which works because the SessionTake in the loop
             // body outlives the analysis. The rename moves the session from revision 2 to 3
             // during detection. The contour itself succeeds, so the refusal comes from the store,
             // which still expects revision 2.
             return [&session](const pcm::AudioBuffer& take, const pitch::DetectionThresholds& thresholds,
                               const concurrency::CancelToken& token) -> Detection {
                 const auto moved =
                     apply_edit_batch(session, {std::nullopt, {edit::SetProjectName{"Moved on"}}, std::nullopt});
                 // An EXPECT, because a fatal assertion needs a function that returns void and
                 // this lambda returns a Detection.
                 EXPECT_TRUE(moved) << moved.error().message();
                 return contour_of(take, thresholds, token);
             };
         },
         std::nullopt, "project edit expected revision 2, current revision is 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed assertion ends its own case only.
        [&] {
            // Each case gets its own session and engine, so revisions start at 2 and no track
            // cached by an earlier case can satisfy yin_track_cached.
            SessionTake t;
            ASSERT_TRUE(t.ready());
            EngineConfig config = t.config;
            config.onnx_runtime_path = build_paths::kTestRuntime;
            const auto engine = t.engine(config);
            ASSERT_NE(engine, nullptr);
            const auto neural = std::make_shared<FakeNeural>(c.behaviour(*t.session));
            install(*engine, neural);
            const SessionSnapshot before = snapshot_project_session(*t.session);
            ASSERT_EQ(before.revision, 2u);
            const auto token = concurrency::new_cancel_token();

            const auto outcome = analyze_asset(*engine, *t.session, t.asset().id, token);
            // Holds for every case: the neural detector is tried first, and a fallback does not
            // try it a second time.
            EXPECT_EQ(neural->detections, 1);
            const SessionSnapshot after = snapshot_project_session(*t.session);
            if (c.stored) {
                ASSERT_TRUE(outcome) << outcome.error().message();
                EXPECT_EQ(outcome->detector, *c.stored);
                EXPECT_EQ(outcome->commit.previous_revision, 2u);
                EXPECT_EQ(outcome->commit.revision, 3u);
                EXPECT_EQ(after.revision, 3u);
                ASSERT_EQ(after.analyses.size(), 1u);
                const AnalysisResult& stored = *after.analyses.at(t.asset().id);
                EXPECT_EQ(stored.pitch_track.detector, *c.stored);
                EXPECT_EQ(stored.fingerprint, t.asset().fingerprint);
                EXPECT_FALSE(stored.notes.notes.empty());
                // The cache must agree with the stored kind in both directions: a fallback leaves
                // a YIN track there, and a neural success must not have run YIN as well.
                EXPECT_EQ(yin_track_cached(*engine, t.asset()), *c.stored == PitchDetectorKind::Yin);
                return;
            }
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().message(), c.error);
            EXPECT_TRUE(after.analyses.empty());
            // Shows that YIN was not run at all, not merely that its result was left unstored.
            EXPECT_FALSE(yin_track_cached(*engine, t.asset()));
            if (c.session_edited) {
                // Revision 3 here is the detector's rename, not a stored analysis. A single undo
                // must bring back the project as it was before the call.
                EXPECT_EQ(after.revision, 3u);
                EXPECT_EQ(after.project->name, "Moved on");
                const auto undone = undo_edit(*t.session);
                ASSERT_TRUE(undone) << undone.error().message();
                EXPECT_EQ(*t.session->state->project, *before.project);
            } else {
                EXPECT_EQ(after.revision, before.revision);
                // Compares the project pointers, not the contents: a failed analysis must leave
                // the very same project object in place.
                EXPECT_EQ(after.project, before.project);
            }
        }();
    }
}

// The real opener behind the fake: a runtime that is found with a model file
// that is not the detector's fails in the detector, so YIN runs.
TEST(AnalyzeAsset, AFoundRuntimeWithAForeignModelRunsYin) {
    if (!fs::exists(build_paths::kTestRuntime)) GTEST_SKIP() << "no ONNX Runtime in the build";
    SESSION_TAKE(t);
    EngineConfig config = t.config;
    config.onnx_runtime_path = build_paths::kTestRuntime;
    config.swift_f0_model_path = t.asset().path;  // any file but the model
    const auto engine = t.engine(config);
    ASSERT_NE(engine, nullptr);
    // Needed for the test to mean anything: without a usable runtime YIN would run anyway, and the
    // model file would not be what caused it.
    ASSERT_TRUE(is_onnx_runtime_available(*engine));

    const auto outcome = analyze_asset(*engine, *t.session, t.asset().id, concurrency::new_cancel_token());
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->detector, PitchDetectorKind::Yin);
    EXPECT_EQ(t.session->state->analyses.at(t.asset().id)->pitch_track.detector, PitchDetectorKind::Yin);
    // A failed opening must leave no detector in the registry.
    EXPECT_EQ(engine->detectors().kept(), nullptr);
}

TEST(AnalyzeAsset, AMissingConfiguredRuntimeRunsYinAloneWhateverTheVariableSays) {
    struct Case {
        const char* name;
        const char* variable;
    };
    const Case cases[] = {
        {"no variable", nullptr},
        {"the variable names the build's runtime", build_paths::kTestRuntime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over this case only; the case without the variable needs no runtime and still
        // runs.
        if (c.variable != nullptr && !fs::exists(c.variable)) continue;
        const ScopedVariable variable("ORT_DYLIB_PATH", c.variable);
        SessionTake t;
        ASSERT_TRUE(t.ready());
        const auto engine = t.engine();
        ASSERT_NE(engine, nullptr);
        ASSERT_FALSE(is_onnx_runtime_available(*engine));
        // This fake would succeed if it were asked, so zero detections below mean that the neural
        // path was not entered, rather than that it failed and fell back.
        const auto neural = std::make_shared<FakeNeural>(contour_of);
        install(*engine, neural);

        const auto outcome = analyze_asset(*engine, *t.session, t.asset().id, concurrency::new_cancel_token());
        ASSERT_TRUE(outcome) << outcome.error().message();
        EXPECT_EQ(outcome->detector, PitchDetectorKind::Yin);
        EXPECT_EQ(outcome->commit.revision, 3u);
        EXPECT_EQ(neural->detections, 0);
        EXPECT_TRUE(yin_track_cached(*engine, t.asset()));
    }
}

TEST(AnalyzeAsset, FailuresOfTheSharedStagesStoreNothing) {
    if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
    struct Case {
        const char* name;
        bool cancelled;
        bool known_asset;
        std::string error;
    };
    const Case cases[] = {
        {"a cancelled job", true, true, "operation cancelled"},
        {"an asset the project lacks", false, false, "invalid input: unknown project asset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionTake t;
        ASSERT_TRUE(t.ready());
        const auto engine = t.engine();
        ASSERT_NE(engine, nullptr);
        const auto token = concurrency::new_cancel_token();
        // The token is set before the analysis begins, so the call must end with the cancellation
        // message although the asset is known.
        if (c.cancelled) token.cancel();
        // A newly made id belongs to no asset in the project, which brings out the unknown asset
        // error.
        const AssetId asset = c.known_asset ? t.asset().id : new_asset_id();
        const auto outcome = analyze_asset(*engine, *t.session, asset, token);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), c.error);
        EXPECT_EQ(t.session->revision, 2u);
        EXPECT_TRUE(t.session->state->analyses.empty());
    }
}

TEST(AnalyzeAsset, WithoutANoteCacheTheNotesAreComputedEachTimeAndStoredOnce) {
    if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
    SessionTake t;
    ASSERT_TRUE(t.ready());
    EngineConfig config = t.config;
    // With no budget the note cache cannot keep an entry, so the second analysis has to compute
    // the notes again. The spectrum lookups count those computations: 1 after the first call, 2
    // after the second.
    config.artifact_cache_bytes = 0;
    const auto engine = t.engine(config);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->note_sequences().budget(), 0u);
    const auto token = concurrency::new_cancel_token();

    const auto first = analyze_asset(*engine, *t.session, t.asset().id, token);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->commit.revision, 3u);
    const auto stored = t.session->state->analyses.at(t.asset().id);
    // Each computation of the notes asks for the note spectrum.
    EXPECT_EQ(engine->spectra().stats().lookups, 1u);

    const auto second = analyze_asset(*engine, *t.session, t.asset().id, token);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->detector, PitchDetectorKind::Yin);
    EXPECT_EQ(engine->spectra().stats().lookups, 2u);
    EXPECT_EQ(engine->note_sequences().stats().entries, 0u);
    // An equal result keeps the stored record: no new revision.
    EXPECT_EQ(second->commit.previous_revision, 3u);
    // Previous and new revision are both 3: the second call succeeds without a commit of its own.
    EXPECT_EQ(second->commit.revision, 3u);
    // Compares pointers, so the session must still hold the record of the first call and not an
    // equal copy of it.
    EXPECT_EQ(t.session->state->analyses.at(t.asset().id), stored);
}

}  // namespace
}  // namespace engine
