/*
 * Prepares a decoded take for pitch synthesis, whole or for one frame range, and caches the
 * result. The key is made from the asset's fingerprint, the pitch digest of its analysis and the
 * optional range, and the whole take is looked up before the range. Only a miss collects the pitch
 * points into a curve, prepares the source and stores it under the asset's owner.
 */
#include "engine/render/prepared_clip_source.hpp"

#include <utility>

#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_cache_set.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/render/render_pool.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

// Weights are 4 for a sample, 16 for a curve point and 32 for an epoch: 1000 samples, 10 points
// and 5 epochs cost 4000 + 160 + 160 = 4320.
std::uint64_t prepared_source_cost(std::uint64_t samples, std::uint64_t points, std::uint64_t epochs) {
    return saturating_add(saturating_add(saturating_cost(4, samples), saturating_cost(16, points)),
                          saturating_cost(32, epochs));
}

std::uint64_t prepared_source_cost(const pitch::PreparedSource& prepared) {
    // A missing buffer or curve adds nothing to the cost.
    const std::uint64_t samples = prepared.source.pcm != nullptr ? prepared.source.pcm->samples.size() : 0;
    const std::uint64_t points = prepared.source.curve != nullptr ? prepared.source.curve->points.size() : 0;
    std::uint64_t epochs = 0;
    for (const pitch::EpochRegion& region : prepared.regions) epochs = saturating_add(epochs, region.epochs.size());
    return prepared_source_cost(samples, points, epochs);
}

std::expected<std::shared_ptr<const pitch::PreparedSource>, EngineFault> prepare_clip_source_cached(
    const EngineService& engine, std::shared_ptr<const pcm::AudioBuffer> decoded, const AudioAsset& asset,
    const std::shared_ptr<const AnalysisResult>& analysis, std::optional<pcm::FrameRange> range,
    const concurrency::CancelToken& token) {
    // A range over the full asset is the whole take, so it must use that key and not fill a second
    // entry.
    if (range && range->start == 0 && range->end == asset.source_frames) range.reset();

    const auto digests = memoize_content_digests(engine.caches(), analysis);
    if (!digests) return std::unexpected(digests.error());
    const auto& cache = engine.caches().prepared_sources;
    auto key = digest_prepared_key(asset.fingerprint, digests->pitch, std::nullopt);
    if (!key) return std::unexpected(key.error());
    // This answers a range request too, so a caller must not assume that the result covers only
    // its range.
    if (auto whole = cache.get(*key)) return whole;
    if (range) {
        // Replacing `key` matters for the put below: a source prepared for a range must not be
        // stored as the whole take.
        key = digest_prepared_key(asset.fingerprint, digests->pitch, range);
        if (!key) return std::unexpected(key.error());
        if (auto cached = cache.get(*key)) return cached;
    }

    auto points = pitch::collect_pitch_points(analysis->pitch_track);
    if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
    auto curve = std::make_shared<const pitch::PitchCurve>(*std::move(points));
    // Either branch moves `decoded` and `curve` away, so neither can be used after this.
    auto prepared = [&] {
        if (range) {
            return pitch::prepare_synthesis_source_range(std::move(decoded), std::move(curve), range->start, range->end,
                                                         token);
        }
        // A whole take tracks its voiced runs on the render pool while it is free.
        const RenderContext context = parallel_render_context(engine.render_pool());
        return pitch::prepare_synthesis_source_whole(std::move(decoded), std::move(curve), token, context.pool());
    }();
    if (!prepared) return std::unexpected(to_engine_fault(std::move(prepared.error())));
    auto shared = std::make_shared<const pitch::PreparedSource>(*std::move(prepared));
    cache.put(*key, shared, prepared_source_cost(*shared), asset_cache_owner(asset.fingerprint));
    return shared;
}

}  // namespace engine
