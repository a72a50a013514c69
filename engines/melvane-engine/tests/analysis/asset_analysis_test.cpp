#include "build_paths.hpp"
#include "engine/analysis/asset_analysis.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../fixtures/sung_take.hpp"
#include "engine/analysis/neural_detector.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/analysis/yin_detector.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::sung_take;
using Post = std::pair<std::uint8_t, float>;

// Records each post in arrival order, so a test can compare the whole sequence and not just the
// last value.
class Posts final : public codec::JobProgressSink {
public:
    void post_job_progress(std::uint8_t phase, float fraction) override { posts.emplace_back(phase, fraction); }
    // Hands over the posts and leaves an empty list behind, so each check sees just what arrived
    // since the previous take().
    std::vector<Post> take() { return std::exchange(posts, {}); }

    std::vector<Post> posts;
};

// Stands in for the neural detector: calls its progress with `calls`, then
// returns the YIN contour of the take under the neural kind.
class ScriptedDetector final : public pitch::PitchDetector {
public:
    // An empty script, the default, lets YIN's own progress through; see detect.
    explicit ScriptedDetector(std::vector<std::pair<std::uint64_t, std::uint64_t>> calls = {})
        : calls_(std::move(calls)) {}

    pitch::PitchDetectorKind kind() const override { return pitch::PitchDetectorKind::SwiftF0; }

    // Without a script the caller's progress goes straight to YIN. With one, YIN gets an empty
    // callback, so the caller hears the scripted pairs and nothing else.
    std::expected<pitch::PitchTrack, pitch::PitchAnalysisError> detect(
        const pcm::AudioBuffer& take, const pitch::DetectionThresholds& thresholds,
        const concurrency::CancelToken& token, const pitch::ProgressCallback& progress,
        const resample::ConversionBlocks&) const override {
        // Counted on entry, so a detection that fails or is cancelled counts too.
        ++detections;
        if (calls_.empty()) {
            auto track = pitch::detect_pitch_yin(take, thresholds, token, progress);
            // YIN labels the track as its own; the label is changed to agree with kind(), which
            // tests of the neural path check in the result.
            if (track) track->detector = pitch::PitchDetectorKind::SwiftF0;
            return track;
        }
        // Pairs are passed on unaltered, including a total of zero, because the handling of that
        // case is under test.
        for (const auto& [done, total] : calls_) {
            // A silent request may hand over an empty callback, so it is tested before the call.
            if (progress) progress(done, total);
        }
        auto track = pitch::detect_pitch_yin(take, thresholds, token, {});
        if (track) track->detector = pitch::PitchDetectorKind::SwiftF0;
        return track;
    }

    // Mutable because detect is const and still has to count; atomic so that counts from other
    // threads are not lost.
    mutable std::atomic<int> detections = 0;

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls_;
};

// The sung take copied into a folder of its own (so a test may edit it),
// linked as the project's one asset, and an engine without an ONNX Runtime.
class TakeFixture {
public:
    // The process id separates test processes running at the same time, and the serial separates
    // fixtures within one process: process 1234 gets asset-analysis-1234-0, then
    // asset-analysis-1234-1.
    TakeFixture() {
        static std::atomic<int> serial = 0;
        folder_ = fs::temp_directory_path() /
                  ("asset-analysis-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(folder_);
        take_ = folder_ / "take.wav";
        // Dereferences the shared take, so a test must check sung_take() before it builds a
        // fixture.
        fs::copy_file(sung_take()->wav, take_);
        // Names a file that does not exist. A configured path wins over the environment and the
        // search folders, so neural opening fails here even on a machine with a runtime installed.
        config.onnx_runtime_path = folder_ / "no-runtime.so.1";
        // Linking records the identity of the copied bytes, so it has to follow the copy. A
        // constructor cannot use ASSERT, so a failure leaves the asset list empty and the test
        // checks for that.
        const auto linked = link_audio_asset(take_, import_decode_limits(config), config.packet_frame_capacity, token);
        EXPECT_TRUE(linked) << linked.error().message();
        if (linked) project.assets = {*linked};
    }
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    ~TakeFixture() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Needs a linked asset: front() on an empty list is undefined, hence the check for empty
    // assets after construction.
    const AudioAsset& asset() const { return project.assets.front(); }

    // Each call builds a new engine with its own caches and detector registry, so a test that
    // wants a cold start asks for another one. Returns null on failure, which callers assert
    // against.
    std::shared_ptr<const EngineService> engine() {
        auto built = build_engine(config, default_asset_importer(), 2);
        EXPECT_TRUE(built) << built.error().message();
        return built ? *built : nullptr;
    }

    // `detector` put into the engine's registry as its neural detector.
    static void install(const EngineService& engine, std::shared_ptr<pitch::PitchDetector> detector) {
        // The registry runs this opener just when it holds no detector. Installing after a
        // successful neural opening would therefore leave the earlier detector in place.
        const auto kept = engine.detectors().neural([&] { return std::move(detector); });
        EXPECT_TRUE(kept) << kept.error().message();
    }

    // A use_yin of 0 asks for the neural detector and 1 for YIN. Thresholds stay at their
    // defaults, so two calls with the same use_yin name the same cached track.
    std::expected<AnalysisResult, EngineFault> analyze(const EngineService& engine, std::uint8_t use_yin,
                                                       const AnalysisProgress& progress = {}) {
        PitchAnalysisSettings settings;
        settings.use_yin = use_yin;
        return analyze_asset_pitch_cached(engine, project, asset().id, settings, pitch::kImportedTakeSegmentation,
                                          token, progress);
    }

    // Rewrites one byte in the middle of the take, keeping its length.
    void edit_take() {
        // Opening for both reading and writing keeps the existing contents, where an output stream
        // alone would truncate the file.
        std::fstream file(take_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(4000);
        const char old = static_cast<char>(file.get());
        // The read moved the position on by one, and a file stream needs a seek between reading
        // and writing.
        file.seekp(4000);
        // Flipping the lowest bit guarantees a different byte whatever was there: 0x10 becomes
        // 0x11, and 0x11 becomes 0x10. The length stays equal, so a size comparison cannot notice
        // the edit.
        file.put(static_cast<char>(old ^ 0x01));
    }

    EngineConfig config = default_engine_config();
    Project project;
    concurrency::CancelToken token = concurrency::new_cancel_token();

private:
    fs::path folder_;
    fs::path take_;
};

// A macro and not a function, because GTEST_SKIP and ASSERT return from the function they stand
// in, and because it declares `t` in the test. The take is checked first since the fixture
// dereferences it.
#define TAKE_FIXTURE()                                                   \
    if (!sung_take()) GTEST_SKIP() << "the sung take could not be made"; \
    TakeFixture t;                                                       \
    ASSERT_FALSE(t.project.assets.empty())

// One request fills the caches, then the same request is repeated with each kind of progress; the
// detector's count must stay at one throughout.
TEST(AssetAnalysis, ASecondIdenticalRequestIsServedFromTheCaches) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    const auto neural = std::make_shared<ScriptedDetector>();
    TakeFixture::install(*engine, neural);
    Posts sink;

    const auto first = t.analyze(*engine, 0, {AnalysisProgress::TakeImport{sink}});
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(neural->detections, 1);
    EXPECT_EQ(first->asset, t.asset().id);
    EXPECT_EQ(first->fingerprint, t.asset().fingerprint);
    EXPECT_EQ(first->pitch_track.detector, pitch::PitchDetectorKind::SwiftF0);
    EXPECT_EQ(first->notes.notes.size(), engine_test::kTakeNotes.size());
    const std::vector<Post> detecting = sink.take();
    // Two posts at least, so the opening 0 and the closing 1 checked below are separate reports.
    ASSERT_GE(detecting.size(), 2u);
    for (std::size_t i = 0; i < detecting.size(); ++i) {
        EXPECT_EQ(detecting[i].first, kPitchAnalysisPhase);
        if (i > 0) {
            // Equal neighbours are allowed: progress may stand still but not go back.
            EXPECT_GE(detecting[i].second, detecting[i - 1].second);
        }
    }
    EXPECT_EQ(detecting.front().second, 0.0f);
    EXPECT_EQ(detecting.back().second, 1.0f);

    struct Case {
        const char* name;
        AnalysisProgress progress;
        std::vector<Post> posts;
    };
    // A track from the cache is reported by one post of 1.0 in both reporting kinds, without the
    // opening 0 that detection gives.
    const Case cases[] = {
        {"silent", {}, {}},
        {"take import", {AnalysisProgress::TakeImport{sink}}, {{kPitchAnalysisPhase, 1.0f}}},
        {"re-analysis", {AnalysisProgress::Reanalysis{sink}}, {{kPitchAnalysisPhase, 1.0f}}},
    };
    std::uint64_t hits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto again = t.analyze(*engine, 0, c.progress);
        ASSERT_TRUE(again) << again.error().message();
        // Compares the whole result, notes included, and not just the track.
        EXPECT_EQ(*again, *first);
        EXPECT_EQ(neural->detections, 1);
        EXPECT_EQ(sink.take(), c.posts);
        // The first request was a miss, so the three repeats must bring the hit count to 1, 2 and
        // 3.
        EXPECT_EQ(engine->pitch_tracks().stats().hits, ++hits);
    }
}

TEST(AssetAnalysis, EachInstanceReportsDetectionInItsOwnWay) {
    TAKE_FIXTURE();
    enum class Instance { Silent, TakeImport, Reanalysis };
    struct Case {
        const char* name;
        Instance instance;
        std::vector<float> fractions;
    };
    const Case cases[] = {
        {"silent", Instance::Silent, {}},
        {"take import skips a zero total", Instance::TakeImport, {0.25f, 1.0f}},
        {"re-analysis posts a half for a zero total", Instance::Reanalysis, {0.5f, 0.25f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, since a cached track from the case before would bypass the
        // scripted detector.
        const auto engine = t.engine();
        ASSERT_NE(engine, nullptr);
        TakeFixture::install(*engine, std::make_shared<ScriptedDetector>(
                                          std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {1, 4}, {4, 4}}));
        Posts sink;
        // Left as constructed, this is the silent progress, so the Silent case needs no branch of
        // its own.
        AnalysisProgress progress;
        if (c.instance == Instance::TakeImport) progress.kind = AnalysisProgress::TakeImport{sink};
        if (c.instance == Instance::Reanalysis) progress.kind = AnalysisProgress::Reanalysis{sink};
        const auto result = t.analyze(*engine, 0, progress);
        ASSERT_TRUE(result) << result.error().message();
        std::vector<Post> expected;
        for (float f : c.fractions) expected.emplace_back(kPitchAnalysisPhase, f);
        EXPECT_EQ(sink.posts, expected);
    }
}

// Plants a track with no frames in the cache, so that the report for a hit has a total of zero to
// deal with.
TEST(AssetAnalysis, ACachedTrackWithoutFramesIsReportedByInstance) {
    TAKE_FIXTURE();
    struct Case {
        const char* name;
        bool reanalysis;  // else take import
        std::vector<Post> posts;
    };
    const Case cases[] = {
        {"take import posts nothing", false, {}},
        {"re-analysis posts a half", true, {{kPitchAnalysisPhase, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = t.engine();
        ASSERT_NE(engine, nullptr);
        // The planted track carries the take's own rate and length; its lack of frames is what
        // sets it apart.
        pitch::PitchTrack empty;
        empty.source_rate = t.asset().sample_rate;
        empty.source_frames = t.asset().source_frames;
        empty.frames.reserve(4);  // a nonzero cost, so the cache keeps it
        // Must be the key the request below works out for itself: YIN with default thresholds. Any
        // difference would cause a miss and a real detection.
        const auto key = digest_pitch_key(t.asset(), pitch::PitchDetectorKind::Yin, {});
        ASSERT_TRUE(key);
        const auto shared = std::make_shared<const pitch::PitchTrack>(std::move(empty));
        engine->pitch_tracks().put(*key, shared, pitch_track_cost(*shared));
        // Confirms that the cache accepted the track before anything is concluded from the
        // request.
        ASSERT_EQ(engine->pitch_tracks().stats().entries, 1u);

        Posts sink;
        const AnalysisProgress progress = c.reanalysis ? AnalysisProgress{AnalysisProgress::Reanalysis{sink}}
                                                       : AnalysisProgress{AnalysisProgress::TakeImport{sink}};
        // Whether notes are found in no frames does not matter here; the report does.
        (void)t.analyze(*engine, 1, progress);
        // The hit proves that the posts compared next came from the planted track and not from a
        // new detection.
        EXPECT_EQ(engine->pitch_tracks().stats().hits, 1u);
        EXPECT_EQ(sink.posts, c.posts);
    }
}

// One engine serves all the cases, so each row relies on what earlier requests stored. The request
// before the table stores the track and notes that the first row finds again.
TEST(AssetAnalysis, OnlyTheKeyInputsOfTheTrackDetectAgain) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    const auto neural = std::make_shared<ScriptedDetector>();
    TakeFixture::install(*engine, neural);
    ASSERT_TRUE(t.analyze(*engine, 0));

    // Defaults repeat the first request exactly, so a row names just the input it changes.
    struct Case {
        const char* name;
        bool repair = true;
        std::uint8_t use_yin = 0;
        pitch::NoteSegmentation segmentation = pitch::kImportedTakeSegmentation;
        std::uint32_t asset_rate = engine_test::kTakeRate;
        bool detects = false;       // a new track is stored
        bool segments = false;      // new notes are stored
        std::string error;          // of the request, when it fails
    };
    pitch::NoteSegmentation coarser = pitch::kImportedTakeSegmentation;
    // Changes the segmentation alone, which belongs to the key of the notes but not to that of the
    // track.
    coarser.min_note_frames = 12;
    // For another segmentation, the track hits rise by 1 and the stored tracks by 0, while the
    // stored notes rise by 1: the old contour is cut into notes again without a detection.
    const Case cases[] = {
        {.name = "the same request", .detects = false, .segments = false, .error = ""},
        {.name = "isolated errors left alone", .repair = false, .detects = true, .segments = true, .error = ""},
        {.name = "the other detector", .use_yin = 1, .detects = true, .segments = true, .error = ""},
        {.name = "another segmentation", .segmentation = coarser, .detects = false, .segments = true, .error = ""},
        // Another rate names another track; the take no longer matches the
        // record, so the miss ends at the decode.
        {.name = "the asset's rate",
         .asset_rate = 48000,
         .error = "invalid input: decoded asset differs from its saved PCM geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so the altered sample rate does not reach the fixture's project or
        // the next row.
        Project project = t.project;
        project.assets[0].sample_rate = c.asset_rate;
        PitchAnalysisSettings settings;
        settings.thresholds.repair_isolated_errors = c.repair;
        settings.use_yin = c.use_yin;
        // The counters run on for the life of the engine, so they are copied here and compared as
        // differences.
        const CacheStats tracks = engine->pitch_tracks().stats();
        const CacheStats notes = engine->note_sequences().stats();
        const int detections = neural->detections;

        const auto result =
            analyze_asset_pitch_cached(*engine, project, t.asset().id, settings, c.segmentation, t.token);
        if (!c.error.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), c.error);
            // Unchanged hits show that the altered rate did not find the track stored under the
            // take's real rate.
            EXPECT_EQ(engine->pitch_tracks().stats().hits, tracks.hits);
            continue;
        }
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(engine->pitch_tracks().stats().stored, tracks.stored + (c.detects ? 1 : 0));
        EXPECT_EQ(engine->pitch_tracks().stats().hits, tracks.hits + (c.detects ? 0 : 1));
        EXPECT_EQ(engine->note_sequences().stats().stored, notes.stored + (c.segments ? 1 : 0));
        EXPECT_EQ(neural->detections, detections + (c.detects && c.use_yin == 0 ? 1 : 0));
    }
}

// Once a track is cached, a request could be answered without the file. These cases show that the
// source is still compared with its record first.
TEST(AssetAnalysis, AChangedSourceFailsAlthoughItsTrackIsCached) {
    if (!sung_take()) GTEST_SKIP() << "the sung take could not be made";
    struct Case {
        const char* name;
        std::function<void(TakeFixture&)> change;
        // A function and not a fixed string, because the path and id in the message exist just
        // once the case's fixture has been built.
        std::function<std::string(const AudioAsset&)> error;
    };
    // The in-place edit keeps the size, so the contents must be compared to find it; the appended
    // byte also changes the size. Both give the same message, while a removed file has one of its
    // own.
    const Case cases[] = {
        {"a byte edited in place", [](TakeFixture& t) { t.edit_take(); },
         [](const AudioAsset& a) { return "audio asset bytes differ from the recorded identity at " + a.path.string(); }},
        {"a byte appended",
         [](TakeFixture& t) {
             // The temporary stream closes at the end of the statement, so the byte is in the file
             // before the next analysis reads it.
             std::ofstream(t.asset().path, std::ios::binary | std::ios::app).put('\0');
         },
         [](const AudioAsset& a) { return "audio asset bytes differ from the recorded identity at " + a.path.string(); }},
        {"the file removed", [](TakeFixture& t) { fs::remove(t.asset().path); },
         [](const AudioAsset& a) {
             return "audio asset " + format_id_hyphenated(a.id) + " is missing at " + a.path.string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop because each case damages its take; the availability check is
        // therefore written out above in place of TAKE_FIXTURE.
        TakeFixture t;
        ASSERT_FALSE(t.project.assets.empty());
        const auto engine = t.engine();
        ASSERT_NE(engine, nullptr);
        // Fills the cache, so the failure below happens with a usable track at hand.
        ASSERT_TRUE(t.analyze(*engine, 1));
        c.change(t);
        const auto again = t.analyze(*engine, 1);
        ASSERT_FALSE(again);
        ASSERT_TRUE(std::holds_alternative<EngineFault::Project>(again.error().value));
        EXPECT_EQ(again.error().message(), c.error(t.asset()));
        EXPECT_EQ(engine->pitch_tracks().stats().entries, 1u);
        // The single lookup belongs to the first request: the second was refused before it reached
        // the track cache. Its entry stays, as the line above checks.
        EXPECT_EQ(engine->pitch_tracks().stats().lookups, 1u);
    }
}

// Each refusal must come before the decoded take is even looked up in its cache.
TEST(AssetAnalysis, RefusesBadRequestsBeforeReadingTheTake) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    struct Case {
        const char* name;
        float min_hz;
        bool known_asset;
        bool cancelled;
        std::string error;
    };
    // The first row has bad thresholds and an unknown asset as well, so its message also shows
    // that thresholds are checked before the asset. In the last row both are valid, which leaves
    // cancellation as the one reason to fail.
    const Case cases[] = {
        {"thresholds out of range", 10.0f, false, false,
         "invalid pitch analysis input: invalid pitch range, confidence or level threshold"},
        {"an asset the project lacks", 46.875f, false, false, "invalid input: unknown project asset"},
        {"a cancelled job", 46.875f, true, true, "operation cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PitchAnalysisSettings settings;
        settings.thresholds.min_hz = c.min_hz;
        settings.use_yin = 1;
        // A token for each case, so that cancelling one does not stop the others.
        const concurrency::CancelToken token = concurrency::new_cancel_token();
        if (c.cancelled) token.cancel();
        // A newly made id stands for an asset that is not in the project.
        const AssetId asset = c.known_asset ? t.asset().id : new_asset_id();
        const auto result =
            analyze_asset_pitch_cached(*engine, t.project, asset, settings, pitch::kImportedTakeSegmentation, token);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.error);
        // The engine is shared by the cases, so zero here covers the earlier ones too.
        EXPECT_EQ(engine->caches().decoded_audio.stats().lookups, 0u);
    }
}

TEST(AssetAnalysis, YinTouchesNeitherTheRuntimeNorTheRegistry) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    // Settles that no runtime can be found, so the success below cannot have depended on one.
    ASSERT_FALSE(is_onnx_runtime_available(*engine));
    const auto result = t.analyze(*engine, 1);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->pitch_track.detector, pitch::PitchDetectorKind::Yin);
    EXPECT_EQ(engine->detectors().kept(), nullptr);
    // A value of 7 selects YIN just as 1 does, and again leaves the registry empty.
    const auto other = select_pitch_detector(*engine, 7);
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)->kind(), pitch::PitchDetectorKind::Yin);
    EXPECT_EQ(engine->detectors().kept(), nullptr);
}

TEST(AssetAnalysis, ANeuralRequestWithoutARuntimeFailsAndTheNextOneOpensAgain) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    // Opening directly with the same settings supplies the expected message, so the test need not
    // repeat its wording.
    const auto opener = open_swift_f0_detector(t.config);
    ASSERT_FALSE(opener);
    const auto failed = t.analyze(*engine, 0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), opener.error().message());
    EXPECT_EQ(engine->detectors().kept(), nullptr);
    // The detector is chosen before the track cache is asked, so a failed opening leaves the
    // lookup count at zero.
    EXPECT_EQ(engine->pitch_tracks().stats().lookups, 0u);

    // The registry is empty, so the next request opens: here a stand-in.
    int opened = 0;
    const auto neural = std::make_shared<ScriptedDetector>();
    const auto kept = engine->detectors().neural([&]() -> DetectorRegistry::Opener::result_type {
        ++opened;
        return neural;
    });
    ASSERT_TRUE(kept);
    EXPECT_EQ(opened, 1);
    const auto result = t.analyze(*engine, 0);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(neural->detections, 1);
}

// An opener that throws leaves the registry unusable for good, in contrast to one that returns an
// error, after which the next request may open again.
TEST(AssetAnalysis, APoisonedRegistryRefusesNeuralRequestsOnly) {
    TAKE_FIXTURE();
    const auto engine = t.engine();
    ASSERT_NE(engine, nullptr);
    // The exception does not reach the caller but comes back as an error. The return type must be
    // written, since a body that just throws would be deduced as void.
    const auto thrown = engine->detectors().neural(
        []() -> DetectorRegistry::Opener::result_type { throw std::runtime_error("session crashed"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().message(), "invalid input: detector registry is poisoned");

    int opened = 0;
    const auto later = engine->detectors().neural([&]() -> DetectorRegistry::Opener::result_type {
        ++opened;
        return std::make_shared<ScriptedDetector>();
    });
    ASSERT_FALSE(later);
    // The second opener is not run at all: the poisoned state is reported before it.
    EXPECT_EQ(opened, 0);
    const auto neural = t.analyze(*engine, 0);
    ASSERT_FALSE(neural);
    EXPECT_EQ(neural.error().message(), "invalid input: detector registry is poisoned");
    // YIN is chosen without asking the registry, so it still works on the same engine.
    const auto yin = t.analyze(*engine, 1);
    EXPECT_TRUE(yin) << yin.error().message();
}

TEST(AssetAnalysis, TheNeuralDetectorIsOpenedOnceAndKept) {
    // The model is part of the build and the runtime is a separate library; real opening needs
    // both, so each has its own skip.
    if (!pitch::swiftf0_model_carried()) GTEST_SKIP() << "this build carries no pitch model";
    if (!fs::exists(build_paths::kTestRuntime)) GTEST_SKIP() << "no ONNX Runtime in the build";
    EngineConfig config = default_engine_config();
    config.onnx_runtime_path = build_paths::kTestRuntime;
    auto engine = build_engine(config, default_asset_importer(), 2);
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_TRUE(is_onnx_runtime_available(**engine));
    const auto first = select_pitch_detector(**engine, 0);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ((*first)->kind(), pitch::PitchDetectorKind::SwiftF0);
    const auto second = select_pitch_detector(**engine, 0);
    ASSERT_TRUE(second);
    // The same address means that the second request got the kept detector and not an equal new
    // one.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ((*engine)->detectors().kept().get(), first->get());
}

// The answer is kept: a frame of the window asks every pass, and a search
// reads and hashes the whole library. Only a new search (an analysis
// locating the runtime) changes it.
TEST(AssetAnalysis, RuntimeAvailabilityIsSearchedOnceAndChangesOnlyWithANewSearch) {
    if (!fs::exists(build_paths::kTestRuntime)) GTEST_SKIP() << "no ONNX Runtime in the build";
    const fs::path folder = fs::path(::testing::TempDir()) / ("runtime-search-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The library is copied because the test deletes it, and the build's own runtime must survive
    // for other tests.
    const fs::path library = folder / "libonnxruntime.so.1";
    fs::copy_file(build_paths::kTestRuntime, library, fs::copy_options::overwrite_existing);
    EngineConfig config = default_engine_config();
    config.onnx_runtime_path = library;
    auto engine = build_engine(config, default_asset_importer(), 2);
    ASSERT_TRUE(engine) << engine.error().message();
    // Empty means not searched yet, which differs from a search that found nothing.
    EXPECT_FALSE((*engine)->detectors().runtime_found().has_value());

    EXPECT_TRUE(is_onnx_runtime_available(**engine));
    fs::remove(library);
    // The file is gone but the kept answer is still yes, which shows that asking does not search.
    EXPECT_TRUE(is_onnx_runtime_available(**engine)) << "searched again";
    // Locating searches again and replaces the kept answer, here with no.
    EXPECT_FALSE(locate_onnx_runtime(**engine));
    EXPECT_FALSE(is_onnx_runtime_available(**engine));
    fs::copy_file(build_paths::kTestRuntime, library);
    // The same in the other direction: the library is back, but the kept no stands until the next
    // locate.
    EXPECT_FALSE(is_onnx_runtime_available(**engine)) << "searched again";
    EXPECT_TRUE(locate_onnx_runtime(**engine));
    EXPECT_TRUE(is_onnx_runtime_available(**engine));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace engine
