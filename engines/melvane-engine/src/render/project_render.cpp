/*
 * Renders a project snapshot into one mixdown with its gain, peak, clipped sample count and, when
 * asked, synthesis statistics. The public entry points all lead to `render_project_with` and
 * differ in metering range, insert pass and statistics. That function resolves the target, decodes
 * and prepares its clips, renders their lead and voice stems, sends these through the insert
 * stage, then measures and mixes. One account of retained PCM, bounded by the import limit, runs
 * through preparation, stem rendering and inserts. The first stage to fail ends the render with
 * its fault.
 */
#include "engine/render/project_render.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/render/mix_origin.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "engine/render/render_blocks_parallel.hpp"
#include "engine/render/voice_render.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

namespace {

// Frame counts stay below 2^61, so eight times as many still fit into 64 bits.
constexpr std::uint64_t kMaxOutputFrames = std::uint64_t{1} << 61;

std::unexpected<EngineFault> fail(EngineFault fault) { return std::unexpected(std::move(fault)); }

// Every target clip decoded (each asset once), with its context, voice spans and track mix.
std::expected<std::vector<PreparedClip>, EngineFault> prepare_clips(const EngineService& engine,
                                                                    const SessionSnapshot& snapshot,
                                                                    const RenderRequest& request,
                                                                    const RenderTarget& target, RetainedPcm& retained,
                                                                    const concurrency::CancelToken& token) {
    const Project& project = *snapshot.project;
    // Lives for this call only; a prepared clip gets the buffer it needs through its context.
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
            // Counted on the first decode only: three clips of one asset share one buffer, and
            // charging it three times would use up the limit too early.
            if (auto counted = retained.add_pcm(**buffer); !counted) return fail(std::move(counted.error()));
            found = decoded.emplace(asset.id, *std::move(buffer)).first;
        }
        auto context = make_clip_render_context(engine, project, request, clip, found->second,
                                                snapshot_analysis_for_asset(snapshot, asset.id));
        if (!context) return fail(std::move(context.error()));
        auto spans = select_voice_extent(clip, request, target.range.start, target.range.end,
                                         project.render_settings.sample_rate, target.with_harmonies);
        if (!spans) return fail(std::move(spans.error()));
        const Track& track = clip.track;
        // Gain turns from decibels into a linear factor: 0 dB gives 1, -20 dB gives 0.1 and -6 dB
        // about 0.501. The target refers to its asset, track and clip by reference, so these must
        // outlive the prepared clip.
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

// Whether the clip's lead over its part of `range` is empty or already in the
// rendered-audio cache, under the key the lead render uses.
std::expected<bool, EngineFault> lead_range_ready(const EngineService& engine, const PreparedClip& clip,
                                                  pcm::FrameRange range) {
    const pcm::FrameRange placement = clip.target.placement;
    // The overlap is found on the project's timeline, then shifted to count from the clip's start.
    // A clip placed at 1000 to 5000 in a range of 3000 to 9000 overlaps at 3000 to 5000, which is
    // asked for as 2000 to 4000.
    const std::uint64_t lower = std::max(placement.start, range.start);
    const std::uint64_t upper = std::min(placement.end, range.end);
    // Without an overlap there is no lead to render, so the clip must not hold back the answer for
    // the others.
    if (lower >= upper) return true;
    return lead_range_cached(engine, clip.context, clip.target.asset.get().fingerprint,
                             {lower - placement.start, upper - placement.start});
}

// Every span answered ready by the voice cache and every lead range ready.
std::expected<bool, EngineFault> all_cached(const EngineService& engine, std::span<const PreparedClip> clips,
                                            pcm::FrameRange range) {
    // The first piece that is not ready settles the answer, so false says nothing about the pieces
    // after it. A fault in a lookup is passed on and not taken for a miss.
    for (const PreparedClip& clip : clips) {
        for (const VoiceSpan& span : clip.spans) {
            auto ready = render_voice_cached(engine.caches(), clip.target.asset.get().fingerprint, clip.context,
                                             clip.context.analysis, span.voice, span.from, span.to);
            if (!ready) return fail(std::move(ready.error()));
            if (!*ready) return false;
        }
    }
    for (const PreparedClip& clip : clips) {
        auto ready = lead_range_ready(engine, clip, range);
        if (!ready) return fail(std::move(ready.error()));
        if (!*ready) return false;
    }
    return true;
}

// The lead's synthesis statistics of every target clip range in `range`.
std::expected<std::vector<ClipRangeSynthesis>, EngineFault> clip_range_synthesis_of(
    const EngineService& engine, std::span<const PreparedClip> clips, pcm::FrameRange range,
    const concurrency::CancelToken& token) {
    std::vector<ClipRangeSynthesis> out;
    for (const PreparedClip& clip : clips) {
        const ClipRangeTarget target{&clip.context, &clip.target.asset.get(), clip.target.placement, {}};
        // Statistics are looked up in frames counted from the clip's start, as the lead is
        // rendered; a clip that has no such range here is passed over.
        const std::optional<pcm::FrameRange> relative = relative_clip_range(target, range);
        if (!relative) continue;
        auto stats = clip_range_synthesis(engine, target, *relative, token);
        if (!stats) return fail(std::move(stats.error()));
        // Having no statistics is not a failure. The clip is left out, so the list can be shorter
        // than `clips` and its entries must be matched by clip id, not by index.
        if (!*stats) continue;
        // Shifted back to the project's timeline: 2000 to 4000 within a clip placed at 1000
        // becomes 3000 to 5000.
        const pcm::FrameRange placed{relative->start + clip.target.placement.start,
                                     relative->end + clip.target.placement.start};
        out.push_back({clip.target.clip.get().id, placed, **stats});
    }
    return out;
}

RenderStem render_stem(const mix::MixStem& stem) { return {stem.audio, stem.offset_frames, stem.fader, stem.pan}; }

// The leads and voices of every prepared clip in one call of the joined halves.
std::expected<std::vector<TrackStem>, EngineFault> render_leads_and_voices(const EngineService& engine,
                                                                           std::span<const PreparedClip> clips,
                                                                           pcm::FrameRange range, RetainedPcm& retained,
                                                                           const concurrency::CancelToken& token) {
    ClipRangesRequest ranges{&engine, range, {}};
    std::vector<VoiceSpanJob> spans;
    // The index `i` is stored as each span's target, and the merge at the end needs it to bring a
    // clip's voices back to that clip.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const PreparedClip& clip = clips[i];
        const TrackMix mix{clip.gain, clip.pan};
        // The requests point into `clips` and do not copy from it, so its elements must stay where
        // they are until the rendering has returned.
        ranges.clips.push_back({&clip.context, &clip.target.asset.get(), clip.target.placement, mix});
        for (const VoiceSpan& span : clip.spans) {
            spans.push_back({i, &clip.context, &clip.target.asset.get(), span, mix});
        }
    }
    // When everything is cached only lookups are left, and the joined halves then run in turn
    // without taking a pool context for themselves.
    auto serial = all_cached(engine, clips, range);
    if (!serial) return fail(std::move(serial.error()));
    // The pointer returned below is dropped, so the work reaches the lead and the voices only
    // through the cache. With a budget of zero it is skipped.
    if (!*serial && engine.caches().prepared_sources.budget() > 0) {
        // The lead and the voices of a corrected clip read its whole prepared
        // take: prepared once here, not by each at the same time.
        for (const PreparedClip& clip : clips) {
            // The pitch points come from the analysis, so a clip without one has nothing to
            // prepare from.
            if (!clip.context.corrected || clip.context.analysis == nullptr) continue;
            // No range is given, so the entry is the whole take, which the lookup tries first even
            // when a range is asked for.
            auto prepared = prepare_clip_source_cached(engine, clip.context.decoded, clip.target.asset.get(),
                                                       clip.context.analysis, std::nullopt, token);
            if (!prepared) return fail(std::move(prepared.error()));
        }
    }
    auto rendered = render_blocks_parallel(engine.render_pool(), ranges, spans, retained, *serial, token);
    if (!rendered) return fail(std::move(rendered.error()));

    // Target order, each clip's lead before its voices, whichever half finished first.
    std::vector<TrackStem> stems;
    stems.reserve(rendered->leads.size() + rendered->voices.size());
    // Two cursors walk the two lists once, so both must be sorted by target; an entry out of order
    // would hold up its cursor and the rest of that list. If clip 0 has a lead and two voices and
    // clip 1 has only a lead, the result is lead 0, its two voices, then lead 1. The fixed order
    // also counts for the kept mix, which is matched stem by stem.
    std::size_t lead = 0;
    std::size_t voice = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const TrackId& track = clips[i].target.track.get().id;
        for (; lead < rendered->leads.size() && rendered->leads[lead].target == i; ++lead) {
            stems.push_back({track, render_stem(rendered->leads[lead].stem)});
        }
        for (; voice < rendered->voices.size() && rendered->voices[voice].target == i; ++voice) {
            stems.push_back({track, render_stem(rendered->voices[voice].stem)});
        }
    }
    return stems;
}

}  // namespace

namespace detail {

// The stem renderer is a parameter, and the entry points below pass `render_leads_and_voices`.
// Requests that are malformed or too large are turned away before any audio is decoded.
std::expected<RenderOutput, EngineFault> render_project_with(
    const EngineService& engine, const SessionSnapshot& snapshot, const RenderRequest& request,
    std::optional<pcm::FrameRange> metering_range, const std::optional<InsertPass>& pass,
    const concurrency::CancelToken& token, const ClipStemRender& render_stems, bool with_synthesis) {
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
    // Reckoned at 8 bytes a frame, so 1,000,000 frames need 8,000,000 bytes. The 128-bit product
    // cannot wrap round to a small number and slip under the limit.
    const unsigned __int128 output_bytes = static_cast<unsigned __int128>(frames) * 8u;
    if (frames >= kMaxOutputFrames || output_bytes > limit) {
        return fail(EngineFault{EngineFault::ImportLimit{output_bytes, limit}});
    }

    RetainedPcm retained(limit);
    auto clips = prepare_clips(engine, snapshot, request, *target, retained, token);
    if (!clips) return fail(std::move(clips.error()));
    auto rendered = render_stems(engine, *clips, range, retained, token);
    if (!rendered) return fail(std::move(rendered.error()));

    const InsertMixRequest insert_request{request.corrected, rate, range, limit};
    // Called with or without an insert pass. The rendered stems are moved in, so from here on
    // `stems` is what gets measured and mixed.
    auto stems = offline_insert_mix(*std::move(rendered), insert_request, pass, retained, token);
    if (!stems) return fail(std::move(stems.error()));

    const RenderMixInputs inputs{rate, *stems, limit, &engine.render_pool()};
    // The mix reports peak and clipped samples for the full range itself, so a second measurement
    // is needed only when the metering range differs from it.
    const bool meter_apart = metering_range && *metering_range != range;
    auto measured = measure_mix_range(meter_apart ? metering_range : std::nullopt, inputs, token);
    if (!measured) return fail(std::move(measured.error()));
    // The key holds neither the stems nor the revision. An edit that changes a stem therefore
    // finds the old record, fails the comparison there and replaces it.
    auto mix_key = digest_mix_origin_key(project.id, range, rate);
    if (!mix_key) return fail(std::move(mix_key.error()));
    // The buffer that comes back may be one an earlier render still holds, so it is shared and
    // const.
    auto mixed = mix_render_stems_kept(engine.caches().mix_origins, *mix_key, project_cache_owner(project.id), inputs,
                                       range, token);
    if (!mixed) return fail(std::move(mixed.error()));

    // A default `expected` holds a value, here an empty list, so leaving out the statistics does
    // not read as a fault below.
    auto synthesis = with_synthesis ? clip_range_synthesis_of(engine, *clips, range, token)
                                    : std::expected<std::vector<ClipRangeSynthesis>, EngineFault>{};
    if (!synthesis) return fail(std::move(synthesis.error()));

    // `measured` holds an empty optional when nothing was metered apart, and the mix's own figures
    // then stand in. The gain in the output is that of the full mix in either case.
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
        .synthesis = *std::move(synthesis),
    };
}

}  // namespace detail

// Leaves the statistics switch at its declared default, while `render_project_audio` passes false.
std::expected<RenderOutput, EngineFault> render_project(const EngineService& engine, const SessionSnapshot& snapshot,
                                                        const RenderRequest& request,
                                                        std::optional<pcm::FrameRange> metering_range,
                                                        const std::optional<InsertPass>& pass,
                                                        const concurrency::CancelToken& token) {
    return detail::render_project_with(engine, snapshot, request, metering_range, pass, token, render_leads_and_voices);
}

// For callers that need only the sound: the synthesis list comes back empty, and the levels are
// those of the full range.
std::expected<RenderOutput, EngineFault> render_project_audio(const EngineService& engine,
                                                              const SessionSnapshot& snapshot,
                                                              const RenderRequest& request,
                                                              const std::optional<InsertPass>& pass,
                                                              const concurrency::CancelToken& token) {
    return detail::render_project_with(engine, snapshot, request, std::nullopt, pass, token, render_leads_and_voices,
                                       false);
}

std::expected<RenderOutput, EngineFault> render_project_with_progress(const EngineService& engine,
                                                                      const SessionSnapshot& snapshot,
                                                                      const RenderRequest& request,
                                                                      std::shared_ptr<InsertRegistry> registry,
                                                                      const concurrency::CancelToken& token) {
    // Without a registry the pass stays empty, and the render goes ahead with no insert pass.
    std::optional<InsertPass> pass;
    if (registry) pass = InsertPass::playback(std::move(registry));
    return render_project(engine, snapshot, request, std::nullopt, pass, token);
}

// Takes the request before the snapshot and the engine, unlike the other entry points. It has no
// insert pass and meters the full range.
std::expected<RenderOutput, EngineFault> render_project_job(const RenderRequest& request,
                                                            const SessionSnapshot& snapshot,
                                                            const EngineService& engine,
                                                            const concurrency::CancelToken& token) {
    return render_project(engine, snapshot, request, std::nullopt, std::nullopt, token);
}

}  // namespace engine
