// A closed project's cache entries leave the engine's caches, but for the
// assets the project that follows shares.

#include "engine/service/project_caches.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "../analysis/session_take.hpp"
#include "engine/analysis/analyze_asset.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/render/project_render.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Has to match the list in cached_entries(). With fewer values than this the array would be filled
// up with zeros and still compile, so a cache left out would look like an empty one.
constexpr std::size_t kCacheCount = 14;

// The entries each cache holds, in a fixed order.
std::array<std::size_t, kCacheCount> cached_entries(const EngineService& engine) {
    const ArtifactCacheSet& c = engine.caches();
    return {c.decoded_audio.stats().entries,
            c.rendered_audio.stats().entries,
            c.prepared_sources.stats().entries,
            c.lead_attacks.stats().entries,
            c.voice_attacks.stats().entries,
            c.voice_origins.stats().entries,
            c.attacks.stats().entries,
            c.voice_inputs.stats().entries,
            c.lead_synthesis.stats().entries,
            c.lead_origins.stats().entries,
            c.mix_origins.stats().entries,
            engine.pitch_tracks().stats().entries,
            engine.note_sequences().stats().entries,
            engine.spectra().stats().entries};
}
// Position of mix_origins in the list above, counted from 0. It has to move along if the order
// there changes; the tests also rely on decoded_audio being at 0.
constexpr std::size_t kMixOrigins = 10;

std::size_t total_of(const std::array<std::size_t, kCacheCount>& entries) {
    std::size_t total = 0;
    for (const std::size_t n : entries) total += n;
    return total;
}

// Analyses the take's session and renders its corrected mix on `engine`.
void analyse_and_render(const EngineService& engine, engine_test::SessionTake& take) {
    const auto token = concurrency::new_cancel_token();
    // A failed ASSERT leaves only this helper, not the test that called it, so the tests look at
    // the entry counts afterwards.
    const auto analysed = analyze_asset(engine, *take.session, take.asset().id, token);
    ASSERT_TRUE(analysed) << analysed.error().message();
    RenderRequest request;
    request.corrected = true;
    // The snapshot is taken after the analysis, so the render works from the session as the
    // analysis left it.
    const auto rendered =
        render_project(engine, snapshot_project_session(*take.session), request, std::nullopt, std::nullopt, token);
    ASSERT_TRUE(rendered) << rendered.error().message();
}

// Refers to the project the session's state holds at the time of the call. The tests ask again at
// each use and don't keep the reference across an analysis.
const Project& project_of(const engine_test::SessionTake& take) { return *take.session->state->project; }

// Provides a second take with other samples than the sung one, made once per test in a folder of
// its own. Without the sung take or the sox tool the tests are skipped, not failed.
class ProjectCaches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_test::sung_take()) GTEST_SKIP() << "the sung take could not be made";
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("project-caches-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        quieter_ = folder_ / "quieter.wav";
        // Lowering the gain by 3 dB changes the samples, which is meant to give the file another
        // fingerprint than the original's.
        if (!engine_test::run_tool({"sox", engine_test::sung_take()->wav.string(), quieter_.string(), "gain", "-3"})) {
            GTEST_SKIP() << "sox could not make the second take";
        }
    }
    void TearDown() override {
        // With an error code, remove_all() reports a failed removal there instead of throwing, so
        // cleaning up can't fail a test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path quieter_;
};

TEST_F(ProjectCaches, AClosedProjectLeavesTheCachesButASharedAssetStays) {
    engine_test::SessionTake first;
    engine_test::SessionTake same_take;  // another project of the same file
    engine_test::SessionTake other_take(quieter_);
    ASSERT_TRUE(first.ready() && same_take.ready() && other_take.ready());
    // The whole test rests on these two: the same file must count as the same asset in two
    // projects, and the quieter one as another.
    ASSERT_EQ(first.asset().fingerprint, same_take.asset().fingerprint);
    ASSERT_NE(first.asset().fingerprint, other_take.asset().fingerprint);

    struct Case {
        const char* name;
        engine_test::SessionTake* next;  // null: closed with nothing after it
        bool first_kept;                 // the first project's asset entries stay
    };
    const Case cases[] = {
        {"a project of another take follows", &other_take, false},
        {"a project of the same take follows", &same_take, true},
        {"nothing follows", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = first.engine();
        ASSERT_NE(engine, nullptr);
        analyse_and_render(*engine, first);
        // Read as the first project's share of each cache, so the sums below need an engine whose
        // caches start out empty.
        const auto of_first = cached_entries(*engine);
        ASSERT_GT(of_first[0], 0U);
        ASSERT_GT(of_first[kMixOrigins], 0U);
        if (c.next != nullptr) {
            // The next project is only analysed and not rendered, while the first one is both. Its
            // entries must outlast the release.
            const auto analysed =
                analyze_asset(*engine, *c.next->session, c.next->asset().id, concurrency::new_cancel_token());
            ASSERT_TRUE(analysed) << analysed.error().message();
        }
        const auto before = cached_entries(*engine);

        release_closed_project(*engine, project_of(first), c.next != nullptr ? &project_of(*c.next) : nullptr);
        const auto after = cached_entries(*engine);
        for (std::size_t i = 0; i < kCacheCount; ++i) {
            SCOPED_TRACE(i);
            // The mixes are the project's own, whatever its assets.
            const std::size_t dropped = i == kMixOrigins ? of_first[i] : (c.first_kept ? 0 : of_first[i]);
            // If the first project left 2 entries in a cache and another take added 1, before is 3
            // and after must be 1. For a shared take nothing is subtracted, except in the mix
            // cache.
            EXPECT_EQ(after[i], before[i] - dropped);
        }
        if (c.next == nullptr) {
            EXPECT_EQ(total_of(after), 0U);
        }

        // The shared take decodes from the cache, a dropped one from its file.
        const std::uint64_t hits = engine->caches().decoded_audio.stats().hits;
        const auto decoded =
            decode_asset_cached(*engine, project_of(first), first.asset(), concurrency::new_cancel_token());
        ASSERT_TRUE(decoded) << decoded.error().message();
        // The counter runs on over the engine's life, so only its growth during this one decode
        // says where the samples came from.
        EXPECT_EQ(engine->caches().decoded_audio.stats().hits - hits, c.first_kept ? 1U : 0U);
    }
}

// Releasing a project does more than remove entries: later stores for its take are refused, until
// a release names a project that holds the take as the one that follows.
TEST_F(ProjectCaches, WorkFinishedForAClosedProjectStoresNothingUntilAProjectHoldsItsTakeAgain) {
    engine_test::SessionTake first;
    engine_test::SessionTake other_take(quieter_);
    ASSERT_TRUE(first.ready() && other_take.ready());
    const auto engine = first.engine();
    ASSERT_NE(engine, nullptr);
    analyse_and_render(*engine, first);
    release_closed_project(*engine, project_of(first), &project_of(other_take));
    const auto closed = cached_entries(*engine);
    // The other take was named as the next project but never analysed on this engine, so nothing
    // of it adds to the count.
    ASSERT_EQ(total_of(closed), 0U);

    // An analysis and a render of the closed project that finish now, as a
    // job cancelled too late would.
    analyse_and_render(*engine, first);
    EXPECT_EQ(cached_entries(*engine), closed) << "nothing of the closed project is stored";
    // Shows that the late work did reach the cache and was turned away; the unchanged counts alone
    // would also fit work that never tried to store.
    EXPECT_GT(engine->caches().decoded_audio.stats().refused, 0U);

    // The take opened again: its work is kept once more.
    release_closed_project(*engine, project_of(other_take), &project_of(first));
    // The release just before had the roles swapped, with the first project as the one that
    // follows, and that is what lets these stores through.
    analyse_and_render(*engine, first);
    const auto reopened = cached_entries(*engine);
    EXPECT_GT(reopened[0], 0U);
    EXPECT_GT(reopened[kMixOrigins], 0U);
}

// The closed and the following project are one and the same here, so even the mixes stay. That
// differs from another project of the same take, which keeps the shared asset entries but not the
// first one's mixes.
TEST_F(ProjectCaches, ReopeningTheSameProjectKeepsEverything) {
    engine_test::SessionTake take;
    ASSERT_TRUE(take.ready());
    const auto engine = take.engine();
    ASSERT_NE(engine, nullptr);
    analyse_and_render(*engine, take);
    const auto before = cached_entries(*engine);
    release_closed_project(*engine, project_of(take), &project_of(take));
    EXPECT_EQ(cached_entries(*engine), before);
}

}  // namespace
}  // namespace engine
