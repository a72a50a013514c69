/*
 * Plans a clip's stretch window using attacks measured on the corrected lead, meaning the audio
 * after pitch, gain and formant edits. Work is avoided in stages: an identity map needs no
 * attacks, a plan without corrected attacks uses those of the source, and otherwise a cached
 * profile is compared with the current edits so that just the affected pages are rendered again. A
 * range preview may even keep outdated attacks when the edits lie beyond what the window reads.
 * The resulting profile goes back into the cache, and the optional stats and corrected outputs
 * report what was rendered on the way.
 */
#include "engine/render/lead_profile.hpp"

#include <algorithm>
#include <utility>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/render/clip_range.hpp"
#include "engine/render/voice_origin.hpp"
#include "engine/service/engine_service.hpp"
#include "fx/formant_shift.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/stretch_source.hpp"
#include "resample/wsola.hpp"

namespace engine {
namespace {

// Sticks at the 64-bit maximum on overflow, so a huge cost can't wrap round and look small to the
// cache.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}


// A plan without a formant part falls back to the context's settings. The cached entry stores this
// same resolved value, so both sides of the later comparison are formed alike.
fx::FormantSettings plan_formant_settings(const ClipRenderPlan& plan) {
    return plan.formant ? plan.formant->settings : plan.context.formant_settings;
}

std::vector<FormantSegment> plan_formant_segments(const ClipRenderPlan& plan) {
    return plan.formant ? plan.formant->segments : std::vector<FormantSegment>{};
}

// The window planned with a ready attack list.
std::expected<ClipWindowPlan, EngineFault> plan_with(std::uint32_t source_rate, const resample::TimeMap& map,
                                                     const WindowRequest& request,
                                                     std::shared_ptr<const AttackList> attacks,
                                                     const concurrency::CancelToken& cancel) {
    return plan_clip_window(AttackTimeline::Source, source_rate, map, request,
                            VoiceAttacks{std::move(attacks), nullptr}, cancel);
}

// Finds the source frames whose corrected audio may differ from what the cached entry was built
// on. Pitch and gain differences are gathered first, then formant differences, and the widening
// comes last because it must cover them all. The result may overlap and is not sorted;
// union_profile_pages turns it into the ranges to render.
std::expected<std::vector<pcm::FrameRange>, EngineFault> dirty_ranges(const ClipRenderPlan& plan,
                                                                      const LeadProfile& entry,
                                                                      const pitch::PreparedSource* whole,
                                                                      std::uint64_t frames) {
    const fx::FormantSettings settings = plan_formant_settings(plan);
    // Changed settings affect the clip as a whole, so comparing curves and segments would gain
    // nothing.
    if (!same_formant_settings(settings, entry.formant_settings)) return std::vector<pcm::FrameRange>{{0, frames}};

    auto dirty = pitch_change_ranges(plan, entry.curve.get(), whole);
    if (!dirty) return dirty;
    const std::vector<pcm::FrameRange> gains = gain_change_ranges(entry.gain_segments, plan.gain_segments);
    dirty->insert(dirty->end(), gains.begin(), gains.end());

    const std::vector<FormantSegment> segments = plan_formant_segments(plan);
    auto shift = fx::resolve_formant_shift(settings);
    if (!shift) return std::unexpected(to_engine_fault(std::move(shift.error())));
    // Formant work matters if either the old or the new state has segments, or if the resolved
    // shift is not zero. When none of these holds, the ranges stay as narrow as the pitch and gain
    // edits made them.
    if (!entry.formant_segments.empty() || !segments.empty() || *shift != 0.0f) {
        const std::vector<pcm::FrameRange> formants =
            formant_change_ranges(entry.formant_segments, entry.formant_settings, segments, settings);
        dirty->insert(dirty->end(), formants.begin(), formants.end());
        auto geometry = fx::formant_frame_geometry(plan.source_rate);
        if (!geometry) return std::unexpected(to_engine_fault(std::move(geometry.error())));
        // A formant frame reads neighbouring samples, so a pitch or gain edit also alters output
        // just outside its own range. Both ends are clamped to the clip length first, since
        // segments may reach past the decoded audio.
        for (pcm::FrameRange& range : *dirty) {
            auto widened = fx::formant_affected_range(*geometry, frames, std::min(range.start, frames),
                                                      std::min(range.end, frames));
            if (!widened) return std::unexpected(to_engine_fault(std::move(widened.error())));
            range = {widened->first, widened->second};
        }
    }
    return dirty;
}

// Empty ranges are skipped, so {50, 50} and {80, 90} give 80. No value means nothing changed.
std::optional<std::uint64_t> earliest_start(const std::vector<pcm::FrameRange>& ranges) {
    std::optional<std::uint64_t> earliest;
    for (const pcm::FrameRange& r : ranges) {
        if (r.start < r.end && (!earliest || r.start < *earliest)) earliest = r.start;
    }
    return earliest;
}

// The corrected lead over [start, end), kept in `corrected` for the window
// build when asked.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> corrected_lead(
    const ClipRenderPlan& plan, const EngineService& engine, const AudioAsset& asset, pcm::FrameRange range,
    const concurrency::CancelToken& cancel, LeadWindowStats* stats, RenderedWindow* corrected) {
    auto audio = prepare_clip_source(plan, engine, asset, range, cancel);
    if (!audio) return std::unexpected(std::move(audio.error()));
    if (stats != nullptr) stats->rendered.push_back(range);
    // Each call overwrites the previous window, so after an update with several ranges `corrected`
    // holds the last one rendered.
    if (corrected != nullptr) *corrected = RenderedWindow{*audio, range};
    return audio;
}

struct ComputedProfile {
    resample::StretchPages profile;
    std::shared_ptr<const AttackList> attacks;
};

// Builds the profile from nothing: the whole clip is rendered with its edits, cut into stretch
// pages, and the attacks are then read from those pages. It is the path for a cache miss, and the
// one that hands back the entire corrected clip.
std::expected<ComputedProfile, EngineFault> full_profile(const ClipRenderPlan& plan, const EngineService& engine,
                                                         const AudioAsset& asset, const resample::WsolaProfile& wsola,
                                                         std::uint64_t frames, const concurrency::CancelToken& cancel,
                                                         LeadWindowStats* stats, RenderedWindow* corrected) {
    auto audio = corrected_lead(plan, engine, asset, {0, frames}, cancel, stats, corrected);
    if (!audio) return std::unexpected(std::move(audio.error()));
    auto view = resample::stretch_pcm_view(**audio, wsola.rate);
    if (!view) return std::unexpected(to_engine_fault(view.error()));
    auto pages = resample::prepare_stretch_pages(wsola, *view, resample::StretchCancel(cancel));
    if (!pages) return std::unexpected(to_engine_fault(pages.error()));
    auto attacks = resample::analyze_stretch_profile(*pages, resample::StretchCancel(cancel));
    if (!attacks) return std::unexpected(to_engine_fault(attacks.error()));
    if (stats != nullptr) stats->full_profile = true;
    return ComputedProfile{std::move(*pages), std::make_shared<const AttackList>(std::move(*attacks))};
}

// Brings a cached profile up to date by rendering just the dirty ranges, as widened by
// union_profile_pages. Attacks are nevertheless analysed again over all pages, because the list is
// rebuilt as a whole and not patched. When no page is touched, the entry's pages and attacks are
// returned without rendering.
std::expected<ComputedProfile, EngineFault> updated_profile(
    const ClipRenderPlan& plan, const EngineService& engine, const AudioAsset& asset,
    const resample::WsolaProfile& wsola, const LeadProfile& entry, const std::vector<pcm::FrameRange>& dirty,
    const concurrency::CancelToken& cancel, LeadWindowStats* stats, RenderedWindow* corrected) {
    auto united = union_profile_pages(entry.profile, dirty);
    if (!united) return std::unexpected(std::move(united.error()));
    if (united->empty()) return ComputedProfile{entry.profile, entry.attacks};
    // The updates go into a copy, since the cached entry is shared and const, and a failure
    // halfway must leave it as it was.
    resample::StretchPages profile = entry.profile;
    for (const pcm::FrameRange& range : *united) {
        auto audio = corrected_lead(plan, engine, asset, range, cancel, stats, corrected);
        if (!audio) return std::unexpected(std::move(audio.error()));
        auto updated = resample::update_stretch_pages(wsola, profile, range, **audio, resample::StretchCancel(cancel));
        if (!updated) return std::unexpected(to_engine_fault(updated.error()));
        if (stats != nullptr && profile.page_frames != 0) {
            // Rounds up to whole pages: 2,500 frames with pages of 1,000 count as 3.
            stats->rebuilt_pages += (range.end - range.start + profile.page_frames - 1) / profile.page_frames;
        }
    }
    auto attacks = resample::analyze_stretch_profile(profile, resample::StretchCancel(cancel));
    if (!attacks) return std::unexpected(to_engine_fault(attacks.error()));
    return ComputedProfile{std::move(profile), std::make_shared<const AttackList>(std::move(*attacks))};
}

// Chooses between a full build, an update and reuse of the cached attacks, then plans the window.
// A cached entry is never taken as current merely because its key matches; its stored edits are
// compared with the plan first.
std::expected<ClipWindowPlan, EngineFault> lead_profile(
    std::uint32_t source_rate, const resample::TimeMap& map, const WindowRequest& request, const ClipRenderPlan& plan,
    const AudioAsset& asset, const std::optional<ContentDigest>& pitch_digest, const EngineService& engine,
    const resample::WsolaProfile& wsola, const concurrency::CancelToken& cancel, LeadWindowStats* stats,
    RenderedWindow* corrected) {
    const ArtifactCacheSet& caches = engine.caches();
    // The key carries no curve, gains or formants. An edit therefore finds the entry of the
    // earlier state, which is what makes a partial update possible, and the new profile replaces
    // it under the same key.
    auto key = digest_lead_attacks_key(plan.context.clip.id, asset.fingerprint, pitch_digest, plan.context.engine,
                                       plan.context.quality);
    if (!key) return std::unexpected(std::move(key.error()));
    const std::shared_ptr<const LeadProfile> entry = caches.lead_attacks.get(*key);
    const std::uint64_t frames = decoded_frames(plan);

    // The cancelled fault is just an initial value; both branches assign a result or return before
    // it is read.
    std::expected<ComputedProfile, EngineFault> computed = std::unexpected(EngineFault::cancelled());
    if (entry == nullptr) {
        computed = full_profile(plan, engine, asset, wsola, frames, cancel, stats, corrected);
    } else {
        std::shared_ptr<const pitch::PreparedSource> whole;
        if (pitch_digest) {
            auto prepared_key = digest_prepared_key(asset.fingerprint, *pitch_digest, std::nullopt);
            if (!prepared_key) return std::unexpected(std::move(prepared_key.error()));
            // The prepared source is looked up and not built here. Without a pitch digest, or when
            // the cache has none, the comparison receives null.
            whole = caches.prepared_sources.get(*prepared_key);
        }
        auto dirty = dirty_ranges(plan, *entry, whole.get(), frames);
        if (!dirty) return std::unexpected(std::move(dirty.error()));
        if (plan.context.range_preview) {
            // Planning with the old attacks first shows how far into the source this window
            // depends on them.
            auto stale = plan_with(source_rate, map, request, entry->attacks, cancel);
            if (!stale) return stale;
            const std::optional<std::uint64_t> earliest = earliest_start(*dirty);
            const std::uint64_t extent = stale->pages ? stale->pages->transient_extent : 0;
            // With an extent of 40,000 frames, an edit starting at 48,000 cannot move this
            // window's attacks and the stale plan is returned, while one at 30,000 forces an
            // update. No dirty frame at all also reuses it. This return skips the store below, so
            // the entry keeps its old edits and the next comparison still sees the difference.
            if (!earliest || *earliest >= extent) {
                if (stats != nullptr) stats->reused_stale = true;
                return stale;
            }
        }
        computed = updated_profile(plan, engine, asset, wsola, *entry, *dirty, cancel, stats, corrected);
    }
    if (!computed) return std::unexpected(std::move(computed.error()));

    // A cancelled request stores nothing. Otherwise the edits are saved together with the pages
    // and attacks built from them; the next comparison depends on the two matching.
    if (!cancel.is_cancelled()) {
        auto stored = std::make_shared<const LeadProfile>(LeadProfile{
            plan_formant_segments(plan), plan_formant_settings(plan), plan.gain_segments, computed->profile,
            computed->attacks, plan.pitch ? std::make_shared<const pitch::PitchCurve>(plan.pitch->curve) : nullptr});
        caches.lead_attacks.put(*key, stored, lead_profile_cost(*stored), asset_cache_owner(asset.fingerprint));
        if (stats != nullptr) stats->profile = std::move(stored);
    }
    return plan_with(source_rate, map, request, computed->attacks, cancel);
}

}  // namespace

// Estimates the bytes an entry holds, for the cache's accounting. A curve raises the base from 128
// to 168 and adds its points; a null curve or attack list adds no elements. Sums saturate, so an
// oversized entry is reported as the maximum.
std::uint64_t lead_profile_cost(const LeadProfile& p) {
    std::uint64_t cost = 128;
    if (p.curve != nullptr) cost = add_saturating(168, saturating_cost(p.curve->points.size(), 16));
    cost = add_saturating(cost, saturating_cost(p.formant_segments.size(), 32));
    cost = add_saturating(cost, saturating_cost(p.gain_segments.size(), 24));
    cost = add_saturating(cost, resample::stretch_pages_heap_bytes(p.profile));
    const std::uint64_t attacks = p.attacks != nullptr ? p.attacks->transients.size() : 0;
    return add_saturating(cost, add_saturating(saturating_cost(attacks, 8), 40));
}

// Entry point that picks the cheapest source of attacks. The order of the checks matters: the
// identity case returns before a stretch profile is looked up for the rate, so it doesn't depend
// on that lookup succeeding.
std::expected<ClipWindowPlan, EngineFault> build_lead_window(
    std::uint32_t source_rate, const resample::TimeMap& map, const WindowRequest& request, const ClipRenderPlan& plan,
    const AudioAsset& asset, const std::optional<ContentDigest>& pitch_digest, const EngineService& engine,
    const concurrency::CancelToken& cancel, LeadWindowStats* stats, RenderedWindow* corrected) {
    if (request.start > request.end) return std::unexpected(EngineFault::invalid_input("ordered clip window"));
    // An identity map plans no stretch and reads no attacks.
    if (resample::time_map_is_identity(map)) return plan_with(source_rate, map, request, nullptr, cancel);
    auto wsola = resample::wsola_profile_for_rate(source_rate);
    if (!wsola) return std::unexpected(to_engine_fault(wsola.error()));
    // When the edits do not call for corrected attacks, those of the unedited asset serve, and
    // neither the lead nor its profile cache is touched.
    if (!needs_corrected_attacks(plan)) {
        AttackSource source;
        source.caches = &engine.caches();
        source.asset = &asset;
        source.decoded = plan.context.decoded;
        return plan_clip_window(AttackTimeline::Source, source_rate, map, request, source, cancel);
    }
    return lead_profile(source_rate, map, request, plan, asset, pitch_digest, engine, *wsola, cancel, stats, corrected);
}

// Fills in the rates and the time map from the plan itself. `start` and `end` go into the request
// unchanged, and a reversed pair is refused in build_lead_window.
std::expected<ClipWindowPlan, EngineFault> render_clip_lead(const ClipRenderPlan& plan, std::uint64_t start,
                                                            std::uint64_t end, const AudioAsset& asset,
                                                            const std::optional<ContentDigest>& pitch_digest,
                                                            const EngineService& engine,
                                                            const concurrency::CancelToken& cancel,
                                                            LeadWindowStats* stats, RenderedWindow* corrected) {
    return build_lead_window(plan.source_rate, plan.context.clip.time_map,
                             WindowRequest{plan.context.render_rate, start, end}, plan, asset, pitch_digest, engine,
                             cancel, stats, corrected);
}

}  // namespace engine
