/*
 * Plans the windows a voice span needs and renders them. Planning runs backwards from the
 * requested output frames, through the clip's time map and then the voice's, to the source frames
 * to synthesize. Rendering runs forwards: render_voice_stems synthesizes the source span and mutes
 * deleted notes, then build_voice_windows applies the voice window and after it the clip window.
 * Both directions must use the same plan and context, because each window's source span is the
 * output span of the one before it.
 */
#include "engine/render/voice_stems.hpp"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "engine/correction/clip_correction.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/render_blocks.hpp"
#include "engine/render/render_target.hpp"
#include "fx/formant_shift.hpp"
#include "pitch/harmony/harmony_stem.hpp"

namespace engine {
namespace {

constexpr std::uint64_t kStemMinGranules = 4;

// A template so that known attacks and an AttackSource share one planning path. The clip window
// turns output frames at the render rate into a source span at the curve's rate. That span becomes
// the request for the voice window, whose own source span finally gives the region to prepare. For
// example, if output 0 to 1000 needs clip source 200 to 900, the voice window is asked for 200 to
// 900.
template <class Attacks>
std::expected<VoiceWindows, EngineFault> plan_windows(const ClipRenderContext& context, const pitch::VoicePlan& plan,
                                                      std::uint64_t from, std::uint64_t to, const Attacks& attacks,
                                                      const concurrency::CancelToken& cancel) {
    const std::uint32_t rate = plan.curve.rate;
    auto clip = plan_clip_window(AttackTimeline::Mapped, rate, context.clip.time_map,
                                 WindowRequest{context.render_rate, from, to}, attacks, cancel);
    if (!clip) return std::unexpected(std::move(clip.error()));
    auto voice = plan_clip_window(AttackTimeline::Source, rate, plan.time_map,
                                  WindowRequest{rate, clip->source_span.start, clip->source_span.end}, attacks, cancel);
    if (!voice) return std::unexpected(std::move(voice.error()));
    auto region = pitch::voice_render_region(plan, voice->source_span);
    if (!region) return std::unexpected(to_engine_fault(std::move(region.error())));
    return VoiceWindows{std::move(*voice), std::move(*clip), *region};
}

// Gain-0 segments over the regions of lead notes the clip's own notes dropped.
std::vector<GainSegment> deleted_note_segments(const ClipRenderContext& context) {
    std::vector<GainSegment> segments;
    // Without notes of its own the clip cannot have dropped any, and without an analysis there is
    // nothing to compare them with.
    if (!context.clip.notes || context.analysis == nullptr) return segments;
    for (const pitch::FrameRange& region : removed_note_regions(context.clip.notes, context.analysis->notes.notes)) {
        // Reversed regions are left out; an empty one, with start equal to end, is kept.
        if (region.start <= region.end) segments.push_back({region.start, region.end, 0.0f});
    }
    // Puts the segments in time order whatever order the regions arrive in; those with equal
    // starts keep their relative order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const GainSegment& a, const GainSegment& b) { return a.start < b.start; });
    return segments;
}

}  // namespace

std::expected<VoiceWindows, EngineFault> plan_voice_windows(const ClipRenderContext& context,
                                                            const pitch::VoicePlan& plan, std::uint64_t from,
                                                            std::uint64_t to, const AttackSource& attacks,
                                                            const concurrency::CancelToken& cancel) {
    // The caller's source is const, so a copy receives the voice's map. It points into the plan,
    // which outlives this call, and the copy is gone when the call returns.
    AttackSource source = attacks;
    source.voice_map = &plan.time_map;
    return plan_windows(context, plan, from, to, source, cancel);
}

std::expected<VoiceWindows, EngineFault> plan_voice_windows(const ClipRenderContext& context,
                                                            const pitch::VoicePlan& plan, std::uint64_t from,
                                                            std::uint64_t to, const VoiceAttacks& attacks,
                                                            const concurrency::CancelToken& cancel) {
    return plan_windows(context, plan, from, to, attacks, cancel);
}

std::expected<pcm::AudioBuffer, EngineFault> render_voice_stems(const ClipRenderContext& context,
                                                                const pitch::PreparedSource& prepared,
                                                                const pitch::VoicePlan& plan, std::uint64_t start,
                                                                std::uint64_t end,
                                                                const concurrency::CancelToken& cancel) {
    // Prefers the method set in the context and falls back to the engine's own. The local keeps
    // hold of it for as long as the reference below is used by the blocks.
    const auto shared_method = context.method != nullptr ? context.method : synthesis_method_for(context.engine);
    const pitch::SynthesisMethod& method = *shared_method;
    // Renders one block of the source timeline. It serves both as the single full-length call and
    // as the worker for block rendering, so it only reads what it captures.
    const auto body = [&](std::uint64_t block_start,
                          std::uint64_t block_end) -> std::expected<pcm::AudioBuffer, EngineFault> {
        auto stem = pitch::render_voice_stem(plan, prepared, method, {block_start, block_end}, cancel);
        if (!stem) return std::unexpected(to_engine_fault(std::move(stem.error())));
        return std::move(stem->pcm);
    };

    std::expected<pcm::AudioBuffer, EngineFault> stem;
    // -0.0 compares equal to 0.0.
    if (context.engine == codec::RenderEngine::Classic || plan.formant_semitones == 0.0f ||
        context.render_pool == nullptr) {
        // Rendered in one piece for the Classic engine, for a voice without formant shift, or when
        // there is no pool to spread blocks over.
        stem = body(start, end);
    } else {
        // The block unit comes from the formant shifter's own geometry at the curve's rate, so
        // blocks are cut to suit its frames and not at arbitrary points.
        auto geometry = fx::formant_frame_geometry(plan.curve.rate);
        if (!geometry) return std::unexpected(to_engine_fault(std::move(geometry.error())));
        auto granule = fx::formant_block_frames(*geometry);
        if (!granule) return std::unexpected(to_engine_fault(std::move(granule.error())));
        const std::uint64_t channels = context.decoded != nullptr ? layout_channels(*context.decoded) : 1;
        stem = render_in_blocks(BlockRequest{start, end, *granule, kStemMinGranules, channels}, *context.render_pool,
                                cancel, body);
    }
    if (!stem) return stem;

    // Muting happens before any warp, while the stem is still on the source timeline. The stem's
    // first sample is frame start of that timeline, so start is passed along to line the segments
    // up with it.
    const std::vector<GainSegment> muted = deleted_note_segments(context);
    if (!muted.empty()) apply_gain_envelope(muted, *stem, start, plan.curve.rate);
    return stem;
}

std::expected<pcm::AudioBuffer, EngineFault> build_voice_windows(const VoiceWindows& windows,
                                                                 const ClipRenderContext& context,
                                                                 const pitch::VoicePlan& plan, WindowPcm stem,
                                                                 const concurrency::CancelToken& cancel) {
    // The order matters: the clip window reads the output of the voice window, just as
    // plan_windows chained their spans. Each step uses its own time map, the plan's first and the
    // clip's second.
    auto voice = build_clip_window(windows.voice, std::move(stem), plan.time_map, context.render_pool, cancel);
    if (!voice) return voice;
    return build_clip_window(windows.clip, std::move(*voice), context.clip.time_map, context.render_pool, cancel);
}

std::expected<pcm::AudioBuffer, EngineFault> render_voice_window(const VoiceWindows& windows,
                                                                 const ClipRenderContext& context,
                                                                 const pitch::PreparedSource& prepared,
                                                                 const pitch::VoicePlan& plan,
                                                                 const concurrency::CancelToken& cancel) {
    // Synthesizes exactly the voice window's source span, which is the input build_voice_windows
    // expects.
    auto stem = render_voice_stems(context, prepared, plan, windows.voice.source_span.start,
                                   windows.voice.source_span.end, cancel);
    if (!stem) return stem;
    return build_voice_windows(windows, context, plan, std::move(*stem), cancel);
}

}  // namespace engine
