/*
 * Renders source frames of a clip through pitch synthesis, then the formant shift, then gain,
 * leaving out the stages the plan does not have. prepare_clip_source() is the entry that widens
 * the range for the formant pass, checks its size and fetches the prepared pitch source before
 * calling render_clip_range(). With a render pool the work is cut into blocks that are joined in
 * order. The same plan also serves count_lead_synthesis(), which gathers statistics without
 * producing audio, and the change functions, which compare earlier and present edits and return
 * the source ranges that differ.
 */
#include "engine/render/clip_range.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "engine/render/clip_window.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "engine/render/render_blocks.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_service.hpp"
#include "fx/formant_shift.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/synthesis/synthesis_method.hpp"
#include "sync/render_block_guard.hpp"

namespace engine {
namespace {

constexpr std::uint64_t kFormantMinGranules = 4;
constexpr std::uint64_t kSynthesisGranule = 4096;
constexpr std::uint64_t kSynthesisMinGranules = 8;
// Applies to the difference of two linear gain values, not to decibels.
constexpr double kGainTolerance = 0.0001;

EngineFault synthesis_fault(pitch::SynthesisError error) { return to_engine_fault(std::move(error)); }

// The returned reference points into holder, which the caller must keep for as long as it uses the
// method. A method set in the context takes precedence over the one belonging to the engine.
const pitch::SynthesisMethod& method_of(const ClipRenderPlan& plan,
                                        std::shared_ptr<const pitch::SynthesisMethod>& holder) {
    holder = plan.context.method != nullptr ? plan.context.method : synthesis_method_for(plan.context.engine);
    return *holder;
}

// Sorted, unique bounds of both lists.
template <class Segment>
std::vector<std::uint64_t> segment_bounds(std::span<const Segment> before, std::span<const Segment> after) {
    // Segments 0 to 100 before and 50 to 200 after give the bounds 0, 50, 100 and 200, so neither
    // list has an edge inside a piece.
    std::vector<std::uint64_t> bounds;
    bounds.reserve(2 * (before.size() + after.size()));
    for (const auto* list : {&before, &after}) {
        for (const Segment& s : *list) {
            bounds.push_back(s.start);
            bounds.push_back(s.end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    // unique() removes only neighbouring duplicates, so it depends on the sort above.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    return bounds;
}

// Tests the first frame of each piece and lets it stand for the whole piece, which relies on
// values that stay constant within a segment. Neighbouring changed pieces are returned separately:
// 0 to 50 and 50 to 100 are not joined. The loop condition is written as a sum so that an empty
// list of bounds does not wrap below zero.
template <class Segment, class Differs>
std::vector<pcm::FrameRange> changed_between_bounds(std::span<const Segment> before, std::span<const Segment> after,
                                                    const Differs& differs) {
    std::vector<pcm::FrameRange> ranges;
    const std::vector<std::uint64_t> bounds = segment_bounds(before, after);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        if (differs(bounds[i])) ranges.push_back({bounds[i], bounds[i + 1]});
    }
    return ranges;
}

// Exact float equality; a NaN never equals.

std::shared_ptr<const pcm::AudioBuffer> with_gain(const ClipRenderPlan& plan,
                                                  std::shared_ptr<const pcm::AudioBuffer> audio,
                                                  std::uint64_t start_frame) {
    if (plan.gain_segments.empty()) return audio;
    // The gain is applied to a copy because the buffer may be the shared decoded take, which
    // render_lead_source() returns as it is for a full range without pitch.
    pcm::AudioBuffer copy = *audio;
    apply_gain_envelope(plan.gain_segments, copy, start_frame, plan.source_rate);
    return std::make_shared<const pcm::AudioBuffer>(std::move(copy));
}

// start and end are positions in the whole take, and offset is the take position of the first
// frame in source. A source cut from frame 8000 is passed with offset 8000, so that settings are
// looked up by take position whichever slice is given.
std::expected<pcm::AudioBuffer, EngineFault> formant_pass(const ClipRenderPlan& plan, const pcm::AudioBuffer& source,
                                                          std::uint64_t offset, std::uint64_t start, std::uint64_t end,
                                                          const concurrency::CancelToken& cancel) {
    const ClipFormantPart& part = *plan.formant;
    const fx::FormantSettingsSource settings = std::function<fx::FormantSettings(std::uint64_t)>(
        [&part](std::uint64_t position) { return formant_at(part.segments, position, part.settings); });
    auto out =
        fx::process_formant_region(part.plan, source, offset, decoded_frames(plan), start, end, settings, cancel);
    if (!out) return std::unexpected(to_engine_fault(std::move(out.error())));
    return std::move(*out);
}

// The synthesis of source frames [c, d) along the plan's target curve.
std::expected<pcm::AudioBuffer, EngineFault> synthesise(const ClipRenderPlan& plan,
                                                        const pitch::PreparedSource* prepared, pcm::FrameRange source,
                                                        const concurrency::CancelToken& cancel) {
    // Must stay alive until the render below is done, since method refers to the object it owns.
    // The plan must have a pitch part, and without a prepared source the decoded audio is needed
    // as well.
    std::shared_ptr<const pitch::SynthesisMethod> holder;
    const pitch::SynthesisMethod& method = method_of(plan, holder);
    const pitch::PitchCurve& target = plan.pitch->curve;
    std::expected<pitch::SynthesisOutput, pitch::SynthesisError> out =
        prepared != nullptr
            ? method.render_with_method(*prepared, target, source, 0, cancel)
            : method.render_prepared_selection(
                  pitch::SynthesisRequest{source, *plan.context.decoded, *plan.pitch->points, target, 0}, cancel);
    if (!out) return std::unexpected(synthesis_fault(std::move(out.error())));
    return std::move(out->pcm);
}

}  // namespace

std::uint64_t decoded_frames(const ClipRenderPlan& plan) {
    return plan.context.decoded != nullptr ? plan.context.decoded->frame_count() : 0;
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_lead_source(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange source,
    const concurrency::CancelToken& cancel) {
    const auto& decoded = plan.context.decoded;
    // Checked first because the branches below all read the decoded audio, if only for its channel
    // layout.
    if (decoded == nullptr) return std::unexpected(to_engine_fault(pcm::PcmError::InvalidFormat));
    if (!plan.pitch) {
        // A request for the whole take returns the shared buffer itself, so callers must not write
        // to the result.
        if (source.start == 0 && source.end == decoded->frame_count()) return decoded;
        auto slice = pcm::slice_buffer_frames(*decoded, source.start, source.end);
        if (!slice) return std::unexpected(to_engine_fault(slice.error()));
        return std::make_shared<const pcm::AudioBuffer>(std::move(*slice));
    }
    // Splitting needs a source prepared once for all blocks. Without one, each block would prepare
    // only its own frames, and the joined result could differ from a single pass.
    if (prepared == nullptr || plan.context.render_pool == nullptr) {
        auto out = synthesise(plan, prepared, source, cancel);
        if (!out) return std::unexpected(std::move(out.error()));
        return std::make_shared<const pcm::AudioBuffer>(std::move(*out));
    }
    // Each block's synthesis gives the same frames as one over the whole range.
    const BlockRequest blocks{source.start, source.end, kSynthesisGranule, kSynthesisMinGranules,
                              layout_channels(*decoded)};
    auto joined =
        render_in_blocks(blocks, *plan.context.render_pool, cancel, [&](std::uint64_t start, std::uint64_t end) {
            return synthesise(plan, prepared, {start, end}, cancel);
        });
    if (!joined) return std::unexpected(std::move(joined.error()));
    return std::make_shared<const pcm::AudioBuffer>(std::move(*joined));
}

std::expected<std::optional<pitch::SynthesisStats>, EngineFault> count_lead_synthesis(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange source,
    const concurrency::CancelToken& cancel) {
    const auto& decoded = plan.context.decoded;
    // This comes before the check for decoded audio, so a plan without pitch gives an empty result
    // and not a fault even when nothing is decoded.
    if (!plan.pitch) return std::optional<pitch::SynthesisStats>{};
    if (decoded == nullptr) return std::unexpected(to_engine_fault(pcm::PcmError::InvalidFormat));
    std::shared_ptr<const pitch::SynthesisMethod> holder;
    const pitch::SynthesisMethod& method = method_of(plan, holder);
    const pitch::PitchCurve& target = plan.pitch->curve;
    // Holds a preparation made here. prepared then points into it, so it has to outlive the worker
    // batch below.
    std::optional<pitch::PreparedSource> own;
    if (prepared == nullptr) {
        // The source range as a render without a prepared source prepares it.
        auto made = pitch::prepare_synthesis_source(pitch::borrow_synthesis_source(*decoded, *plan.pitch->points),
                                                    source, cancel);
        if (!made) return std::unexpected(synthesis_fault(std::move(made.error())));
        own = std::move(*made);
        prepared = &*own;
    }
    const auto count = [&](pcm::FrameRange range) -> std::expected<pitch::SynthesisStats, EngineFault> {
        auto counted = pitch::count_synthesis_frames(method, *prepared, target, range, cancel);
        if (!counted) return std::unexpected(synthesis_fault(std::move(counted.error())));
        return *counted;
    };
    const RenderPool* pool = plan.context.render_pool;
    // A list of n + 1 bounds describes n blocks. The channel count is given as 1 because counting
    // writes no interleaved output.
    const std::vector<std::uint64_t> bounds =
        pool != nullptr ? plan_render_blocks({source.start, source.end, kSynthesisGranule, kSynthesisMinGranules, 1},
                                             pool->workers())
                        : std::vector<std::uint64_t>{source.start, source.end};
    std::optional<RenderContext> context;
    // More than two bounds means at least two blocks: 0, 32768 and 65536 give two, while 0 and
    // 32768 give one, which is counted directly. The context must live until the batch ends, since
    // workers comes from it.
    if (bounds.size() > 2) context.emplace(parallel_render_context(*pool));
    concurrency::WorkerPool* workers = context ? context->pool() : nullptr;
    if (workers == nullptr) {
        auto whole = count(source);
        if (!whole) return std::unexpected(std::move(whole.error()));
        return std::optional<pitch::SynthesisStats>(*whole);
    }
    // Every frame counts on its own, so the blocks' counts add up to one count of the range.
    std::vector<std::optional<std::expected<pitch::SynthesisStats, EngineFault>>> counts(bounds.size() - 1);
    try {
        workers->run_batch(counts.size(), [&](std::size_t i) {
            // An exception inside a block is turned into an error value here, so it ends up in
            // that block's slot instead of leaving the worker.
            auto guarded = concurrency::run_render_block_guarded([&] { return count({bounds[i], bounds[i + 1]}); });
            counts[i] = guarded ? std::move(*guarded) : std::unexpected(to_engine_fault(guarded.error()));
        });
    } catch (...) {
        // Only handing the blocks over can throw.
        return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    }
    pitch::SynthesisStats total;
    // Reading the slots in block order makes the reported error the one from the earliest failing
    // block, whichever worker finished first.
    for (auto& counted : counts) {
        if (!*counted) return std::unexpected(std::move(counted->error()));
        total.edited_frames += (*counted)->edited_frames;
        total.unedited_frames += (*counted)->unedited_frames;
        total.limited_frames += (*counted)->limited_frames;
        total.unsupported_frames += (*counted)->unsupported_frames;
    }
    return std::optional<pitch::SynthesisStats>(total);
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_clip_range(
    const ClipRenderPlan& plan, const pitch::PreparedSource* prepared, pcm::FrameRange output, pcm::FrameRange source,
    const concurrency::CancelToken& cancel) {
    // Without a formant shift only source is rendered and output is not looked at. The two are
    // expected to be equal, as formant_context_range() returns them for such a plan.
    if (!plan.formant) {
        auto audio = render_lead_source(plan, prepared, source, cancel);
        if (!audio) return audio;
        return with_gain(plan, std::move(*audio), source.start);
    }

    const fx::FormantGeometry geometry = plan.formant->plan.geometry();
    auto granule = fx::formant_block_frames(geometry);
    if (!granule) return std::unexpected(to_engine_fault(std::move(granule.error())));
    const std::uint64_t channels = layout_channels(*plan.context.decoded);
    // The granule comes from the formant geometry, so the blocks are planned in units of the
    // formant pass and not in those used for synthesis.
    const BlockRequest blocks{output.start, output.end, *granule, kFormantMinGranules, channels};
    const std::uint64_t total = decoded_frames(plan);

    std::expected<pcm::AudioBuffer, EngineFault> shifted;
    // In this case source is not used: each block widens its own range and synthesises that.
    // Neighbouring blocks may synthesise some frames twice, but no block has to wait for the lead
    // of the whole range.
    if (prepared != nullptr && plan.context.engine == codec::RenderEngine::Natural && plan.pitch) {
        // Each block synthesises the lead over its own widened span.
        const auto body = [&](std::uint64_t start, std::uint64_t end) -> std::expected<pcm::AudioBuffer, EngineFault> {
            auto widened = fx::formant_block_range(geometry, total, start, end);
            if (!widened) return std::unexpected(to_engine_fault(std::move(widened.error())));
            auto lead = render_lead_source(plan, prepared, {widened->first, widened->second}, cancel);
            if (!lead) return std::unexpected(std::move(lead.error()));
            return formant_pass(plan, **lead, widened->first, start, end, cancel);
        };
        shifted = plan.context.render_pool != nullptr
                      ? render_in_blocks(blocks, *plan.context.render_pool, cancel, body)
                      : body(output.start, output.end);
    } else {
        auto lead = render_lead_source(plan, prepared, source, cancel);
        if (!lead) return std::unexpected(std::move(lead.error()));
        // One lead over the full source range is shared by the blocks, which only read it. It is
        // captured by reference and outlives them, as render_in_blocks() returns before this scope
        // ends.
        const auto body = [&](std::uint64_t start, std::uint64_t end) {
            return formant_pass(plan, **lead, source.start, start, end, cancel);
        };
        shifted = plan.context.render_pool != nullptr
                      ? render_in_blocks(blocks, *plan.context.render_pool, cancel, body)
                      : body(output.start, output.end);
    }
    if (!shifted) return std::unexpected(std::move(shifted.error()));
    // Gain goes last and counts from output.start, because the shifted buffer holds just the
    // output frames without the surrounding context. It is applied in place, since this buffer is
    // not shared yet.
    if (!plan.gain_segments.empty()) apply_gain_envelope(plan.gain_segments, *shifted, output.start, plan.source_rate);
    return std::make_shared<const pcm::AudioBuffer>(std::move(*shifted));
}

std::expected<pcm::FrameRange, EngineFault> formant_context_range(const ClipRenderPlan& plan, pcm::FrameRange output) {
    // Only the formant pass reads frames around its output, so without it the range stays as it
    // is.
    if (!plan.formant) return output;
    // The formant blocks are bounded by the take's frame count.
    auto range = fx::formant_block_range(plan.formant->plan.geometry(), decoded_frames(plan), output.start, output.end);
    if (!range) return std::unexpected(to_engine_fault(std::move(range.error())));
    return pcm::FrameRange{range->first, range->second};
}

// The question arises only when the clip is stretched and its attacks are not to come from the
// recording. Of a stretched clip with no pitch, formant or gain edit the corrected lead would
// equal the recording, so that gives false too.
bool needs_corrected_attacks(const ClipRenderPlan& plan) {
    if (plan.context.clip.warp_transients == WarpTransients::Recording) return false;
    if (resample::time_map_is_identity(plan.context.clip.time_map)) return false;
    return plan.formant.has_value() || plan.pitch.has_value() || !plan.gain_segments.empty();
}

std::expected<std::vector<pcm::FrameRange>, EngineFault> pitch_change_ranges(const ClipRenderPlan& plan,
                                                                             const pitch::PitchCurve* earlier,
                                                                             const pitch::PreparedSource* whole) {
    const auto compare = [&](const pitch::PitchCurve& points, const pitch::PitchCurve& before,
                             const pitch::PitchCurve& now) -> std::expected<std::vector<pcm::FrameRange>, EngineFault> {
        // Equal curves change nothing; the scan costs far less than the merge.
        if (before.rate == now.rate && before.frames == now.frames &&
            pitch::pitch_points_equal(before.points, now.points)) {
            return std::vector<pcm::FrameRange>{};
        }
        // A prepared source replaces the separate list of points, which is then used only when
        // whole is null.
        auto merged = whole != nullptr ? pitch::merge_clip_pitch_changes(*whole, before, now)
                                       : pitch::merge_pitch_changes(points, before, now);
        if (!merged) return std::unexpected(synthesis_fault(std::move(merged.error())));
        return std::move(*merged);
    };
    if (plan.pitch) {
        const pitch::PitchCurve& now = plan.pitch->curve;
        // Without an earlier curve the present one is compared with itself.
        return compare(*plan.pitch->points, earlier != nullptr ? *earlier : now, now);
    }
    // Here the plan has no pitch edit. With an earlier curve the edit has been removed, so that
    // curve is compared with the points of the original analysis; without one there was no edit
    // before either.
    if (earlier == nullptr) return std::vector<pcm::FrameRange>{};
    if (plan.context.analysis == nullptr) {
        return std::unexpected(EngineFault::invalid_input("pitch revision has no original analysis"));
    }
    auto points = pitch::collect_pitch_points(plan.context.analysis->pitch_track);
    if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
    return compare(*points, *earlier, *points);
}

std::vector<pcm::FrameRange> gain_change_ranges(std::span<const GainSegment> before,
                                                std::span<const GainSegment> after) {
    // Identical lists are common when another setting was edited, and this skips building and
    // testing the bounds.
    if (std::equal(before.begin(), before.end(), after.begin(), after.end())) return {};
    return changed_between_bounds(before, after, [&](std::uint64_t x) {
        const double difference = std::fabs(static_cast<double>(gain_at(before, x)) - gain_at(after, x));
        // Written as a negation so that a NaN difference counts as a change. Gains of 1.0 and
        // 1.00005 are treated as equal, 1.0 and 1.001 as changed.
        return !(difference <= kGainTolerance);
    });
}

std::vector<pcm::FrameRange> formant_change_ranges(std::span<const FormantSegment> before,
                                                   const fx::FormantSettings& before_settings,
                                                   std::span<const FormantSegment> after,
                                                   const fx::FormantSettings& after_settings) {
    // The segments alone are not enough for the early return, because the clip's general settings
    // also enter each lookup.
    if (std::equal(before.begin(), before.end(), after.begin(), after.end()) &&
        same_formant_settings(before_settings, after_settings)) {
        return {};
    }
    return changed_between_bounds(before, after, [&](std::uint64_t x) {
        return !same_formant_settings(formant_at(before, x, before_settings), formant_at(after, x, after_settings));
    });
}

// Four bytes per sample: 2880000 stereo frames need 23040000 bytes. The product is formed in 128
// bits so that a huge frame count cannot wrap to a small one, and a size equal to the limit is
// allowed.
std::expected<void, EngineFault> guard_pcm_bytes(std::uint64_t frames, std::uint64_t channels, std::uint64_t limit) {
    const unsigned __int128 needed = static_cast<unsigned __int128>(frames) * channels * 4;
    if (needed > limit) return std::unexpected(EngineFault{EngineFault::ImportLimit{needed, limit}});
    return {};
}

std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> prepare_clip_source(
    const ClipRenderPlan& plan, const EngineService& engine, const AudioAsset& asset, pcm::FrameRange range,
    const concurrency::CancelToken& cancel) {
    auto source = formant_context_range(plan, range);
    if (!source) return std::unexpected(std::move(source.error()));
    const std::uint64_t channels = plan.context.decoded != nullptr ? layout_channels(*plan.context.decoded) : 1;
    // Has to precede the guard, whose unsigned subtraction would turn a reversed range into a huge
    // frame count.
    if (source->start > source->end) return std::unexpected(EngineFault::invalid_input("ordered clip window"));
    if (auto guard = guard_pcm_bytes(source->end - source->start, channels, engine.config().pcm_import_limit_bytes);
        !guard) {
        return std::unexpected(std::move(guard.error()));
    }
    std::shared_ptr<const pitch::PreparedSource> prepared;
    // With pitch but no analysis prepared stays null, and the synthesis works from the decoded
    // audio and the plan's own points.
    if (plan.pitch && plan.context.analysis != nullptr) {
        // The whole take's preparation serves every range, so ranges rendered
        // apart equal the same frames of one whole render.
        auto cached = prepare_clip_source_cached(engine, plan.context.decoded, asset, plan.context.analysis,
                                                 std::nullopt, cancel);
        if (!cached) return std::unexpected(std::move(cached.error()));
        prepared = std::move(*cached);
    }
    // range is what the caller receives, while *source also holds the frames the formant pass
    // reads around it.
    return render_clip_range(plan, prepared.get(), range, *source, cancel);
}

}  // namespace engine
