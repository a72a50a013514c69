/*
 * Renders a range of a clip to PCM, reusing earlier work where it can. render_lead() first looks
 * for the finished audio under a key built from its inputs, then for the clip's last render of the
 * same range, into which only the changed frames are spliced, and otherwise builds the whole
 * window. What it renders is stored with a LeadOrigin record, which the next edit of that range
 * compares against. render_clip_ranges() runs this for a list of clips and hands the last source
 * window of a clip on to its next range, while RetainedPcm adds up the bytes held.
 */
#include "engine/render/clip_lead.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/render/clip_range.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/render/lead_profile.hpp"
#include "engine/render/lead_splice.hpp"
#include "engine/render/pooled_conversion.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "pcm/mapped_samples.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {
namespace {

// The time map is left out on purpose: the stretch is applied later by build_clip_window(). A
// false result lets build_lead() read the window straight from the decoded audio instead of
// rendering its source.
bool plan_changes_audio(const ClipRenderPlan& plan) {
    return plan.pitch.has_value() || plan.formant.has_value() || !plan.gain_segments.empty();
}

// The analysis's content digests, none without an analysis.
std::expected<std::optional<ContentDigests>, EngineFault> context_digests(const EngineService& engine,
                                                                          const ClipRenderContext& context) {
    if (context.analysis == nullptr) return std::optional<ContentDigests>{};
    auto memo = memoize_content_digests(engine.caches(), context.analysis);
    if (!memo) return std::unexpected(std::move(memo.error()));
    return std::optional<ContentDigests>(*memo);
}

// Audio and synthesis statistics are both stored under this key, so an input that alters either
// has to be part of it. The corrected flag is included as the note source, which keeps a corrected
// and an original render of the same range apart.
std::expected<ArtifactKey, EngineFault> lead_key_for(const ClipRenderContext& context,
                                                     const std::optional<ContentDigests>& digests,
                                                     const AssetFingerprint& fingerprint, pcm::FrameRange relative) {
    const codec::RenderSettings render{context.render_rate, context.quality, context.engine};
    const TuningSettings tuning{context.concert_pitch, context.tuning_rules, context.tuning_automatic};
    return digest_lead_key(
        LeadKeyInputs{fingerprint, context.clip, context.clip_context, digests, context.formant_settings, render,
                      tuning, context.corrected ? LeadNoteSource::Corrected : LeadNoteSource::Original, relative});
}

// source is empty after a cache hit, after a splice and when the window was read directly from the
// decoded audio. Callers must then go on using whatever source window they already had.
struct RenderedLead {
    std::shared_ptr<const pcm::AudioBuffer> lead;
    std::optional<RenderedWindow> source;  // the source PCM read, when it was rendered
};

struct BuiltWindow {
    pcm::AudioBuffer pcm;
    std::optional<RenderedWindow> source;
};

// The frames the window reads before its stretch.
pcm::FrameRange needed_span(const ClipWindowPlan& window) {
    return window.stretch ? window.source_span : window.render_span;
}

// The lead window from its plan: its source PCM (extending `previous`, the
// window read last for the clip, when given) and the build.
std::expected<BuiltWindow, EngineFault> build_lead(const EngineService& engine, const ClipRangeTarget& target,
                                                   const ClipRenderPlan& plan, const ClipWindowPlan& window,
                                                   const RenderedWindow* previous,
                                                   const concurrency::CancelToken& cancel) {
    const ClipRenderContext& context = *target.context;
    const pcm::FrameRange needed = needed_span(window);
    // Starts as an error so that it cannot pass for a successful null buffer; both branches below
    // replace it.
    std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> source =
        std::unexpected(EngineFault::cancelled());
    std::optional<RenderedWindow> rendered;
    if (!plan_changes_audio(plan)) {
        source = select_pcm_window(context.decoded, 0, needed.start, needed.end);
    } else {
        // Inside this function the lambda hides the render_lead() defined further down. It renders
        // source PCM for the range it is called with, which lets extend_prepared_window() ask for
        // a range other than the full span.
        const LeadRenderer render_lead = [&](pcm::FrameRange range) {
            return prepare_clip_source(plan, engine, *target.asset, range, cancel);
        };
        source = previous != nullptr ? extend_prepared_window(*previous, needed.start, needed.end, render_lead)
                                     : render_lead(needed);
        // The pointer has to be copied here, before build_clip_window() is given the source by
        // move. The buffer is shared, so keeping it for the next range copies no samples.
        if (source) rendered = RenderedWindow{*source, needed};
    }
    if (!source) return std::unexpected(std::move(source.error()));
    auto built = build_clip_window(window, std::move(*source), context.clip.time_map, context.render_pool, cancel);
    if (!built) return std::unexpected(std::move(built.error()));
    return BuiltWindow{std::move(*built), std::move(rendered)};
}

// The last render with the changed output frames rendered again over it,
// their source taken from `rendered` where it covers them.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> splice_lead(
    const EngineService& engine, const ClipRangeTarget& target, const ClipRenderPlan& plan,
    const ClipWindowPlan& window, const std::shared_ptr<const pcm::AudioBuffer>& previous, const LeadChanges& changes,
    const RenderedWindow* rendered, const concurrency::CancelToken& cancel) {
    // With nothing to render the last buffer itself is returned, without a copy. The caller still
    // stores it under the new key.
    if (changes.output.empty()) return previous;
    // A copy of the whole last render, into pages mapped on the pool when one
    // is free; storage that cannot be reserved fails the copy as before.
    pcm::AudioBuffer spliced{previous->layout, {}, previous->sample_rate, previous->planar};
    // Reserving is only a preparation: without a lent pool, or when the reservation fails, the
    // assign below allocates the storage itself. The shared pointer holds the lent pool just for
    // this step.
    if (const auto lend = render_pool_conversion(target.context->render_pool).lend_pool) {
        if (const std::shared_ptr<concurrency::WorkerPool> lent = lend()) {
            (void)pcm::reserve_mapped_samples(spliced.samples, previous->samples.size(), *lent);
        }
    }
    // The full copy must come before the loop, as it would otherwise overwrite the freshly
    // rendered parts.
    spliced.samples.assign(previous->samples.begin(), previous->samples.end());
    // Each changed range becomes a small window of its own. For the output range 1000 to 1500, the
    // part is built alone and written over the copy from frame 1000. The source PCM that
    // build_lead() returns is dropped here, since it belongs to that part and not to the whole
    // window.
    for (const pcm::FrameRange& output : changes.output) {
        auto part = lead_window_part(window, output);
        if (!part) return std::unexpected(std::move(part.error()));
        auto built = build_lead(engine, target, plan, *part, rendered, cancel);
        if (!built) return std::unexpected(std::move(built.error()));
        if (auto written = pcm::overwrite_buffer_frames(spliced, output.start, built->pcm); !written) {
            return std::unexpected(to_engine_fault(written.error()));
        }
    }
    return std::make_shared<const pcm::AudioBuffer>(std::move(spliced));
}

// Keeps the spliced lead's statistics under its key, counted again only
// where the synthesis changed; nothing when the last ones are not kept.
void keep_spliced_statistics(const EngineService& engine, const ClipRangeTarget& target, const ClipRenderPlan& plan,
                             const ClipWindowPlan& window, const LeadOrigin& origin, const LeadChanges& changes,
                             const ArtifactKey& key, const concurrency::CancelToken& cancel) {
    // Nothing is reported on failure: the audio is already finished, and clip_range_synthesis()
    // counts from scratch when it finds no entry under the key.
    const ClipRenderContext& context = *target.context;
    const ArtifactCache<pitch::SynthesisStats>& kept = engine.caches().lead_synthesis;
    const auto before = kept.get(origin.lead_key);
    // The old counts can be patched only if they cover the same source frames. Counts taken over
    // frames 0 to 48000 say nothing about 48000 to 50000, so a window that now needs 0 to 50000 is
    // left for a full count.
    if (before == nullptr || !plan.pitch || context.analysis == nullptr ||
        needed_span(origin.window) != needed_span(window)) {
        return;
    }
    auto prepared =
        prepare_clip_source_cached(engine, context.decoded, *target.asset, context.analysis, std::nullopt, cancel);
    if (!prepared) return;
    auto stats = splice_lead_statistics(*before, origin, plan, **prepared, changes, needed_span(window), cancel);
    // Statistics from a cancelled run are dropped, since the key would serve them later as
    // finished ones.
    if (stats && !cancel.is_cancelled()) {
        kept.put(key, std::make_shared<const pitch::SynthesisStats>(*stats), sizeof(pitch::SynthesisStats),
                 asset_cache_owner(target.asset->fingerprint));
    }
}

// previous is the clip's last source window and may be null, as may report. On a cache hit the
// report is left as the caller passed it, so its fields must have usable starting values.
std::expected<RenderedLead, EngineFault> render_lead(const EngineService& engine, const ClipRangeTarget& target,
                                                     pcm::FrameRange relative, const RenderedWindow* previous,
                                                     const concurrency::CancelToken& cancel, LeadSpliceReport* report) {
    const ClipRenderContext& context = *target.context;
    auto digests = context_digests(engine, context);
    if (!digests) return std::unexpected(std::move(digests.error()));
    auto key = lead_key_for(context, *digests, target.asset->fingerprint, relative);
    if (!key) return std::unexpected(std::move(key.error()));
    const ArtifactCacheSet& caches = engine.caches();
    // The lookup comes before the plan is made, so a hit skips the gain edits, the window and the
    // comparison with the last render.
    if (auto hit = caches.rendered_audio.get(*key)) return RenderedLead{std::move(hit), std::nullopt};

    auto plan = apply_gain_edits(context, cancel);
    if (!plan) return std::unexpected(std::move(plan.error()));
    const std::optional<ContentDigest> pitch_digest =
        *digests ? std::optional<ContentDigest>((*digests)->pitch) : std::nullopt;
    // The corrected lead the window's attacks were taken from serves its source too.
    RenderedWindow corrected;
    auto window = render_clip_lead(*plan, relative.start, relative.end, *target.asset, pitch_digest, engine, cancel,
                                   nullptr, &corrected);
    if (!window) return std::unexpected(std::move(window.error()));
    // corrected is filled only when the window had to render a corrected lead for its attacks.
    // That buffer is then preferred to the window of an earlier range, which is the fallback.
    const RenderedWindow* rendered = corrected.pcm != nullptr ? &corrected : previous;

    // Any of the three lengths can be the largest, so the guard takes their maximum before the
    // window is built. If 48000 source frames are stretched to 96000, the check uses 96000, which
    // for two channels makes 768000 bytes.
    const std::uint64_t frames = std::max({window->render_span.end - window->render_span.start,
                                           window->source_span.end - window->source_span.start, window->output_frames});
    const std::uint64_t channels = context.decoded != nullptr ? layout_channels(*context.decoded) : 1;
    if (auto guard = guard_pcm_bytes(frames, channels, engine.config().pcm_import_limit_bytes); !guard) {
        return std::unexpected(std::move(guard.error()));
    }

    // The clip's last render of this range, when it is still held.
    auto origin_key = digest_lead_origin_key(context.clip.id, target.asset->fingerprint, pitch_digest, context.engine,
                                             context.quality, relative);
    if (!origin_key) return std::unexpected(std::move(origin_key.error()));
    // The origin key holds the clip's id but not its settings, so it stays the same when those are
    // edited and still finds the previous render. The lead key, which includes the clip itself,
    // changes with such an edit.
    const std::shared_ptr<const LeadOrigin> origin = caches.lead_origins.get(*origin_key);
    // The record holds the audio weakly and does not keep it alive. Once locked, last keeps the
    // buffer until the splice is done; if it is already gone, changes stays empty and the window
    // is built in full.
    const std::shared_ptr<const pcm::AudioBuffer> last = origin != nullptr ? origin->lead.lock() : nullptr;
    // Empty means there is nothing to splice into. A value with no output ranges is different: the
    // last render is still correct and splice_lead() returns it unchanged.
    std::optional<LeadChanges> changes;
    if (last != nullptr) {
        auto compared = lead_changes(*origin, *plan, *window, relative, cancel);
        if (!compared) return std::unexpected(std::move(compared.error()));
        changes = std::move(*compared);
    }

    RenderedLead out;
    if (changes) {
        auto spliced = splice_lead(engine, target, *plan, *window, last, *changes, rendered, cancel);
        if (!spliced) return std::unexpected(std::move(spliced.error()));
        out.lead = std::move(*spliced);
        if (report != nullptr) report->rendered = changes->output;
    } else {
        auto built = build_lead(engine, target, *plan, *window, rendered, cancel);
        if (!built) return std::unexpected(std::move(built.error()));
        out.lead = std::make_shared<const pcm::AudioBuffer>(std::move(built->pcm));
        out.source = std::move(built->source);
        // A full build reports one range from 0 to the window's output length, counted within the
        // window like the spliced ranges.
        if (report != nullptr) report->rendered = {{0, window->output_frames}};
    }
    if (report != nullptr) report->spliced = changes.has_value();
    // The finished lead is still returned after a late cancel, but neither the audio nor the
    // origin record is stored.
    if (cancel.is_cancelled()) return out;
    const ArtifactKey owner = asset_cache_owner(target.asset->fingerprint);
    store_cached_pcm(caches.rendered_audio, *key, out.lead, owner);
    // The render this one replaces is not kept: the next edit splices into this one.
    if (origin != nullptr && origin->lead_key != *key) caches.rendered_audio.erase(origin->lead_key);
    if (changes) keep_spliced_statistics(engine, target, *plan, *window, *origin, *changes, *key, cancel);
    // The record is made from out.lead, the same buffer the cache was given, so the next edit can
    // splice for as long as someone holds that buffer.
    auto kept = std::make_shared<const LeadOrigin>(lead_origin_of(*plan, *window, relative, *key, out.lead));
    caches.lead_origins.put(*origin_key, kept, lead_origin_cost(*kept), owner);
    return out;
}

}  // namespace

// The sum is kept even when it is refused: with a limit of 100 and 80 held, adding 30 leaves 110
// and returns a fault naming 110 and 100. It stops at the largest 128-bit value instead of
// wrapping to a small total that would pass the check.
std::expected<void, EngineFault> RetainedPcm::add(unsigned __int128 bytes) {
    const std::lock_guard lock(mutex_);
    constexpr unsigned __int128 kMax = ~static_cast<unsigned __int128>(0);
    total_ = bytes > kMax - total_ ? kMax : total_ + bytes;
    if (total_ > limit_) return std::unexpected(EngineFault{EngineFault::ImportLimit{total_, limit_}});
    return {};
}

// Counts four bytes per sample over all channels, so 48000 stereo frames add 384000 bytes. Spare
// vector capacity is not counted.
std::expected<void, EngineFault> RetainedPcm::add_pcm(const pcm::AudioBuffer& buffer) {
    return add(static_cast<unsigned __int128>(buffer.samples.size()) * 4);
}

unsigned __int128 RetainedPcm::total() const {
    // A 128-bit value may be read in two halves, so without the lock a concurrent add() could
    // yield a mixed total.
    const std::lock_guard lock(mutex_);
    return total_;
}

// Takes 128 bits so that the range can be tested before narrowing. An unsigned frame position
// above 9223372036854775807 would otherwise come out of the cast as a negative one.
std::expected<std::int64_t, EngineFault> to_signed_mix_position(__int128 position) {
    if (position < std::numeric_limits<std::int64_t>::min() || position > std::numeric_limits<std::int64_t>::max()) {
        return std::unexpected(EngineFault::invalid_input("mix position exceeds its signed frame range"));
    }
    return static_cast<std::int64_t>(position);
}

// Builds the key by the same steps as render_lead(), so a caller can name a lead without rendering
// it. The two must stay in step, or lead_range_cached() would look under a key that is never
// filled.
std::expected<ArtifactKey, EngineFault> lead_range_key(const EngineService& engine, const ClipRenderContext& context,
                                                       const AssetFingerprint& fingerprint, pcm::FrameRange relative) {
    auto digests = context_digests(engine, context);
    if (!digests) return std::unexpected(std::move(digests.error()));
    return lead_key_for(context, *digests, fingerprint, relative);
}

// The answer holds only for the moment of the call, because a later render of an edited clip may
// erase the entry.
std::expected<bool, EngineFault> lead_range_cached(const EngineService& engine, const ClipRenderContext& context,
                                                   const AssetFingerprint& fingerprint, pcm::FrameRange relative) {
    auto key = lead_range_key(engine, context, fingerprint, relative);
    if (!key) return std::unexpected(std::move(key.error()));
    return engine.caches().rendered_audio.get(*key) != nullptr;
}

// For a clip placed at 1000 to 5000 and a requested range of 3000 to 9000, the overlap is 3000 to
// 5000 and the result 2000 to 4000. Ranges that only touch give no value, which also keeps the
// subtraction from going below zero.
std::optional<pcm::FrameRange> relative_clip_range(const ClipRangeTarget& target, pcm::FrameRange range) {
    const std::uint64_t lower = std::max(target.placement.start, range.start);
    const std::uint64_t upper = std::min(target.placement.end, range.end);
    if (lower >= upper) return std::nullopt;
    return pcm::FrameRange{lower - target.placement.start, upper - target.placement.start};
}

std::expected<std::optional<pitch::SynthesisStats>, EngineFault> clip_range_synthesis(
    const EngineService& engine, const ClipRangeTarget& target, pcm::FrameRange relative,
    const concurrency::CancelToken& cancel) {
    const ClipRenderContext& context = *target.context;
    auto digests = context_digests(engine, context);
    if (!digests) return std::unexpected(std::move(digests.error()));
    // The statistics follow from the lead's inputs, so they are kept under its key.
    auto key = lead_key_for(context, *digests, target.asset->fingerprint, relative);
    if (!key) return std::unexpected(std::move(key.error()));
    const ArtifactCache<pitch::SynthesisStats>& kept = engine.caches().lead_synthesis;
    if (auto hit = kept.get(*key)) return std::optional<pitch::SynthesisStats>(*hit);

    auto plan = apply_gain_edits(context, cancel);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // No pitch edit is a valid outcome and not an error. It is returned as an empty value and not
    // stored, so the next call makes the plan again.
    if (!plan->pitch) return std::optional<pitch::SynthesisStats>{};
    const std::optional<ContentDigest> pitch_digest =
        *digests ? std::optional<ContentDigest>((*digests)->pitch) : std::nullopt;
    auto window = render_clip_lead(*plan, relative.start, relative.end, *target.asset, pitch_digest, engine, cancel);
    if (!window) return std::unexpected(std::move(window.error()));
    // This must be the same choice as in needed_span(), because keep_spliced_statistics() patches
    // the counts stored here on the assumption that they cover that span.
    const pcm::FrameRange needed = window->stretch ? window->source_span : window->render_span;
    std::shared_ptr<const pitch::PreparedSource> prepared;
    // Without an analysis prepared stays null, and count_lead_synthesis() then prepares the needed
    // range itself.
    if (context.analysis != nullptr) {
        auto cached =
            prepare_clip_source_cached(engine, context.decoded, *target.asset, context.analysis, std::nullopt, cancel);
        if (!cached) return std::unexpected(std::move(cached.error()));
        prepared = std::move(*cached);
    }
    auto counted = count_lead_synthesis(*plan, prepared.get(), needed, cancel);
    if (counted && *counted && !cancel.is_cancelled()) {
        kept.put(*key, std::make_shared<const pitch::SynthesisStats>(**counted), sizeof(pitch::SynthesisStats),
                 asset_cache_owner(target.asset->fingerprint));
    }
    return counted;
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_lead_cached(
    const EngineService& engine, const ClipRangeTarget& target, pcm::FrameRange relative,
    const concurrency::CancelToken& cancel, LeadSpliceReport* report) {
    // No earlier source window is passed and the one returned is dropped, so single renders share
    // work only through the caches.
    auto lead = render_lead(engine, target, relative, nullptr, cancel, report);
    if (!lead) return std::unexpected(std::move(lead.error()));
    return std::move(lead->lead);
}

// Stems come back in request order, each with the index of its clip, because clips outside the
// range are skipped and positions in the two lists can differ. The first error discards the stems
// made so far.
std::expected<std::vector<ClipStem>, EngineFault> render_clip_ranges(const ClipRangesRequest& request,
                                                                     RetainedPcm& retained,
                                                                     const concurrency::CancelToken& cancel) {
    std::vector<ClipStem> stems;
    // Per clip: the ranges rendered so far and the last source window read.
    std::map<ClipId, std::vector<pcm::FrameRange>> ranges;
    std::map<ClipId, RenderedWindow> windows;
    for (std::size_t i = 0; i < request.clips.size(); ++i) {
        if (cancel.is_cancelled()) return std::unexpected(EngineFault::cancelled());
        const ClipRangeTarget& target = request.clips[i];
        const std::optional<pcm::FrameRange> relative = relative_clip_range(target, request.range);
        if (!relative) continue;
        // Returns to timeline positions, in which the overlap test and the stem's mix position are
        // expressed.
        const std::uint64_t lower = relative->start + target.placement.start;
        const std::uint64_t upper = relative->end + target.placement.start;

        const ClipId& id = target.context->clip.id;
        std::vector<pcm::FrameRange>& seen = ranges[id];
        for (const pcm::FrameRange& r : seen) {
            // Ends are exclusive: 0 to 100 and 100 to 200 of one clip may follow each other, while
            // 0 to 101 and 100 to 200 are refused.
            if (lower < r.end && r.start < upper) {
                return std::unexpected(EngineFault::invalid_input("overlapping clip range"));
            }
        }
        seen.push_back({lower, upper});

        const auto previous = windows.find(id);
        auto lead = render_lead(*request.engine, target, *relative,
                                previous != windows.end() ? &previous->second : nullptr, cancel, nullptr);
        if (!lead) return std::unexpected(std::move(lead.error()));
        // A result without a source leaves the older window in place. Replacing it is fine at this
        // point because render_lead() has returned and previous is not used again.
        if (lead->source) windows.insert_or_assign(id, *lead->source);
        // The bytes are counted after the render, when the real size is known. retained belongs to
        // the caller, so its total may already include audio from other calls.
        if (auto counted = retained.add_pcm(*lead->lead); !counted) return std::unexpected(std::move(counted.error()));
        auto position = to_signed_mix_position(static_cast<__int128>(lower));
        if (!position) return std::unexpected(std::move(position.error()));
        stems.push_back({i, mix::MixStem{std::move(lead->lead), *position, target.mix.gain, target.mix.pan}});
    }
    return stems;
}

}  // namespace engine
