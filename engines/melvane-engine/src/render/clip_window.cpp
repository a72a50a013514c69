// Clip windows.
//   1. Attack lists: costs, cached detection
//   2. Planning: rate change, stretch, attacks, pages
//   3. Building: stretched blocks, conversion
//   4. Cutting and extending windows

#include "engine/render/clip_window.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "engine/render/pooled_conversion.hpp"
#include "engine/render/render_blocks.hpp"
#include "resample/stretch_cancel.hpp"

namespace engine {
namespace {

// Shared fault text for windows whose start lies after their end.
constexpr const char* kOrderedClipWindow = "ordered clip window";
// Multiplied by the profile's grain length, so the block size follows the source rate's profile
// instead of being a fixed frame count.
constexpr std::uint64_t kStretchGrainsPerBlock = 24;
constexpr std::uint64_t kStretchMinGranules = 8;

// Sticks at the maximum on overflow, because a wrapped cost would make a huge entry look small.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

EngineFault stretch_fault(resample::StretchError::Kind kind) {
    return to_engine_fault(resample::StretchError::of(kind));
}

EngineFault window_fault(resample::ConversionError error) { return {EngineFault::ResampleWindow{std::move(error)}}; }

// Borrows without copying, so `source` must outlive the returned reference. A null shared pointer
// reads as an empty buffer, which is static so that the reference stays valid.
const pcm::AudioBuffer& pcm_of(const WindowPcm& source) {
    if (const auto* owned = std::get_if<pcm::AudioBuffer>(&source)) return *owned;
    static const pcm::AudioBuffer kEmpty{};
    const auto& shared = std::get<std::shared_ptr<const pcm::AudioBuffer>>(source);
    return shared != nullptr ? *shared : kEmpty;
}

// An owned buffer is moved out, while a shared one has to be copied because it is const and others
// may hold it.
pcm::AudioBuffer take_pcm(WindowPcm source) {
    if (auto* owned = std::get_if<pcm::AudioBuffer>(&source)) return std::move(*owned);
    const auto& shared = std::get<std::shared_ptr<const pcm::AudioBuffer>>(source);
    return shared != nullptr ? *shared : pcm::AudioBuffer{};
}

// The list `timeline` takes from ready-made lists; null when there is none.
std::shared_ptr<const AttackList> ready_list(AttackTimeline timeline, const VoiceAttacks& attacks) {
    // The mapped timeline falls back to the origin list when no mapped list was prepared.
    if (timeline == AttackTimeline::Mapped && attacks.mapped_attacks != nullptr) return attacks.mapped_attacks;
    return attacks.origin_attacks;
}

// The attacks of the take, moved through the voice map for the mapped timeline.
std::expected<std::shared_ptr<const AttackList>, EngineFault> detected_list(AttackTimeline timeline,
                                                                            const AttackSource& source,
                                                                            const resample::WsolaProfile& profile,
                                                                            const concurrency::CancelToken& cancel) {
    if (source.caches == nullptr || source.asset == nullptr || source.decoded == nullptr) {
        return std::unexpected(EngineFault::invalid_input("attack detection needs the clip's take"));
    }
    auto detected = detect_attacks_cached(*source.caches, source.asset->fingerprint, *source.decoded, profile, cancel);
    if (!detected) return std::unexpected(std::move(detected.error()));
    // Without a real voice map both timelines agree, so the cached list itself is shared and not
    // copied.
    if (timeline == AttackTimeline::Source || source.voice_map == nullptr ||
        resample::time_map_is_identity(*source.voice_map)) {
        return *detected;
    }
    auto moved = resample::map_transients_to_render(**detected, *source.voice_map);
    if (!moved) return std::unexpected(to_engine_fault(moved.error()));
    // The moved list takes the length of the rendered timeline. It is a new object, so the cached
    // list keeps its source positions and can serve other maps.
    return std::make_shared<const AttackList>(
        AttackList{std::move(moved->transients), moved->render_frames, moved->rate});
}

using ListFor =
    std::function<std::expected<std::shared_ptr<const AttackList>, EngineFault>(const resample::WsolaProfile&)>;

// Works backwards from the requested output: first the span needed at the source rate before
// resampling, then the source frames the stretch needs to produce that span. build_clip_window
// later runs the same steps forwards.
std::expected<ClipWindowPlan, EngineFault> plan_window(std::uint32_t source_rate, const resample::TimeMap& map,
                                                       const WindowRequest& request, const ListFor& list_for,
                                                       const concurrency::CancelToken& cancel) {
    // An empty window, with start equal to end, passes this check.
    if (request.start > request.end) return std::unexpected(EngineFault::invalid_input(kOrderedClipWindow));
    ClipWindowPlan plan;
    plan.output_frames = request.end - request.start;
    // With equal rates `plan.resample` stays empty, which tells build_clip_window to skip
    // conversion.
    if (source_rate == request.rate) {
        plan.render_span = {request.start, request.end};
    } else {
        auto span = resample::resampling_input_span(source_rate, resample::time_map_render_end(map), request.rate,
                                                    request.start, request.end);
        if (!span) return std::unexpected(window_fault(std::move(span.error())));
        // Both ends are copied out before `span` is moved into the plan.
        plan.render_span = {span->input_start, span->input_end};
        plan.resample = std::move(*span);
    }
    // An identity map needs no stretch, so this returns before `list_for` is called and no attack
    // detection is run.
    if (resample::time_map_is_identity(map)) {
        plan.source_span = plan.render_span;
        return plan;
    }

    auto profile = resample::wsola_profile_for_rate(source_rate);
    if (!profile) return std::unexpected(to_engine_fault(profile.error()));
    auto list = list_for(*profile);
    if (!list) return std::unexpected(std::move(list.error()));
    // Ready-made lists may be absent, which arrives here as null. A list at another rate is
    // refused too, since its frame positions would not fit this profile.
    if (*list == nullptr || (*list)->rate != profile->rate) {
        return std::unexpected(stretch_fault(resample::StretchError::Kind::SourceFormat));
    }
    auto pages = resample::plan_wsola_range(**list, map, plan.render_span.start, plan.render_span.end, *profile,
                                            resample::StretchCancel(cancel));
    if (!pages) return std::unexpected(to_engine_fault(pages.error()));
    // Pages that need no source frames give an empty span at zero. This is read before `pages` is
    // moved below.
    plan.source_span = pages->support.value_or(pcm::FrameRange{0, 0});
    // Profile and pages are set together; build_clip_window takes the profile as the sign that a
    // stretch is due and then requires the pages.
    plan.stretch = std::move(*profile);
    plan.pages = std::move(*pages);
    return plan;
}

}  // namespace

// ---- 1. Attack lists ----------------------------------------------------------------------------

std::uint64_t attack_list_cost(const AttackList& list) {
    // The fixed 40 means that even a list without attacks has a cost.
    return saturating_sum(saturating_cost(list.transients.size(), 8), 40);
}

// Absent lists add nothing, so two null pointers cost 16. If both pointers name the same list, it
// is counted twice.
std::uint64_t voice_attacks_cost(const VoiceAttacks& attacks) {
    std::uint64_t cost = 16;
    if (attacks.origin_attacks != nullptr) cost = saturating_sum(cost, attack_list_cost(*attacks.origin_attacks));
    if (attacks.mapped_attacks != nullptr) cost = saturating_sum(cost, attack_list_cost(*attacks.mapped_attacks));
    return cost;
}

// The key covers the fingerprint, sample rate and frame count but not the profile, so callers must
// pass the profile that belongs to that rate, as plan_window does.
std::expected<std::shared_ptr<const AttackList>, EngineFault> detect_attacks_cached(
    const ArtifactCacheSet& caches, const AssetFingerprint& fingerprint, const pcm::AudioBuffer& decoded,
    const resample::WsolaProfile& profile, const concurrency::CancelToken& cancel) {
    auto key = digest_attacks_key(fingerprint, decoded.sample_rate, decoded.frame_count());
    if (!key) return std::unexpected(std::move(key.error()));
    // A hit returns the shared list without reading the audio.
    if (auto hit = caches.attacks.get(*key)) return std::shared_ptr<const AttackList>(std::move(hit));

    auto view = resample::stretch_pcm_view(decoded, profile.rate);
    if (!view) return std::unexpected(to_engine_fault(view.error()));
    auto detected = resample::stretch_source_from_pcm(profile, *view, resample::StretchCancel(cancel));
    if (!detected) return std::unexpected(to_engine_fault(detected.error()));
    auto shared = std::make_shared<const SourceAttacks>(SourceAttacks{std::move(*detected)});
    // After a cancel the result still goes back to the caller but is not stored, so an interrupted
    // run leaves no cache entry.
    if (!cancel.is_cancelled()) {
        caches.attacks.put(*key, shared, attack_list_cost(*shared), asset_cache_owner(fingerprint));
    }
    return std::shared_ptr<const AttackList>(std::move(shared));
}

// ---- 2. Planning ----------------------------------------------------------------------------------

std::expected<ClipWindowPlan, EngineFault> plan_clip_window(AttackTimeline timeline, std::uint32_t source_rate,
                                                            const resample::TimeMap& map, const WindowRequest& request,
                                                            const AttackSource& attacks,
                                                            const concurrency::CancelToken& cancel) {
    // The lambda captures by reference, which is fine because plan_window calls it before
    // returning and does not keep it.
    return plan_window(
        source_rate, map, request,
        [&](const resample::WsolaProfile& profile) -> std::expected<std::shared_ptr<const AttackList>, EngineFault> {
            // Ready-made lists win whenever they are given. If they hold no usable list, null goes
            // back and plan_window reports a format fault; detection is not tried as a fallback.
            if (attacks.voice_attacks != nullptr) return ready_list(timeline, *attacks.voice_attacks);
            return detected_list(timeline, attacks, profile, cancel);
        },
        cancel);
}

// Variant that never detects: a map that needs stretching fails unless `attacks` holds a list at
// the profile's rate, while an identity map works with none.
std::expected<ClipWindowPlan, EngineFault> plan_clip_window(AttackTimeline timeline, std::uint32_t source_rate,
                                                            const resample::TimeMap& map, const WindowRequest& request,
                                                            const VoiceAttacks& attacks,
                                                            const concurrency::CancelToken& cancel) {
    return plan_window(
        source_rate, map, request,
        [&](const resample::WsolaProfile&) -> std::expected<std::shared_ptr<const AttackList>, EngineFault> {
            return ready_list(timeline, attacks);
        },
        cancel);
}

// ---- 3. Building ----------------------------------------------------------------------------------

std::uint64_t layout_channels(const pcm::AudioBuffer& buffer) { return buffer.layout.channel_count(); }

// `offset` is the source frame at which `pcm` begins, needed because the buffer holds only the
// planned span and not the whole take. The output range comes from the pages.
std::expected<pcm::AudioBuffer, EngineFault> render_stretch_blocks(const resample::WsolaProfile& profile,
                                                                   const resample::WsolaPlan& pages,
                                                                   const pcm::AudioBuffer& pcm, std::uint64_t offset,
                                                                   const RenderPool* pool,
                                                                   const concurrency::CancelToken& cancel) {
    if (cancel.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    auto view = resample::bind_stretch_source(profile, pages, pcm, offset);
    if (!view) return std::unexpected(to_engine_fault(view.error()));
    const pcm::FrameRange selection = resample::expect_ordered_output_selection(pages);
    // One body serves both paths below, so whole and block-wise rendering use the same view and
    // the same output positions.
    const auto body = [&](std::uint64_t start, std::uint64_t end) {
        return resample::stretch_render_range(*view, start, end, resample::StretchCancel(cancel));
    };
    // Without a pool the selection is rendered in a single call on the calling thread.
    if (pool == nullptr) {
        auto whole = body(selection.start, selection.end);
        if (!whole) return std::unexpected(to_engine_fault(whole.error()));
        return std::move(*whole);
    }
    // With grains of 1000 frames, for example, the block size would be 24000 output frames.
    const BlockRequest blocks{selection.start, selection.end, kStretchGrainsPerBlock * profile.grain_frames,
                              kStretchMinGranules, layout_channels(pcm)};
    return render_in_blocks(blocks, *pool, cancel, body);
}

// Stretches first and resamples second, each only if planned. `source` must hold the frames of
// `plan.source_span`, and `map` must be the one the plan was made with.
std::expected<pcm::AudioBuffer, EngineFault> build_clip_window(const ClipWindowPlan& plan, WindowPcm source,
                                                               const resample::TimeMap& map, const RenderPool* pool,
                                                               const concurrency::CancelToken& cancel) {
    std::optional<pcm::AudioBuffer> stretched;
    if (plan.stretch) {
        // Catches a plan paired with a map of another source length, and a stretch that has no
        // pages.
        if (!plan.pages || plan.pages->source_frames != resample::time_map_source_end(map)) {
            return std::unexpected(stretch_fault(resample::StretchError::Kind::SourceFormat));
        }
        auto rendered =
            render_stretch_blocks(*plan.stretch, *plan.pages, pcm_of(source), plan.source_span.start, pool, cancel);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        stretched = std::move(*rendered);
    }
    // With neither step planned the source itself is the result, moved when owned and copied when
    // shared.
    if (!plan.resample) return stretched ? std::move(*stretched) : take_pcm(std::move(source));

    // Borrows from `stretched` or `source`, so neither may be moved until the conversion is done.
    const pcm::AudioBuffer& span = stretched ? *stretched : pcm_of(source);
    // The render span's start tells the resampler where the first frame of `span` lies on the
    // timeline before conversion.
    auto converted = resample::resample_window(*plan.resample, span, plan.render_span.start, cancel,
                                               render_pool_conversion(pool));
    if (!converted) return std::unexpected(window_fault(std::move(converted.error())));
    return std::move(*converted);
}

// ---- 4. Cutting and extending windows -----------------------------------------------------------

std::expected<pcm::FrameRange, EngineFault> check_pcm_selection(std::uint64_t start, std::uint64_t end,
                                                                std::uint64_t origin) {
    // The first two tests run before the subtractions, which would otherwise wrap around. For
    // origin 1000, selection 1200..1500 becomes 200..500, while one starting at 900 is refused.
    // The end is not compared with a buffer length here.
    if (end < origin || start < origin || end - origin < start - origin) {
        return std::unexpected(EngineFault::invalid_input("PCM selection precedes its source"));
    }
    return pcm::FrameRange{start - origin, end - origin};
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> select_pcm_window(
    const std::shared_ptr<const pcm::AudioBuffer>& buffer, std::uint64_t origin, std::uint64_t start,
    std::uint64_t end) {
    auto relative = check_pcm_selection(start, end, origin);
    if (!relative) return std::unexpected(std::move(relative.error()));
    // A selection of the whole buffer shares it without a copy.
    if (relative->start == 0 && relative->end == buffer->frame_count()) return buffer;
    auto slice = pcm::slice_buffer_frames(*buffer, relative->start, relative->end);
    if (!slice) return std::unexpected(to_engine_fault(slice.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*slice));
}

// Reuses the part of an already rendered window that overlaps the request and renders only what
// lies before or after it. With 100..200 covered and 50..250 requested, `render_lead` is called
// for 50..100 and 200..250.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> extend_prepared_window(
    const RenderedWindow& window, std::uint64_t start, std::uint64_t end, const LeadRenderer& render_lead) {
    if (start > end) return std::unexpected(EngineFault::invalid_input(kOrderedClipWindow));
    const std::uint64_t w = window.covered.start, e = window.covered.end;
    // Windows that merely touch have no overlap: with 100..200 covered, a request for 200..300 is
    // rendered whole. An empty request also ends up here.
    if (std::max(w, start) >= std::min(e, end)) return render_lead(pcm::FrameRange{start, end});

    std::shared_ptr<const pcm::AudioBuffer> middle = window.pcm;
    // Cuts only when the covered window reaches outside the request; otherwise the existing buffer
    // is used as it is. Positions are taken relative to `w`, where `window.pcm` begins.
    if (w < start || e > end) {
        auto relative = check_pcm_selection(std::max(w, start), std::min(e, end), w);
        if (!relative) return std::unexpected(std::move(relative.error()));
        auto slice = pcm::slice_buffer_frames(*window.pcm, relative->start, relative->end);
        if (!slice) return std::unexpected(to_engine_fault(slice.error()));
        middle = std::make_shared<const pcm::AudioBuffer>(std::move(*slice));
    }
    std::shared_ptr<const pcm::AudioBuffer> head, tail;
    // `render_lead` gets absolute positions, and the range ends exactly at `w`, so the pieces join
    // without a gap or a repeated frame.
    if (start < w) {
        auto rendered = render_lead(pcm::FrameRange{start, w});
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        head = std::move(*rendered);
    }
    if (e < end) {
        auto rendered = render_lead(pcm::FrameRange{e, end});
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        tail = std::move(*rendered);
    }
    // The request lay fully inside the covered window, so nothing was rendered and no joining is
    // needed.
    if (head == nullptr && tail == nullptr) return middle;
    std::vector<pcm::BufferPiece> pieces;
    // Time order matters here, since the pieces are joined in list order. They are passed by
    // reference, so head, middle and tail must stay alive until concat_buffers returns.
    for (const auto* part : {&head, &middle, &tail}) {
        if (*part != nullptr) pieces.emplace_back(std::cref(**part));
    }
    auto joined = pcm::concat_buffers(std::move(pieces));
    if (!joined) return std::unexpected(to_engine_fault(joined.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*joined));
}

}  // namespace engine
