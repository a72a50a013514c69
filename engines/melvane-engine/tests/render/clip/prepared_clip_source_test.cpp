/*
 * Checks when a prepared clip source is reused, what makes a new one necessary, what a failed
 * preparation leaves behind and how an entry's cost is counted. One sung take is linked, decoded
 * and analysed on first use and then shared unchanged, while ANALYSED_TAKE gives each test that
 * uses it an engine with empty caches. Reuse shows in two ways: two requests return the same
 * pointer, and the cache's statistics count the stored preparations. The last test needs no take
 * and checks the cost arithmetic alone.
 */
#include "engine/render/prepared_clip_source.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "fixtures/sung_take.hpp"
#include "engine/analysis/asset_analysis.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/project/source_link.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {
namespace {

using engine_test::sung_take;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The sung take linked, decoded and analysed with YIN once for every test.
struct AnalysedTake {
    // A constructor cannot return a failure, so each early exit leaves analysis null. It is set
    // last, which is why analysed_take can test it alone to know that the other members are
    // filled.
    AnalysedTake() {
        const EngineConfig config = default_engine_config();
        const auto token = concurrency::new_cancel_token();
        auto linked =
            link_audio_asset(sung_take()->wav, import_decode_limits(config), config.packet_frame_capacity, token);
        if (!linked) return;
        asset = *linked;
        // The analysis below names the asset by its id alone, so the project has to list it first.
        project.assets = {asset};
        // This engine lives only as long as the constructor. The decoded PCM and the analysis are
        // kept through shared pointers and outlive it.
        const auto engine = fresh_engine();
        auto pcm = decode_asset_cached(*engine, project, asset, token);
        PitchAnalysisSettings yin;
        yin.use_yin = 1;
        auto result =
            analyze_asset_pitch_cached(*engine, project, asset.id, yin, pitch::kImportedTakeSegmentation, token);
        if (!pcm || !result) return;
        decoded = *pcm;
        analysis = std::make_shared<const AnalysisResult>(*std::move(result));
    }

    static std::shared_ptr<const EngineService> fresh_engine() {
        auto built = build_engine(default_engine_config(), default_asset_importer(), 2);
        return built ? *built : nullptr;
    }

    AudioAsset asset;
    Project project;
    std::shared_ptr<const pcm::AudioBuffer> decoded;
    std::shared_ptr<const AnalysisResult> analysis;
};

const AnalysedTake* analysed_take() {
    // Checked before the static is built, because the constructor reads through this pointer.
    if (!sung_take()) return nullptr;
    // Built once, and a failure is remembered too, so the tests skip without trying again.
    static const AnalysedTake take;
    return take.analysis != nullptr ? &take : nullptr;
}

// A macro and not a function, because skipping and ASSERT_NE have to return from the test itself.
// It leaves t, engine and token in the test's scope, and the caller writes the last semicolon.
#define ANALYSED_TAKE()                                                            \
    const AnalysedTake* t = analysed_take();                                       \
    if (t == nullptr) GTEST_SKIP() << "the sung take could not be made or analysed"; \
    const auto engine = AnalysedTake::fresh_engine();                              \
    ASSERT_NE(engine, nullptr);                                                    \
    const auto token = concurrency::new_cancel_token()

TEST(PreparedClipSources, RequestsShareEntriesByExtent) {
    ANALYSED_TAKE();
    const std::uint64_t frames = t->asset.source_frames;
    using Range = std::optional<pcm::FrameRange>;
    struct Case {
        const char* name;
        Range first;
        Range second;
        bool same;            // the second request returns the first's source
        std::uint64_t stored;  // preparations in all
    };
    // A whole source serves any range inside it, and the range 0 to frames counts as whole. A
    // partial source serves only its own range: 1000 to 50000 is not extended for 1000 to 60000
    // but prepared anew.
    const Case cases[] = {
        {"no range, then the whole range", std::nullopt, pcm::FrameRange{0, frames}, true, 1},
        {"the whole range, then no range", pcm::FrameRange{0, frames}, std::nullopt, true, 1},
        {"a whole source serves a range", std::nullopt, pcm::FrameRange{1000, 50000}, true, 1},
        {"a range does not serve the whole source", pcm::FrameRange{1000, 50000}, std::nullopt, false, 2},
        {"a range does not serve another range", pcm::FrameRange{1000, 50000}, pcm::FrameRange{1000, 60000}, false,
         2},
        {"the same range again", pcm::FrameRange{1000, 50000}, pcm::FrameRange{1000, 50000}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own engine, since entries left by an earlier row would change both the
        // sharing and the stored count.
        const auto fresh = AnalysedTake::fresh_engine();
        const auto first = prepare_clip_source_cached(*fresh, t->decoded, t->asset, t->analysis, c.first, token);
        ASSERT_TRUE(first) << first.error().message();
        const auto second = prepare_clip_source_cached(*fresh, t->decoded, t->asset, t->analysis, c.second, token);
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_EQ(first->get() == second->get(), c.same);
        EXPECT_EQ(fresh->caches().prepared_sources.stats().stored, c.stored);
        const std::uint64_t end = c.second ? c.second->end : frames;
        // The source may cover more than was asked, as when a whole one serves 1000 to 50000, but
        // not less. Without a range the start has to be exactly 0.
        EXPECT_LE((*second)->prepared_start, c.second ? c.second->start : 0);
        EXPECT_GE((*second)->prepared_end, end);
    }
}

TEST(PreparedClipSources, TheKeyFollowsThePitchTrackAndTheFingerprintNotTheNotes) {
    ANALYSED_TAKE();
    const auto base = prepare_clip_source_cached(*engine, t->decoded, t->asset, t->analysis, std::nullopt, token);
    ASSERT_TRUE(base) << base.error().message();

    AnalysisResult notes_edited = *t->analysis;
    notes_edited.notes.notes.pop_back();
    AnalysisResult new_track = *t->analysis;
    // One changed level in one frame is enough to need a new preparation, while the removed note
    // above is not.
    new_track.pitch_track.frames[10].level_dbfs += 1.0f;
    AudioAsset relinked = t->asset;
    // Picks a character that surely differs from the first one and keeps the length, so the
    // fingerprint changes but still looks like a hash.
    relinked.fingerprint.sha256.replace(0, 1, relinked.fingerprint.sha256[0] == 'a' ? "b" : "a");
    struct Case {
        const char* name;
        AnalysisResult analysis;
        const AudioAsset& asset;
        bool same;
    };
    const Case cases[] = {
        {"other notes on the same track", notes_edited, t->asset, true},
        {"a new pitch track", new_track, t->asset, false},
        {"a relinked file", *t->analysis, relinked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row passes a new record object, so reuse for the edited notes shows that the
        // content of the track decides, not the record's address.
        const auto record = std::make_shared<const AnalysisResult>(c.analysis);
        const auto prepared = prepare_clip_source_cached(*engine, t->decoded, c.asset, record, std::nullopt, token);
        ASSERT_TRUE(prepared) << prepared.error().message();
        EXPECT_EQ(prepared->get() == base->get(), c.same);
    }
}

TEST(PreparedClipSources, FailuresLeaveTheCacheAsItWas) {
    ANALYSED_TAKE();
    AnalysisResult past_end = *t->analysis;
    // Positions count from 0, so one equal to the number of source frames is the first that lies
    // outside.
    past_end.pitch_track.frames.back().source_position = past_end.pitch_track.source_frames;
    const auto cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    struct Case {
        const char* name;
        AnalysisResult analysis;
        std::optional<pcm::FrameRange> range;
        const concurrency::CancelToken& token;
        std::string error;
    };
    const Case cases[] = {
        {"pitch points past the source", past_end, std::nullopt, token,
         "invalid pitch analysis input: invalid source-time pitch point order or extent"},
        {"a range past the source", *t->analysis, pcm::FrameRange{1000, t->asset.source_frames + 1}, token,
         "invalid synthesis input: preparation region is outside the source"},
        {"a cancelled preparation", *t->analysis, std::nullopt, cancelled, "synthesis cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = std::make_shared<const AnalysisResult>(c.analysis);
        const auto prepared = prepare_clip_source_cached(*engine, t->decoded, t->asset, record, c.range, c.token);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message(), c.error);
        // The rows share one engine, so the count also shows that no earlier failure left an
        // entry.
        EXPECT_EQ(engine->caches().prepared_sources.stats().entries, 0u);
    }
}

TEST(PreparedClipSources, AnEntryCostsItsSamplesPointsAndEpochs) {
    ANALYSED_TAKE();
    const auto prepared = prepare_clip_source_cached(*engine, t->decoded, t->asset, t->analysis, std::nullopt, token);
    ASSERT_TRUE(prepared) << prepared.error().message();
    std::uint64_t epochs = 0;
    for (const pitch::EpochRegion& region : (*prepared)->regions) epochs += region.epochs.size();
    // With no epochs the last term of the cost would be zero and go untested.
    ASSERT_GT(epochs, 0u);
    // Four bytes a sample, 16 a pitch point and 32 an epoch, with no fixed part.
    const std::uint64_t expected = 4 * t->decoded->samples.size() + 16 * t->analysis->pitch_track.frames.size() +
                                   32 * epochs;
    EXPECT_EQ(prepared_source_cost(**prepared), expected);
    // The cache holds this one entry, so its used bytes must equal the entry's cost.
    EXPECT_EQ(engine->caches().prepared_sources.stats().used_bytes, expected);
}

TEST(PreparedClipSources, TheCostSaturates) {
    struct Case {
        const char* name;
        std::uint64_t samples, points, epochs;
        std::uint64_t cost;
    };
    // Wrapping would make a huge entry look cheap: in the row whose sum passes 64 bits, the terms
    // are 4 and 16 below 2^64 plus 32, which would wrap to 12. The largest that fits comes to 3
    // below kMax and must be returned exactly, not rounded up to the limit.
    const Case cases[] = {
        {"each term", 1, 1, 1, 4 + 16 + 32},
        {"nothing", 0, 0, 0, 0},
        {"a product past 64 bits", kMax / 2, 0, 0, kMax},
        {"a sum past 64 bits", kMax / 4, kMax / 16, 1, kMax},
        {"the largest that fits", kMax / 4, 0, 0, (kMax / 4) * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepared_source_cost(c.samples, c.points, c.epochs), c.cost);
    }
}

}  // namespace
}  // namespace engine
