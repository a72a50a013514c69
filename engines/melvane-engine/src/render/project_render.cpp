#include "engine/render/project_render.hpp"

#include <cmath>
#include <map>
#include <utility>

#include "engine/import/audio_import.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

namespace {

constexpr std::uint64_t kMaxOutputFrames = std::uint64_t{1} << 61;

std::unexpected<EngineFault> fail(EngineFault fault) { return std::unexpected(std::move(fault)); }

// Steps 5a to 5g for every target clip: the clips ready for their leads and voices.
std::expected<std::vector<PreparedClip>, EngineFault> prepare_clips(const EngineService& engine,
                                                                    const SessionSnapshot& snapshot,
                                                                    const RenderRequest& request,
                                                                    const RenderTarget& target, RetainedPcm& retained,
                                                                    const concurrency::CancelToken& token) {
    const Project& project = *snapshot.project;
    std::map<AssetId, std::shared_ptr<const pcm::AudioBuffer>> decoded;
    std::vector<PreparedClip> clips;
    clips.reserve(target.clips.size());
    for (const TargetClip& clip : target.clips) {
        if (token.is_cancelled()) return fail(EngineFault::cancelled());
        const AudioAsset& asset = clip.asset;
        auto found = decoded.find(asset.id);
        if (found == decoded.end()) {
            auto buffer = decode_asset_cached(engine, project, asset, token);
            if (!buffer) return fail(std::move(buffer.error()));
            if (auto counted = retained.add(pcm_bytes(**buffer)); !counted) return fail(std::move(counted.error()));
            found = decoded.emplace(asset.id, *std::move(buffer)).first;
        }
        auto context = make_clip_render_context(engine, project, request, clip, found->second,
                                                snapshot_analysis_for_asset(snapshot, asset.id));
        if (!context) return fail(std::move(context.error()));
        auto spans = select_voice_extent(clip, request, target.range.start, target.range.end,
                                         project.render_settings.sample_rate, target.with_harmonies);
        if (!spans) return fail(std::move(spans.error()));
        const Track& track = clip.track;
        clips.push_back(PreparedClip{
            .target = clip,
            .context = *std::move(context),
            .spans = *std::move(spans),
            .gain = std::pow(10.0f, track.gain_db / 20.0f),
            .pan = track.pan,
        });
    }
    return clips;
}

}  // namespace

namespace detail {

std::expected<RenderOutput, EngineFault> render_project_with(const EngineService& engine,
                                                             const SessionSnapshot& snapshot,
                                                             const RenderRequest& request,
                                                             std::optional<pcm::FrameRange> metering_range,
                                                             const std::optional<InsertPass>& pass,
                                                             const concurrency::CancelToken& token,
                                                             const ClipStemRender& render_stems) {
    if (!snapshot.project) return fail(EngineFault::invalid_input("render needs a project"));
    const Project& project = *snapshot.project;
    const std::uint32_t rate = project.render_settings.sample_rate;
    const codec::RenderQuality quality = render_quality_of(request, project);
    const std::uint64_t limit = engine.config().pcm_import_limit_bytes;

    auto target = resolve_render_target(project, request);
    if (!target) return fail(std::move(target.error()));
    const pcm::FrameRange range = target->range;

    // A reversed metering range lies in no render either.
    if (metering_range && (metering_range->start < range.start || metering_range->end > range.end ||
                           metering_range->start > metering_range->end)) {
        return fail(EngineFault::invalid_input("metering range is outside the render"));
    }
    const std::uint64_t frames = range.end - range.start;
    const unsigned __int128 output_bytes = static_cast<unsigned __int128>(frames) * 8u;
    if (frames >= kMaxOutputFrames || output_bytes > limit) {
        return fail(EngineFault{EngineFault::ImportLimit{output_bytes, limit}});
    }

    RetainedPcm retained{0, limit};
    auto clips = prepare_clips(engine, snapshot, request, *target, retained, token);
    if (!clips) return fail(std::move(clips.error()));
    auto rendered = render_stems(engine, *clips, range, retained, token);
    if (!rendered) return fail(std::move(rendered.error()));

    const InsertMixRequest insert_request{request.corrected, rate, range, limit};
    auto stems = offline_insert_mix(*std::move(rendered), insert_request, pass, retained, token);
    if (!stems) return fail(std::move(stems.error()));

    const RenderMixInputs inputs{rate, *stems, limit};
    const bool meter_apart = metering_range && *metering_range != range;
    auto measured = measure_mix_range(meter_apart ? metering_range : std::nullopt, inputs, token);
    if (!measured) return fail(std::move(measured.error()));
    auto mixed = mix_render_stems(inputs, range, token);
    if (!mixed) return fail(std::move(mixed.error()));

    const MixMeasure level = measured->value_or(MixMeasure{mixed->peak, mixed->clipped_samples});
    return RenderOutput{
        .mix = std::move(mixed->audio),
        .project_id = project.id,
        .revision = snapshot.revision,
        .start = range.start,
        .end = range.end,
        .gain = mixed->gain,
        .peak = level.peak,
        .clipped_samples = level.clipped_samples,
        .quality = quality,
    };
}

}  // namespace detail

}  // namespace engine
