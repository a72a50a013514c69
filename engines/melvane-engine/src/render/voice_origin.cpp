// Harmony voice origins.
//   1. Costs and page unions
//   2. Mapped voice audio
//   3. Derivation: origin analysis, mapped analysis
//   4. Re-windowing a stale origin

#include "engine/render/voice_origin.hpp"

#include <algorithm>
#include <utility>

#include "pitch/harmony/harmony_stem.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/time_map.hpp"

namespace engine {
namespace {

using resample::StretchError;

constexpr const char* kOrderedClipWindow = "ordered clip window";
constexpr const char* kOrderedUnion = "ordered union of profile pages";

// Sticks at the maximum instead of wrapping, so a huge origin cannot pass for a cheap one.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::unexpected<EngineFault> stretch_failure(StretchError error) { return std::unexpected(to_engine_fault(error)); }

// Raised when an attack list and a stretch profile disagree on the sample rate; it is reported as
// a source format error.
std::unexpected<EngineFault> disagreeing_lengths() {
    return stretch_failure(StretchError::of(StretchError::Kind::SourceFormat));
}

// Rounds up, so a partly covered page counts: with pages of 512 frames, 0 to 1300 gives 1811 / 512
// = 3. A page size of 0 yields 0 instead of a division by zero, and the range must not be
// reversed.
std::uint64_t pages_in(const resample::StretchPages& profile, pcm::FrameRange range) {
    const std::uint64_t p = profile.page_frames;
    return p == 0 ? 0 : (range.end - range.start + p - 1) / p;
}

std::expected<std::shared_ptr<const AttackList>, EngineFault> collect_attacks(const resample::StretchPages& profile,
                                                                              const concurrency::CancelToken& cancel) {
    auto list = resample::analyze_stretch_profile(profile, resample::StretchCancel(cancel));
    if (!list) return stretch_failure(list.error());
    return std::make_shared<const AttackList>(std::move(*list));
}

// The result of analysing one timeline. A default one, with neither part set, stands for a mapped
// analysis that was not needed.
struct Analysis {
    std::optional<resample::StretchPages> profile;  // kept only for the origin cache
    std::shared_ptr<const AttackList> attacks;
};

// The attacks of `pcm`: through a page profile to keep, or detected directly.
std::expected<Analysis, EngineFault> analyse(const resample::WsolaProfile& wsola, const pcm::AudioBuffer& pcm,
                                             bool keep_profile, const concurrency::CancelToken& cancel) {
    auto view = resample::stretch_pcm_view(pcm, wsola.rate);
    if (!view) return stretch_failure(view.error());
    // Without a cache to fill, the attacks are detected straight from the audio and no page
    // profile is built.
    if (!keep_profile) {
        auto list = resample::stretch_source_from_pcm(wsola, *view, resample::StretchCancel(cancel));
        if (!list) return stretch_failure(list.error());
        return Analysis{std::nullopt, std::make_shared<const AttackList>(std::move(*list))};
    }
    auto pages = resample::prepare_stretch_pages(wsola, *view, resample::StretchCancel(cancel));
    if (!pages) return stretch_failure(pages.error());
    auto list = collect_attacks(*pages, cancel);
    if (!list) return std::unexpected(std::move(list.error()));
    return Analysis{std::move(*pages), std::move(*list)};
}

// Plans how a range of the map's output is stretched from its source. The plan's support tells
// which source frames must be rendered, and its transient extent how far the plan depends on
// attacks. An empty range is accepted; a reversed one is refused.
std::expected<resample::WsolaPlan, EngineFault> stretch_pages_of(const AttackList& attacks,
                                                                 const resample::TimeMap& map, pcm::FrameRange range,
                                                                 const resample::WsolaProfile& wsola,
                                                                 const concurrency::CancelToken& cancel) {
    if (range.start > range.end) return std::unexpected(EngineFault::invalid_input(kOrderedClipWindow));
    if (attacks.rate != wsola.rate) return disagreeing_lengths();
    auto pages =
        resample::plan_wsola_range(attacks, map, range.start, range.end, wsola, resample::StretchCancel(cancel));
    if (!pages) return stretch_failure(pages.error());
    return std::move(*pages);
}

// The earliest start of the non-empty ranges; none without any.
std::optional<std::uint64_t> earliest_start(std::span<const pcm::FrameRange> ranges) {
    std::optional<std::uint64_t> earliest;
    for (const pcm::FrameRange& r : ranges) {
        if (r.start < r.end) earliest = std::min(earliest.value_or(r.start), r.start);
    }
    return earliest;
}

}  // namespace

// ---- 1. Costs and page unions --------------------------------------------------------------------

std::uint64_t voice_origin_cost(const VoiceOrigin& origin) {
    // Adds a fixed base to the weight of each part that the origin holds; missing parts add
    // nothing. Attack lists are counted in full although other holders may share them.
    std::uint64_t cost = 120;
    if (origin.plan != nullptr) cost = saturating_sum(cost, pitch::voice_plan_weight(*origin.plan));
    cost = saturating_sum(cost, resample::stretch_pages_heap_bytes(origin.origin_profile));
    if (origin.mapped_profile) cost = saturating_sum(cost, resample::stretch_pages_heap_bytes(*origin.mapped_profile));
    if (origin.origin_attacks != nullptr) cost = saturating_sum(cost, attack_list_cost(*origin.origin_attacks));
    if (origin.mapped_attacks != nullptr) cost = saturating_sum(cost, attack_list_cost(*origin.mapped_attacks));
    return cost;
}

// Widens each range to whole pages and merges the results, so input may be unsorted, overlapping
// or empty. Page covers of 512 to 1024, 0 to 512 and 2048 to 2560 become 0 to 1024 and 2048 to
// 2560. No input gives an empty list, which callers take to mean that no page needs rebuilding.
std::expected<std::vector<pcm::FrameRange>, EngineFault> union_profile_pages(const resample::StretchPages& profile,
                                                                             std::span<const pcm::FrameRange> ranges) {
    std::vector<pcm::FrameRange> covers;
    covers.reserve(ranges.size());
    for (const pcm::FrameRange& range : ranges) {
        auto cover = resample::expanded_page_bounds(profile, range);
        if (!cover) return stretch_failure(cover.error());
        if (cover->start < cover->end) covers.push_back(*cover);
    }
    std::stable_sort(covers.begin(), covers.end(),
                     [](const pcm::FrameRange& a, const pcm::FrameRange& b) { return a.start < b.start; });
    std::vector<pcm::FrameRange> united;
    for (const pcm::FrameRange& cover : covers) {
        // Covers that merely touch are merged too, which saves a separate stem render for each.
        if (!united.empty() && cover.start <= united.back().end) {
            united.back().end = std::max(united.back().end, cover.end);
        } else {
            united.push_back(cover);
        }
    }
    // Callers rebuild and count pages range by range, so the list must be ascending, free of empty
    // ranges and separated by gaps.
    for (std::size_t i = 0; i < united.size(); ++i) {
        if (united[i].start >= united[i].end || (i > 0 && united[i - 1].end >= united[i].start)) {
            return std::unexpected(EngineFault::invalid_input(kOrderedUnion));
        }
    }
    return united;
}

// ---- 2. Mapped voice audio -----------------------------------------------------------------------

std::expected<pcm::AudioBuffer, EngineFault> render_mapped_voice(
    const ClipRenderContext& context, const pitch::PreparedSource& prepared, const pitch::VoicePlan& plan,
    const resample::WsolaProfile& profile, const resample::WsolaPlan& pages, const VoiceAudioWindow* window,
    const concurrency::CancelToken& cancel) {
    // Renders voice audio for the parts of the plan's support that the window does not hold.
    const auto stems = [&](std::uint64_t start, std::uint64_t end) {
        return render_voice_stems(context, prepared, plan, start, end, cancel);
    };
    if (!pages.support) {
        // Nothing is read: silence of the selection's length.
        const pcm::AudioBuffer none{pcm::ChannelLayout::mono(), {}, plan.curve.rate};
        return render_stretch_blocks(profile, pages, none, 0, context.render_pool, cancel);
    }
    const std::uint64_t a = pages.support->start, b = pages.support->end;
    // The support is counted on the voice's own timeline, so audio already on the clip's timeline
    // cannot stand in for it. The window must also share at least one frame with the support.
    const bool usable =
        window != nullptr && !window->on_clip_timeline && std::max(a, window->start) < std::min(b, window->end);
    // A window covering the whole support is passed on uncut, with its own start telling the
    // stretch where its first frame lies.
    if (usable && window->start <= a && b <= window->end) {
        return render_stretch_blocks(profile, pages, window->pcm, window->start, context.render_pool, cancel);
    }

    pcm::AudioBuffer audio;
    if (!usable) {
        auto stem = stems(a, b);
        if (!stem) return stem;
        audio = std::move(*stem);
    } else {
        const std::uint64_t ws = window->start, we = window->end;
        std::optional<pcm::AudioBuffer> cut;
        // Trims a window that sticks out of the support. With a support of 100 to 900 and a window
        // of 300 to 1200, frames 300 to 900 are cut from the window, 100 to 300 are rendered as
        // the head, and no tail is needed.
        if (ws < a || we > b) {
            auto relative = check_pcm_selection(std::max(a, ws), std::min(b, we), ws);
            if (!relative) return std::unexpected(std::move(relative.error()));
            auto slice = pcm::slice_buffer_frames(window->pcm, relative->start, relative->end);
            if (!slice) return std::unexpected(to_engine_fault(slice.error()));
            cut = std::move(*slice);
        }
        // Head, window and tail must be added in time order, because joining sets them end to end.
        std::vector<pcm::BufferPiece> pieces;
        if (a < ws) {
            auto head = stems(a, ws);
            if (!head) return head;
            pieces.emplace_back(std::move(*head));
        }
        if (cut) {
            pieces.emplace_back(std::move(*cut));
        } else {
            // A window inside the support is borrowed, not copied, so it must stay alive until the
            // pieces are joined.
            pieces.emplace_back(std::cref(window->pcm));
        }
        if (we < b) {
            auto tail = stems(we, b);
            if (!tail) return tail;
            pieces.emplace_back(std::move(*tail));
        }
        auto joined = pcm::concat_buffers(std::move(pieces));
        if (!joined) return std::unexpected(to_engine_fault(joined.error()));
        audio = std::move(*joined);
    }
    // The assembled audio starts at the support's first frame, hence a as its position.
    return render_stretch_blocks(profile, pages, audio, a, context.render_pool, cancel);
}

// ---- 3. Derivation -------------------------------------------------------------------------------

std::expected<DerivedVoice, EngineFault> derive_voice_origin(const ClipRenderContext& context,
                                                             const pitch::PreparedSource& prepared,
                                                             std::shared_ptr<const pitch::VoicePlan> plan,
                                                             bool origin_cache_in_use, const StaleOrigin* stale,
                                                             const concurrency::CancelToken& cancel) {
    // Derivation first finds the attacks on the voice's own timeline, then, if both the clip and
    // the plan are warped, a second set after the plan's map. Each step can start from a stale
    // origin and rebuild just the pages that changed.
    auto wsola = resample::wsola_profile_for_rate(plan->curve.rate);
    if (!wsola) return stretch_failure(wsola.error());
    const std::uint64_t source_end = resample::time_map_source_end(plan->time_map);
    const VoiceOrigin* old = nullptr;
    // Old pages can be patched only if they describe a voice of the same length and rate, since
    // page positions would not match otherwise. If any condition fails, everything is derived from
    // scratch and the dirty ranges are ignored.
    if (origin_cache_in_use && stale != nullptr && stale->origin != nullptr &&
        stale->origin->origin_attacks != nullptr && stale->origin->plan != nullptr &&
        stale->origin->origin_profile.source_frames == source_end &&
        stale->origin->origin_profile.rate == wsola->rate && stale->origin->origin_attacks->rate == wsola->rate) {
        old = stale->origin.get();
    }
    const std::span<const pcm::FrameRange> dirty =
        old != nullptr ? std::span<const pcm::FrameRange>(stale->dirty) : std::span<const pcm::FrameRange>();

    DerivedVoice derived;
    Analysis origin;
    std::optional<VoiceAudioWindow> window;

    // Origin analysis: on the voice's own timeline.
    if (old != nullptr) {
        auto united = union_profile_pages(old->origin_profile, dirty);
        if (!united) return std::unexpected(std::move(united.error()));
        // Copied because the page updates below change the profile in place, while the old origin
        // is shared and must stay as it was.
        origin.profile = old->origin_profile;
        // With no dirty page the old attack list is shared and no audio is rendered, so window
        // stays empty.
        if (united->empty()) {
            origin.attacks = old->origin_attacks;
        } else {
            for (const pcm::FrameRange& range : *united) {
                auto stem = render_voice_stems(context, prepared, *plan, range.start, range.end, cancel);
                if (!stem) return std::unexpected(std::move(stem.error()));
                auto updated = resample::update_stretch_pages(*wsola, *origin.profile, range, *stem,
                                                              resample::StretchCancel(cancel));
                if (!updated) return stretch_failure(updated.error());
                derived.rebuilt_origin_pages += pages_in(*origin.profile, range);
                // Each pass replaces the window, leaving the audio of the last rebuilt range for
                // later steps to reuse.
                window = VoiceAudioWindow{range.start, range.end, std::move(*stem), false};
            }
            // Attacks are collected once, after the last page update, so that the list reflects
            // the whole patched profile.
            auto list = collect_attacks(*origin.profile, cancel);
            if (!list) return std::unexpected(std::move(list.error()));
            origin.attacks = std::move(*list);
        }
    } else {
        // The whole voice is rendered here, and the full window lets the mapped step below reuse
        // that audio.
        auto stem = render_voice_stems(context, prepared, *plan, 0, source_end, cancel);
        if (!stem) return std::unexpected(std::move(stem.error()));
        auto analysed = analyse(*wsola, *stem, origin_cache_in_use, cancel);
        if (!analysed) return std::unexpected(std::move(analysed.error()));
        origin = std::move(*analysed);
        window = VoiceAudioWindow{0, source_end, std::move(*stem), false};
    }

    // Mapped analysis: after the plan's map, on the clip's source timeline.
    Analysis mapped;
    const bool plan_warped = !resample::time_map_is_identity(plan->time_map);
    // If either map is the identity, no second analysis is made and the mapped attacks stay null.
    if (!resample::time_map_is_identity(context.clip.time_map) && plan_warped) {
        const std::uint64_t render_end = resample::time_map_render_end(plan->time_map);
        auto pages = stretch_pages_of(*origin.attacks, plan->time_map, {0, render_end}, *wsola, cancel);
        if (!pages) return std::unexpected(std::move(pages.error()));
        // May be null or hold just one rebuilt range; render_mapped_voice renders whatever is
        // lacking.
        const VoiceAudioWindow* voice_audio = window ? &*window : nullptr;
        // The mapped pages are laid out on the map's output, so they can be patched only while
        // that output keeps its length.
        if (old != nullptr && old->mapped_profile && old->mapped_attacks != nullptr &&
            resample::time_map_render_end(old->plan->time_map) == render_end) {
            // Plans the old output again from the old attacks and map. Comparing it with the new
            // plan, together with the dirty source ranges, shows which stretches of output differ.
            auto old_pages =
                stretch_pages_of(*old->origin_attacks, old->plan->time_map, {0, render_end}, *wsola, cancel);
            if (!old_pages) return std::unexpected(std::move(old_pages.error()));
            auto changed = resample::changed_wsola_output(*old_pages, *pages, {dirty.begin(), dirty.end()},
                                                          resample::StretchCancel(cancel));
            if (!changed) return stretch_failure(changed.error());
            for (const pcm::FrameRange& range : *changed) {
                if (range.start > range.end) return std::unexpected(EngineFault::invalid_input(kOrderedClipWindow));
            }
            auto united = union_profile_pages(*old->mapped_profile, *changed);
            if (!united) return std::unexpected(std::move(united.error()));
            mapped.profile = old->mapped_profile;
            // The edits did not reach the mapped output, so its attacks are shared as they are.
            if (united->empty()) {
                mapped.attacks = old->mapped_attacks;
            } else {
                // Held apart from window because voice_audio points into window and every pass
                // still reads it. Window is replaced after the loop.
                std::optional<VoiceAudioWindow> last;
                for (const pcm::FrameRange& range : *united) {
                    // Planned again for this range alone, with the new attacks and map, so that
                    // just the pages being rebuilt are stretched.
                    auto part = stretch_pages_of(*origin.attacks, plan->time_map, range, *wsola, cancel);
                    if (!part) return std::unexpected(std::move(part.error()));
                    auto out = render_mapped_voice(context, prepared, *plan, *wsola, *part, voice_audio, cancel);
                    if (!out) return std::unexpected(std::move(out.error()));
                    auto updated = resample::update_stretch_pages(*wsola, *mapped.profile, range, *out,
                                                                  resample::StretchCancel(cancel));
                    if (!updated) return stretch_failure(updated.error());
                    derived.rebuilt_mapped_pages += pages_in(*mapped.profile, range);
                    last = VoiceAudioWindow{range.start, range.end, std::move(*out), true};
                }
                auto list = collect_attacks(*mapped.profile, cancel);
                if (!list) return std::unexpected(std::move(list.error()));
                mapped.attacks = std::move(*list);
                window = std::move(last);
            }
        } else {
            auto out = render_mapped_voice(context, prepared, *plan, *wsola, *pages, voice_audio, cancel);
            if (!out) return std::unexpected(std::move(out.error()));
            auto analysed = analyse(*wsola, *out, origin_cache_in_use, cancel);
            if (!analysed) return std::unexpected(std::move(analysed.error()));
            mapped = std::move(*analysed);
            // This audio has been through the plan's map, so it is marked as lying on the clip's
            // timeline.
            window = VoiceAudioWindow{0, render_end, std::move(*out), true};
        }
    } else if (window) {
        // With an unwarped plan the voice's own timeline and the clip's coincide, so the same
        // audio serves as either.
        window->on_clip_timeline = !plan_warped;
    }

    derived.attacks = VoiceAttacks{origin.attacks, mapped.attacks};
    derived.audio = std::move(window);
    if (origin_cache_in_use) {
        // The origin profile is present on both paths here: reuse requires the cache, and a full
        // analysis keeps its profile when the cache is in use. Profiles and plan are moved out, so
        // none of them may be read after this point.
        derived.origin = std::make_shared<const VoiceOrigin>(VoiceOrigin{
            std::move(*origin.profile), origin.attacks, std::move(mapped.profile), mapped.attacks, std::move(plan)});
    }
    return derived;
}

// ---- 4. Re-windowing a stale origin --------------------------------------------------------------

std::expected<std::optional<VoiceWindows>, EngineFault> rewindow_voice_origin(
    const VoiceOrigin& origin, const ClipRenderContext& context, const pitch::VoicePlan& plan, std::uint64_t from,
    std::uint64_t to, std::span<const pcm::FrameRange> dirty, const concurrency::CancelToken& cancel) {
    // An empty optional means that the stale origin cannot answer for this window, which is not a
    // fault; errors are left for steps that failed.
    if (origin.plan == nullptr || origin.origin_attacks == nullptr) return std::nullopt;
    const bool clip_warped = !resample::time_map_is_identity(context.clip.time_map);
    const bool plan_warped = !resample::time_map_is_identity(plan.time_map);
    const std::uint64_t render_end = resample::time_map_render_end(plan.time_map);
    // Mapped attacks are needed when both maps warp, and they fit only if the old map's output was
    // as long as the new one's.
    if (clip_warped && plan_warped &&
        (!origin.mapped_profile || origin.mapped_attacks == nullptr ||
         resample::time_map_render_end(origin.plan->time_map) != render_end)) {
        return std::nullopt;
    }

    const VoiceAttacks ready{origin.origin_attacks, origin.mapped_attacks};
    // The windows are planned with the old attacks first, because the plan itself tells how far it
    // relied on them. The checks below then decide whether that part is still valid.
    auto windows = plan_voice_windows(context, plan, from, to, ready, cancel);
    if (!windows) return std::unexpected(std::move(windows.error()));

    // How far into the voice's own timeline the windows took attacks, and
    // the render range of the plan's map whose mapped attacks they took.
    std::uint64_t coverage_end = 0;
    if (windows->voice.pages) coverage_end = windows->voice.pages->transient_extent;
    std::optional<pcm::FrameRange> mapped_range;
    if (windows->clip.pages) {
        if (origin.mapped_attacks != nullptr) {
            // Capped at the end of the map's output, since the range is planned again below and
            // must not run past it.
            mapped_range = pcm::FrameRange{0, std::min(windows->clip.pages->transient_extent, render_end)};
        } else {
            // Without mapped attacks the clip stage took its attacks from the voice's own
            // timeline, so its reach counts there as well.
            coverage_end = std::max(coverage_end, windows->clip.pages->transient_extent);
        }
    }

    const std::optional<std::uint64_t> earliest = earliest_start(dirty);
    // Edits at or beyond the coverage cannot have touched the attacks used. With a coverage of
    // 5000, an edit from 4800 rejects the origin and one from 5000 does not.
    if (earliest && *earliest < coverage_end) return std::nullopt;
    if (mapped_range) {
        // With no dirty range and an equal map the mapped attacks still hold, and the comparison
        // is skipped.
        if (earliest || !(origin.plan->time_map == plan.time_map)) {
            auto wsola = resample::wsola_profile_for_rate(plan.curve.rate);
            if (!wsola) return stretch_failure(wsola.error());
            auto current = stretch_pages_of(*origin.origin_attacks, plan.time_map, *mapped_range, *wsola, cancel);
            if (!current) return std::unexpected(std::move(current.error()));
            // The mapped attacks rest on voice attacks too, perhaps further along than the windows
            // read, so the edit is tested against that reach as well.
            if (earliest && *earliest < current->transient_extent) return std::nullopt;
            auto former =
                stretch_pages_of(*origin.origin_attacks, origin.plan->time_map, *mapped_range, *wsola, cancel);
            if (!former) return std::unexpected(std::move(former.error()));
            auto changed = resample::changed_wsola_output(*former, *current, {dirty.begin(), dirty.end()},
                                                          resample::StretchCancel(cancel));
            if (!changed) return stretch_failure(changed.error());
            // Any difference within the mapped range could move an attack that the windows used,
            // so the origin is given up instead of being patched.
            if (!changed->empty()) return std::nullopt;
        }
    }
    return std::optional<VoiceWindows>(std::move(*windows));
}

}  // namespace engine
