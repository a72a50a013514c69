// Sections: the clips' descriptions and what changed between two; the whole
// render; the update.
#include "engine/preview/live_render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "engine/cache/artifact_cache_set.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/render/clip_lead.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "engine/render/project_render.hpp"
#include "engine/render/render_windows.hpp"
#include "engine/render/voice_render.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

namespace {

std::unexpected<EngineFault> fail(EngineFault fault) { return std::unexpected(std::move(fault)); }

// ---- the clips ------------------------------------------------------------------

struct Described {
    // The clip as this render sees it; LiveRender keeps it in clips_, where it becomes the
    // `before` of the next update.
    detail::LiveClip clip;
    std::vector<pcm::FrameRange> changed;  // render-clock frames where its stems may differ from `before`'s
};

// Intersects `r` with `to`, taking an `r` that ends before it starts as empty: {5, 20} in {10, 15}
// gives {10, 15}. When the two do not overlap, the result ends at or before its own start, as {0,
// 10} in {20, 30} gives {20, 10}, so check the order before using its length.
pcm::FrameRange clipped(pcm::FrameRange r, pcm::FrameRange to) {
    return {std::max(r.start, to.start), std::min(std::max(r.end, r.start), to.end)};
}

// A position before frame 0 is pulled up to 0 while the length stays whole: position -100 with 500
// frames gives {0, 500}, though the sound ends at 400. The result may therefore be too long but
// does not miss a frame that sounds.
pcm::FrameRange span_frames(const detail::LiveClip::Span& span) {
    const auto start = static_cast<std::uint64_t>(std::max<__int128>(span.position, 0));
    return {start, start + (span.to - span.from)};
}

// Compares the layout only, in order. Key, gain and pan are left out on purpose: describe_clip
// compares those span by span, so that an edit to one voice marks that voice's frames and not the
// whole clip.
bool same_spans(const std::vector<detail::LiveClip::Span>& a, const std::vector<detail::LiveClip::Span>& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        return x.voice == y.voice && x.from == y.from && x.to == y.to && x.position == y.position;
    });
}

// The spans of `target`'s voices in `range` with the keys of their audio.
std::expected<std::vector<detail::LiveClip::Span>, EngineFault> describe_spans(
    const EngineService& engine, const TargetClip& target, const RenderRequest& request, pcm::FrameRange range,
    bool with_harmonies, const ClipRenderContext& context, float track_gain, float track_pan,
    const concurrency::CancelToken& token) {
    auto spans = select_voice_extent(target, request, range.start, range.end, context.render_rate, with_harmonies);
    if (!spans) return fail(std::move(spans.error()));
    std::vector<detail::LiveClip::Span> out;
    // Without an analysis there is nothing to build voices from, so the clip has no spans; this is
    // not an error.
    if (spans->empty() || context.analysis == nullptr) return out;
    const AudioAsset& asset = target.asset;
    for (const VoiceSpan& span : *spans) {
        const pitch::VoiceSpec& voice = span.voice;
        auto inputs =
            prepare_voice_inputs_cached(engine.caches(), asset.fingerprint, context, context.analysis, voice, token);
        if (!inputs) return fail(std::move(inputs.error()));
        // The key covers what shapes the voice's audio: its inputs, the time map, the warp
        // transients, the rate and the part taken. Position, gain and pan are not in it, so they
        // must be compared apart from it.
        auto key = digest_voice_key(inputs->input_digest, context.clip.time_map, context.clip.voice_warp_transients,
                                    context.render_rate, {span.from, span.to});
        if (!key) return fail(std::move(key.error()));
        // Gains are linear here and multiply, while pans add and are held to [-1, 1]: a voice at
        // 0.7 on a track at 0.5 gives 1.0. Since the track's share is folded in, a change of track
        // gain or pan also shows up when spans are compared.
        out.push_back({voice.id, span.from, span.to, span.position, *key, voice.settings.mix.gain * track_gain,
                       std::clamp(voice.settings.mix.pan + track_pan, -1.0f, 1.0f)});
    }
    return out;
}

// `target` as a render of `snapshot` over `range` sees it, and where its
// stems may differ from `before` (the same clip rendered earlier; none for a
// whole render). The lead is planned again only when its key changed.
std::expected<Described, EngineFault> describe_clip(const EngineService& engine, const SessionSnapshot& snapshot,
                                                    const RenderRequest& request, const TargetClip& target,
                                                    pcm::FrameRange range, bool with_harmonies,
                                                    const detail::LiveClip* before,
                                                    const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return fail(EngineFault::cancelled());
    const Project& project = *snapshot.project;
    const AudioAsset& asset = target.asset;
    auto decoded = decode_asset_cached(engine, project, asset, token);
    if (!decoded) return fail(std::move(decoded.error()));
    const std::shared_ptr<const AnalysisResult> analysis = snapshot_analysis_for_asset(snapshot, asset.id);
    auto context = make_clip_render_context(engine, project, request, target, *decoded, analysis);
    if (!context) return fail(std::move(context.error()));

    Described out;
    detail::LiveClip& clip = out.clip;
    clip.clip = target.clip.get().id;
    clip.track = target.track.get().id;
    clip.fingerprint = asset.fingerprint;
    clip.placement = target.placement;
    // Decibels to a linear factor: 0 dB gives 1, -6 dB about 0.501, 20 dB gives 10.
    clip.gain = std::pow(10.0f, target.track.get().gain_db / 20.0f);
    clip.pan = target.track.get().pan;
    clip.decoded = *decoded;
    // With no analysis the pitch digest keeps its default, so an analysis that arrives, goes or
    // changes content between two renders can make the clip not comparable.
    if (analysis != nullptr) {
        auto digests = memoize_content_digests(engine.caches(), analysis);
        if (!digests) return fail(std::move(digests.error()));
        clip.pitch = digests->pitch;
    }
    // The same take, analysis and place: its stems compare frame by frame.
    const bool comparable = before != nullptr && before->clip == clip.clip && before->track == clip.track &&
                            before->fingerprint == clip.fingerprint && before->pitch == clip.pitch &&
                            before->placement == clip.placement;
    // Marks the clip's new extent and also the places where it and its voices used to sound. Both
    // are needed for a moved clip: going from frames 0-1000 to 5000-6000, the old place must be
    // rendered again too, or the preview would keep the clip's sound there.
    const auto changed_whole = [&] {
        out.changed.push_back(clipped(target.extent, range));
        if (before != nullptr) {
            out.changed.push_back(clipped(before->placement, range));
            for (const auto& span : before->spans) out.changed.push_back(clipped(span_frames(span), range));
        }
    };
    // For a whole render `before` is null, which also makes `comparable` false, so neither this
    // nor any later step adds to `changed`.
    if (before != nullptr && !comparable) changed_whole();
    // Track gain and pan act on the whole lead, so its full placement is marked even when the
    // lead's own audio is the same. The voices need no mark here, because their spans carry the
    // track's gain and pan and are compared below.
    if (comparable && (before->gain != clip.gain || before->pan != clip.pan)) {
        out.changed.push_back(clipped(clip.placement, range));
    }
    // The prepared source is carried over while take and analysis are the same. One that is still
    // null, for instance because the clip was not corrected before, is prepared in the next step.
    if (comparable) clip.prepared = before->prepared;
    if (clip.prepared == nullptr && context->corrected && analysis != nullptr) {
        auto prepared = prepare_clip_source_cached(engine, *decoded, asset, analysis, std::nullopt, token);
        if (!prepared) return fail(std::move(prepared.error()));
        clip.prepared = *std::move(prepared);
    }

    const ClipRangeTarget lead_target{&*context, &asset, target.placement, {}};
    // If the range has no part relative to this clip, the lead key, origin and profile keep their
    // defaults and no lead is planned.
    if (const std::optional<pcm::FrameRange> relative = relative_clip_range(lead_target, range)) {
        auto key = lead_range_key(engine, *context, asset.fingerprint, *relative);
        if (!key) return fail(std::move(key.error()));
        clip.lead_key = *key;
        // An equal key means the same lead audio over this range: nothing is marked, and the
        // origin and profile must be carried over so that a later update still has something to
        // compare with.
        if (comparable && before->lead_key == clip.lead_key) {
            clip.origin = before->origin;
            clip.profile = before->profile;
        } else {
            auto plan = apply_gain_edits(*context, token);
            if (!plan) return fail(std::move(plan.error()));
            LeadWindowStats stats;
            auto window =
                render_clip_lead(*plan, relative->start, relative->end, asset, clip.pitch, engine, token, &stats);
            if (!window) return fail(std::move(window.error()));
            // The origin records how this window came about; the next update hands it to
            // lead_changes to find the frames that differ.
            clip.origin = lead_origin_of(*plan, *window, *relative, *key, nullptr);
            // A window may come back without a profile; the earlier one is then kept, but only if
            // the clip is still comparable.
            clip.profile = stats.profile != nullptr ? stats.profile : (comparable ? before->profile : nullptr);
            if (comparable) {
                std::optional<LeadChanges> changes;
                // `changes` stays empty when the earlier render left no origin or when
                // lead_changes gives no answer. Either way the differing frames are unknown, so
                // the whole placement is marked below instead of nothing.
                if (before->origin) {
                    auto compared = lead_changes(*before->origin, *plan, *window, *relative, token);
                    if (!compared) return fail(std::move(compared.error()));
                    changes = std::move(*compared);
                }
                if (!changes) {
                    out.changed.push_back(clipped(clip.placement, range));
                } else {
                    // The changed ranges count from the start of the rendered window, so both the
                    // clip's start and the window's start within the clip are added. With a clip
                    // at 48000 and a window at 1000, a change at {200, 300} becomes {49200, 49300}
                    // on the render clock.
                    const std::uint64_t at = clip.placement.start + relative->start;
                    for (const pcm::FrameRange& r : changes->output) out.changed.push_back({at + r.start, at + r.end});
                }
            }
        }
    }

    auto spans = describe_spans(engine, target, request, range, with_harmonies, *context, clip.gain, clip.pan, token);
    if (!spans) return fail(std::move(spans.error()));
    clip.spans = std::move(*spans);
    // A clip that is not comparable was already marked as a whole above, its old spans included.
    if (comparable) {
        // With a span added, removed or moved, the two lists can no longer be paired by index, so
        // the whole clip is marked. The loop below relies on equal length and order.
        if (!same_spans(before->spans, clip.spans)) {
            changed_whole();
        } else {
            for (std::size_t i = 0; i < clip.spans.size(); ++i) {
                const auto& now = clip.spans[i];
                const auto& then = before->spans[i];
                // A differing key means other audio; a differing gain or pan means the same audio
                // mixed differently. Either one changes the output over the span.
                if (now.key != then.key || now.gain != then.gain || now.pan != then.pan) {
                    out.changed.push_back(clipped(span_frames(now), range));
                }
            }
        }
    }
    return out;
}

// Whether an insert of a target track would process a corrected render.
bool runs_an_insert(const RenderTarget& target, const RenderRequest& request, const std::optional<InsertPass>& pass) {
    // Without a pass, or for an uncorrected render, no insert counts, whatever the registry says.
    // A true result makes update render the whole range instead of pieces.
    if (!pass || !request.corrected) return false;
    return std::ranges::any_of(target.clips, [&](const TargetClip& clip) {
        return pass->registry->is_track_insert_enabled(clip.track.get().id);
    });
}

// ---- writing the preview ----------------------------------------------------------

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The stereo `mix` over [first, ...) of the preview written into `left` and
// `right`; the right channel splits off (a copy of the left, sharing its
// pages) at the first frame whose sides differ.
std::expected<void, EngineFault> write_mix(const pcm::AudioBuffer& mix, std::uint64_t first, pcm::PagedChannel& left,
                                           std::optional<pcm::PagedChannel>& right) {
    // The loops below read left at 2f and right at 2f + 1, which holds for interleaved stereo
    // only.
    if (mix.layout != pcm::ChannelLayout::stereo() || mix.planar) {
        return fail(EngineFault::invalid_input("preview windows must render interleaved stereo"));
    }
    const std::size_t frames = mix.samples.size() / 2;
    std::vector<float> side(frames);
    for (std::size_t f = 0; f < frames; ++f) side[f] = mix.samples[2 * f];
    if (!right) {
        for (std::size_t f = 0; f < frames; ++f) {
            if (!same_bits(mix.samples[2 * f], mix.samples[2 * f + 1])) {
                // The copy must be taken before `left` is overwritten. Until now the left channel
                // served both sides, so its old content is the right side's correct sound outside
                // this window; the window itself is filled in below.
                right = left;
                break;
            }
        }
    }
    if (auto written = left.overwrite(first, side); !written) return fail(to_engine_fault(written.error()));
    // Still no right channel means the two sides were identical in every frame, so the left one
    // goes on serving both. Once split, the channels are not joined again, even if later windows
    // have equal sides.
    if (!right) return {};
    for (std::size_t f = 0; f < frames; ++f) side[f] = mix.samples[2 * f + 1];
    if (auto written = right->overwrite(first, side); !written) return fail(to_engine_fault(written.error()));
    return {};
}

// Overlapping ranges would be counted twice, so pass merged ranges.
std::uint64_t total_frames(const std::vector<pcm::FrameRange>& ranges) {
    std::uint64_t total = 0;
    for (const pcm::FrameRange& r : ranges) total += r.end - r.start;
    return total;
}

}  // namespace

// ---- the whole render ---------------------------------------------------------------

std::expected<LiveRender, EngineFault> LiveRender::render(const EngineService& engine, const SessionSnapshot& snapshot,
                                                          const RenderRequest& request,
                                                          const std::optional<InsertPass>& pass,
                                                          const concurrency::CancelToken& token) {
    if (!snapshot.project) return fail(EngineFault::invalid_input("render needs a project"));
    auto target = resolve_render_target(*snapshot.project, request);
    if (!target) return fail(std::move(target.error()));
    LiveRender live;
    // The request, range and settings are kept so that update can resolve the same target again
    // and tell whether the earlier preview can still be patched.
    live.request_ = request;
    live.range_ = target->range;
    live.settings_ = snapshot.project->render_settings;
    live.revision_ = snapshot.revision;
    // The plans first: their profiles and prepared sources serve every window.
    for (const TargetClip& clip : target->clips) {
        // A null `before` makes this a plain description; the list of changes stays empty and is
        // dropped.
        auto described =
            describe_clip(engine, snapshot, request, clip, target->range, target->with_harmonies, nullptr, token);
        if (!described) return fail(std::move(described.error()));
        live.clips_.push_back(std::move(described->clip));
    }
    auto compact = render_compact_mix(engine, snapshot, request, pass, token);
    if (!compact) return fail(std::move(compact.error()));
    live.preview_ = std::move(compact->preview);
    live.rendered_ = {target->range};
    return live;
}

// Wraps a preview that was made elsewhere, starting at frame 0. It describes no clips, so an
// update whose target has clips finds a mismatch and renders whole.
LiveRender LiveRender::holding(playback::PreviewChannels preview, std::uint64_t revision) {
    LiveRender live;
    live.range_ = {0, preview.frame_count()};
    live.revision_ = revision;
    live.preview_ = std::move(preview);
    live.rendered_ = {live.range_};
    return live;
}

// ---- the update ---------------------------------------------------------------------

std::expected<LiveRender, EngineFault> LiveRender::update(const EngineService& engine, const SessionSnapshot& snapshot,
                                                          const std::optional<InsertPass>& pass,
                                                          const concurrency::CancelToken& token) const {
    if (!snapshot.project) return fail(EngineFault::invalid_input("render needs a project"));
    const Project& project = *snapshot.project;
    auto target = resolve_render_target(project, request_);
    if (!target) return fail(std::move(target.error()));
    // Compares ids in order, so an added, removed or reordered clip, or one moved to another
    // track, counts as different. The loop below depends on this when it pairs target->clips[i]
    // with clips_[i].
    const bool same_clips = std::ranges::equal(target->clips, clips_, [](const TargetClip& t, const auto& kept) {
        return t.clip.get().id == kept.clip && t.track.get().id == kept.track;
    });
    // Patching needs a preview to patch, made over the same range with the same settings and
    // clips, and no insert at work. If any of these fails, the whole range is rendered afresh.
    if (target->range != range_ || project.render_settings != settings_ || !same_clips ||
        runs_an_insert(*target, request_, pass) || !preview_.left) {
        return render(engine, snapshot, request_, pass, token);
    }

    LiveRender next;
    next.request_ = request_;
    next.range_ = range_;
    next.settings_ = settings_;
    next.revision_ = snapshot.revision;
    // Only a patched result sets this; render() and holding() leave the default.
    next.whole_ = false;
    std::vector<pcm::FrameRange> changed;
    for (std::size_t i = 0; i < target->clips.size(); ++i) {
        auto described = describe_clip(engine, snapshot, request_, target->clips[i], range_, target->with_harmonies,
                                       &clips_[i], token);
        if (!described) return fail(std::move(described.error()));
        changed.insert(changed.end(), described->changed.begin(), described->changed.end());
        next.clips_.push_back(std::move(described->clip));
    }
    // Clips and voices can overlap in time. Merging renders a shared stretch once and keeps the
    // frame count below honest.
    next.rendered_ = pcm::merge_frame_ranges(std::move(changed));
    // Rendering most of the take in pieces costs more than once whole.
    if (2 * total_frames(next.rendered_) > range_.end - range_.start) {
        return render(engine, snapshot, request_, pass, token);
    }

    // The edits go to copies, so this object's own preview stays as it was, also when a later
    // window fails. With nothing changed, the loop does not run and the copies are the result.
    pcm::PagedChannel left = *preview_.left;
    std::optional<pcm::PagedChannel> right;
    if (preview_.right) right = *preview_.right;
    for (const pcm::FrameRange& r : next.rendered_) {
        RenderRequest part = request_;
        part.range = std::pair{r.start, r.end};
        auto rendered = render_project_audio(engine, snapshot, part, pass, token);
        if (!rendered) return fail(std::move(rendered.error()));
        // Ranges are on the render clock, but the preview's frame 0 is the start of range_: with a
        // range from 48000, a piece at 50000 is written at 2000. The subtraction is unsigned, so a
        // piece must not start before the range.
        if (auto written = write_mix(*rendered->mix, r.start - range_.start, left, right); !written) {
            return fail(std::move(written.error()));
        }
    }
    // A last look before the result is handed out, since cancellation may have come after the last
    // window was rendered.
    if (token.is_cancelled()) return fail(EngineFault::cancelled());
    next.preview_.left = std::make_shared<const pcm::PagedChannel>(std::move(left));
    // A missing right channel stays null, which means that the left one holds both sides.
    if (right) next.preview_.right = std::make_shared<const pcm::PagedChannel>(std::move(*right));
    return next;
}

}  // namespace engine
