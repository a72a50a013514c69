/*
 * Checks that one configured byte total is divided over the engine's caches, and that a refused
 * build keeps no hold on the importer it was given. budgets_of() reads the limits back from a
 * built engine, so they can be compared whole with what cache_budgets() computes from the same
 * total. A total of zero still builds an engine, but its caches keep nothing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/service/engine_service.hpp"

namespace engine {
namespace {

// The values fill CacheBudgets by position, so their order has to follow its fields: cache floors
// first, the pool's capacity last.
CacheBudgets budgets_of(const EngineService& engine) {
    const ArtifactCacheSet& set = engine.caches();
    return {set.decoded_audio.floor(),     set.rendered_audio.floor(),
            set.prepared_sources.floor(),  set.lead_attacks.floor(),
            set.voice_attacks.floor(),     set.voice_origins.floor(),
            set.attacks.floor(),           set.voice_inputs.floor(),
            engine.pitch_tracks().floor(), engine.note_sequences().floor(),
            engine.spectra().floor(),      set.pool.capacity()};
}

TEST(BuildEngine, SizesEveryCacheFromTheConfiguredTotal) {
    const auto defaults = create_engine(default_engine_config());
    ASSERT_TRUE(defaults) << defaults.error().message();
    EXPECT_EQ(budgets_of(**defaults), cache_budgets(268435456));

    EngineConfig none = default_engine_config();
    none.artifact_cache_bytes = 0;
    const auto empty = build_engine(none, default_asset_importer(), 4);
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(budgets_of(**empty), CacheBudgets{});
    // Nothing is ever stored, so every lookup misses.
    const ArtifactKey key{};
    // Stored under the very key that is looked up next, so the miss shows that the entry was not
    // kept.
    store_cached_pcm(
        (*empty)->caches().decoded_audio, key,
        std::make_shared<const pcm::AudioBuffer>(pcm::AudioBuffer{pcm::ChannelLayout::mono(), {1.0f}, 48000}));
    EXPECT_EQ(get_cached_pcm((*empty)->caches().decoded_audio, key), nullptr);
}

TEST(BuildEngine, ARefusedConfigurationReleasesTheImporter) {
    EngineConfig config = default_engine_config();
    config.packet_frame_capacity = 0;
    std::shared_ptr<const AssetImporter> importer = default_asset_importer();
    const std::weak_ptr<const AssetImporter> watch = importer;
    // Counted while the local pointer still holds its reference. The move below gives that one
    // away, so a count of 2 here must read 1 after the refusal.
    const long before = importer.use_count();
    const auto engine = build_engine(config, std::move(importer), 4);
    ASSERT_FALSE(engine);
    EXPECT_EQ(
        engine.error().message(),
        "invalid input: audio resource ceilings must be positive and packet capacity must be at most 1048576 frames");
    // Only the process-wide default importer's own reference is left.
    EXPECT_EQ(watch.use_count(), before - 1);
}

}  // namespace
}  // namespace engine
