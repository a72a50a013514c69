// The kept mix of a project range: returned only for the very stems it was
// mixed from while its reader holds it.

#include "engine/render/mix_origin.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/cache/artifact_cache_set.hpp"
#include "render/fixtures/stem_fixtures.hpp"
#include "sync/cancel_token.hpp"

namespace engine {
namespace {

using testing::ramp_pcm;

constexpr std::uint32_t kMixOriginRate = 48000;
constexpr std::uint64_t kMixOriginBudget = std::uint64_t{1} << 30;
constexpr pcm::FrameRange kMixOriginRange{0, 400};

// The key is built from the range and rate, not from the stems. Renders with different stems
// therefore meet at the same entry, and the lookup has to compare the stems itself.
ArtifactKey mix_origin_key(pcm::FrameRange range) {
    return *digest_mix_origin_key(json::Uuid{}, range, kMixOriginRate);
}

TEST(MixOrigin, TheKeptMixIsReturnedOnlyForTheSameStemsAndEveryOtherMixIsAFreshOne) {
    const auto token = concurrency::new_cancel_token();
    // The second stem starts 50 frames before the range, so its head is cut off. Both stems end
    // before frame 400.
    const std::vector<RenderStem> base{
        {ramp_pcm(300, false, 1e-3f), 20, 0.8f, 0.25f},
        {ramp_pcm(200, true, 2e-3f), -50, 1.0f, 0.0f},
    };
    struct Case {
        const char* name;
        // Applied to a copy of base. Copying the vector copies the shared pointers, so an
        // untouched stem still refers to the same buffer.
        std::function<void(std::vector<RenderStem>&)> change;
        bool release_mix;  // the reader drops the first mix before the second render
        bool kept;
    };
    // A buffer counts by identity, not by content: the equal copy would give the same samples, yet
    // it is treated as another stem. The order and number of the stems count too.
    const Case cases[] = {
        {"the same stems", [](std::vector<RenderStem>&) {}, false, true},
        {"the same stems, the mix released", [](std::vector<RenderStem>&) {}, true, false},
        {"a gain", [](std::vector<RenderStem>& s) { s[0].gain = 0.5f; }, false, false},
        {"a pan", [](std::vector<RenderStem>& s) { s[1].pan = -0.5f; }, false, false},
        {"a position", [](std::vector<RenderStem>& s) { s[1].position += 1; }, false, false},
        {"an equal copy of a buffer",
         [](std::vector<RenderStem>& s) { s[0].pcm = std::make_shared<const pcm::AudioBuffer>(*s[0].pcm); }, false,
         false},
        {"the order", [](std::vector<RenderStem>& s) { std::swap(s[0], s[1]); }, false, false},
        {"a stem left out", [](std::vector<RenderStem>& s) { s.pop_back(); }, false, false},
        {"a stem added", [](std::vector<RenderStem>& s) { s.push_back({ramp_pcm(50, false, 0.1f), 5, 1.0f, 0.0f}); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, so a mix from an earlier case cannot answer.
        const CacheBudgets budgets = cache_budgets(std::uint64_t{1} << 20);
        const ArtifactCacheSet caches(budgets);
        const ArtifactKey key = mix_origin_key(kMixOriginRange);
        const RenderMixInputs first_inputs{kMixOriginRate, base, kMixOriginBudget};
        auto first =
            mix_render_stems_kept(caches.mix_origins, key, ArtifactKey{}, first_inputs, kMixOriginRange, token);
        ASSERT_TRUE(first) << first.error().message();
        // Gives up the reader's reference. The cache entry does not keep the buffer alive by
        // itself, so the second call has to mix again.
        if (c.release_mix) first->audio = nullptr;

        std::vector<RenderStem> stems = base;
        c.change(stems);
        const RenderMixInputs inputs{kMixOriginRate, stems, kMixOriginBudget};
        const auto second =
            mix_render_stems_kept(caches.mix_origins, key, ArtifactKey{}, inputs, kMixOriginRange, token);
        ASSERT_TRUE(second) << second.error().message();
        // Equal pointers mean that the kept buffer itself was handed out. The null check stops two
        // null pointers from counting as a kept mix.
        EXPECT_EQ(c.kept, first->audio != nullptr && second->audio == first->audio);

        // A mix made without the cache, from the changed stems. It exposes a stale mix returned
        // after a change, and it shows that peak, clip count and gain are kept along with the
        // samples.
        const auto fresh = mix_render_stems(inputs, kMixOriginRange, token);
        ASSERT_TRUE(fresh) << fresh.error().message();
        EXPECT_EQ(*second->audio, fresh->audio);
        EXPECT_EQ(second->peak, fresh->peak);
        EXPECT_EQ(second->clipped_samples, fresh->clipped_samples);
        EXPECT_EQ(second->gain, fresh->gain);
    }
}

TEST(MixOrigin, AnotherRangeHasAnEntryOfItsOwnAndATokenEndsAKeptMix) {
    const std::vector<RenderStem> stems{{ramp_pcm(300, false, 1e-3f), 0, 1.0f, 0.0f}};
    const RenderMixInputs inputs{kMixOriginRate, stems, kMixOriginBudget};
    const ArtifactCacheSet caches(cache_budgets(std::uint64_t{1} << 20));
    const auto token = concurrency::new_cancel_token();
    const pcm::FrameRange head{0, 100};
    // This result stays alive in whole until the test ends, which is what allows its entry to be
    // found again below.
    const auto whole = mix_render_stems_kept(caches.mix_origins, mix_origin_key(kMixOriginRange), ArtifactKey{}, inputs,
                                             kMixOriginRange, token);
    const auto part =
        mix_render_stems_kept(caches.mix_origins, mix_origin_key(head), ArtifactKey{}, inputs, head, token);
    ASSERT_TRUE(whole && part);
    EXPECT_EQ(part->audio->frame_count(), 100u);
    // Asked after the shorter range was mixed. If both ranges shared an entry, the 100-frame mix
    // would have displaced the first one and the pointers below would differ.
    const auto again = mix_render_stems_kept(caches.mix_origins, mix_origin_key(kMixOriginRange), ArtifactKey{}, inputs,
                                             kMixOriginRange, token);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->audio, whole->audio);

    // The first mix is still held, so the entry could answer without any mixing. The token
    // therefore has to be checked on that path as well.
    const auto cancelled = concurrency::new_cancel_token();
    cancelled.cancel();
    const auto ended = mix_render_stems_kept(caches.mix_origins, mix_origin_key(kMixOriginRange), ArtifactKey{}, inputs,
                                             kMixOriginRange, cancelled);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().message(), "operation cancelled");
}

}  // namespace
}  // namespace engine
