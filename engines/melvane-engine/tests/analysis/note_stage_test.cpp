/*
 * Tests the step that turns a pitch contour and the decoded take into notes, and the caching
 * around it. Each test detects a YIN contour directly, hands it over with its key and a
 * segmentation, and then inspects the notes and the cache counters. Results are shared pointers,
 * so equal addresses mean a cached answer and different ones a new computation. The cache budget
 * given to the engine decides whether anything can be kept.
 */
#include "engine/analysis/note_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../fixtures/sung_take.hpp"
#include "engine/service/engine_service.hpp"
#include "json/sha256_sink.hpp"
#include "pitch/analysis/yin_detector.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;
using engine_test::sung_take;

// Hashes the file's raw bytes; binary mode keeps them unaltered. A file that cannot be opened
// yields the digest of no bytes, so the path must exist.
std::string file_sha256(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    json::Sha256Sink sink;
    sink.append(bytes);
    return json::hex_digest(sink.finish());
}

// The take linked as an asset, its engine and its YIN contour.
struct TakeAnalysis {
    // Needs sung_take() to have succeeded, which TAKE_ANALYSIS checks first.
    TakeAnalysis() {
        const fs::path& wav = sung_take()->wav;
        // The record is written by hand and not by linking. Its size and digest are taken from the
        // file itself, so that they match when the take is decoded.
        asset = {new_asset_id(),         wav, {fs::file_size(wav), file_sha256(wav)},
                 engine_test::kTakeRate, 1,   engine_test::kTakeFrames};
        project.assets = {asset};
    }

    // `bytes` is the budget for the artifact caches together, not for one of them. Most tests pass
    // 256ull << 20, which is 268435456 bytes.
    std::shared_ptr<const EngineService> engine_with_cache_bytes(std::uint64_t bytes) {
        EngineConfig config = default_engine_config();
        config.artifact_cache_bytes = bytes;
        auto built = build_engine(config, default_asset_importer(), 2);
        EXPECT_TRUE(built) << built.error().message();
        return *built;
    }

    // Decodes through the engine's cache but detects directly, so no pitch track is looked up or
    // stored on the way.
    std::shared_ptr<const pitch::PitchTrack> contour(const EngineService& engine) {
        const auto pcm = decode_asset_cached(engine, project, asset, token);
        EXPECT_TRUE(pcm) << pcm.error().message();
        auto track = pitch::detect_pitch_yin(**pcm, {}, token, [](std::uint64_t, std::uint64_t) {});
        EXPECT_TRUE(track) << track.error().message();
        return std::make_shared<const pitch::PitchTrack>(*std::move(track));
    }

    // Uses the same detector and default thresholds as contour(), so this key does name the track
    // made there. The two must change together.
    ArtifactKey pitch_key() {
        const auto key = digest_pitch_key(asset, pitch::PitchDetectorKind::Yin, {});
        EXPECT_TRUE(key) << key.error().message();
        return *key;
    }

    NoteStepContext context(const EngineService& engine, std::shared_ptr<const pitch::PitchTrack> track) {
        return {engine, project, asset, token, {}, std::move(track)};
    }

    AudioAsset asset;
    Project project;
    concurrency::CancelToken token = concurrency::new_cancel_token();
};

// A macro so that GTEST_SKIP leaves the test itself, before the constructor dereferences the take.
#define TAKE_ANALYSIS()                                                  \
    if (!sung_take()) GTEST_SKIP() << "the sung take could not be made"; \
    TakeAnalysis t

TEST(AssetImportEndToEnd, TheFourSungNotesAreFoundNearTheirPitches) {
    TAKE_ANALYSIS();
    const auto engine = t.engine_with_cache_bytes(256ull << 20);
    const auto notes =
        analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, t.context(*engine, t.contour(*engine)));
    ASSERT_TRUE(notes) << notes.error().message();
    // Asserted and not just expected, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ((*notes)->notes.size(), engine_test::kTakeNotes.size());
    for (std::size_t i = 0; i < engine_test::kTakeNotes.size(); ++i) {
        const engine_test::TakeNote& sung = engine_test::kTakeNotes[i];
        const pitch::Note& found = (*notes)->notes[i];
        SCOPED_TRACE(sung.midi);
        // The distance is in cents, 100 to a semitone, so the limit is half a semitone either way.
        // For a sung 440 Hz, a found 445 Hz is about 20 cents off and passes, while 453 Hz is just
        // over 50 and fails.
        EXPECT_LT(std::abs(1200.0 * std::log2(found.center / sung.hz)), 50.0) << found.center;
        // Note ranges count frames, so the start is divided by the sample rate to compare it in
        // seconds.
        const double start = static_cast<double>(found.range.start) / engine_test::kTakeRate;
        EXPECT_NEAR(start, sung.start_seconds, 0.1);
    }
}

TEST(AssetImportEndToEnd, ANoteCacheWithoutBudgetComputesEveryTime) {
    TAKE_ANALYSIS();
    // No bytes in all: every analysis cache gets 0.
    const auto engine = t.engine_with_cache_bytes(0);
    ASSERT_EQ(engine->note_sequences().budget(), 0u);
    const auto step = t.context(*engine, t.contour(*engine));
    const auto first = analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, step);
    const auto second = analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, step);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    // Both results are still held, so different addresses really mean two computations; the next
    // line shows that they agree in content.
    EXPECT_NE(first->get(), second->get());
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(engine->note_sequences().stats().stored, 0u);
}

// Two caches are at work: notes depend on the segmentation, while the spectrum they are drawn from
// does not.
TEST(AssetImportEndToEnd, CachedNotesAreSharedAndANewSegmentationReusesTheSpectrum) {
    TAKE_ANALYSIS();
    const auto engine = t.engine_with_cache_bytes(256ull << 20);
    const auto step = t.context(*engine, t.contour(*engine));
    const auto first = analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, step);
    const auto second = analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, step);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    // The repeat is answered from the notes alone and does not ask for the spectrum, which is why
    // the spectrum hits counted further down are 1 and not 2.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(engine->spectra().stats().stored, 1u);

    pitch::NoteSegmentation coarser = pitch::kImportedTakeSegmentation;
    // A new segmentation misses in the note cache and so goes back to the stored spectrum.
    coarser.min_note_frames = 12;
    const auto other = analyze_notes_cached(t.pitch_key(), coarser, step);
    ASSERT_TRUE(other) << other.error().message();
    EXPECT_NE(other->get(), first->get());
    EXPECT_EQ(engine->spectra().stats().stored, 1u);
    EXPECT_EQ(engine->spectra().stats().hits, 1u);
    // Two entries for three requests: one for each segmentation.
    EXPECT_EQ(engine->note_sequences().stats().stored, 2u);
}

TEST(AssetImportEndToEnd, AFailedNoteStepCachesNothing) {
    TAKE_ANALYSIS();
    const auto engine = t.engine_with_cache_bytes(256ull << 20);
    pitch::NoteSegmentation invalid = pitch::kImportedTakeSegmentation;
    // Too small to be accepted. The key and contour are valid, so the failure comes from the
    // segmentation.
    invalid.min_note_frames = 1;
    const auto notes = analyze_notes_cached(t.pitch_key(), invalid, t.context(*engine, t.contour(*engine)));
    ASSERT_FALSE(notes);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Notes>(notes.error().value)) << notes.error().message();
    EXPECT_EQ(engine->note_sequences().stats().entries, 0u);
}

// Analyses parts of a take whose whole analysis exists, and checks that a cached region does not
// keep the large decoded audio alive.
TEST(AssetImportEndToEnd, NoteRegionsAreCachedAndReleaseTheDecodedTake) {
    TAKE_ANALYSIS();
    const auto engine = t.engine_with_cache_bytes(256ull << 20);
    const auto track = t.contour(*engine);
    const auto whole = analyze_notes_cached(t.pitch_key(), pitch::kImportedTakeSegmentation, t.context(*engine, track));
    ASSERT_TRUE(whole) << whole.error().message();
    const auto analysis =
        std::make_shared<const AnalysisResult>(AnalysisResult{t.asset.id, t.asset.fingerprint, *track, **whole});
    const auto decoded = decode_asset_cached(*engine, t.project, t.asset, t.token);
    ASSERT_TRUE(decoded);
    // Counts the holders of the decoded take, this test among them, before any region is analysed.
    const long handles = decoded->use_count();

    struct Case {
        std::string name;
        pcm::FrameRange region;
        bool found;
    };
    // The first range covers the second sung note and no other. The next starts at the frame
    // count, one past the last valid frame, and the last has equal ends and so no frames.
    const Case cases[] = {
        {"second note", {30000, 62000}, true},
        {"past the end", {engine_test::kTakeFrames, engine_test::kTakeFrames + 100}, false},
        {"empty", {1000, 1000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = analyze_note_region_cached(*engine, t.project, t.asset, t.token, analysis, c.region,
                                                      pitch::kImportedTakeSegmentation);
        // The same count as before means that neither the result nor its cache entry holds on to
        // the take. It is checked before the branch, so it covers refused regions too.
        EXPECT_EQ(decoded->use_count(), handles);
        if (!c.found) {
            ASSERT_FALSE(first);
            EXPECT_TRUE(std::holds_alternative<EngineFault::Notes>(first.error().value)) << first.error().message();
            continue;
        }
        ASSERT_TRUE(first) << first.error().message();
        ASSERT_EQ((*first)->notes.size(), 1u);
        // Index 1 is the second sung note, within the same 50 cents as in the test of the whole
        // take.
        EXPECT_LT(std::abs(1200.0 * std::log2((*first)->notes[0].center / engine_test::kTakeNotes[1].hz)), 50.0);
        const auto again = analyze_note_region_cached(*engine, t.project, t.asset, t.token, analysis, c.region,
                                                      pitch::kImportedTakeSegmentation);
        ASSERT_TRUE(again) << again.error().message();
        // The same address shows that the repeated region came from the cache.
        EXPECT_EQ(again->get(), first->get());
    }
}

}  // namespace
}  // namespace engine
