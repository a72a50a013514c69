/*
 * Works out how little of an already rendered lead must be rendered again after an edit. A
 * finished lead is recorded with its edits and window; a later plan is compared with that record,
 * first in source frames and then, through the stretch, in output frames. The changed output
 * ranges can be cut out of the full window as smaller plans, and the synthesis counts are
 * corrected by the difference over the edited stretches. An empty optional means that the old lead
 * cannot be reused, which is distinct from an error.
 */
#include "engine/render/lead_splice.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/cache/artifact_cache.hpp"
#include "engine/render/clip_range.hpp"
#include "fx/formant_shift.hpp"
#include "pitch/synthesis/synthesis_geometry.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/wsola.hpp"

namespace engine {
namespace {


// The ranges of the segments between the lists' common head and common tail:
// outside them every frame finds the same segments in the same order.
template <class Segment>
void add_unmatched(std::span<const Segment> before, std::span<const Segment> after,
                   std::vector<pcm::FrameRange>& ranges) {
    // For segments A B C becoming A X C, head and tail are both 1, and the ranges of B and X are
    // reported.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    // Subtracting the head keeps one segment from being matched twice. Going from A A to A, the
    // head takes the only A on the new side, the tail stays 0, and the second old A is reported as
    // removed.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    // Both lists count: a removed segment changes the audio where it was, a new one where it is
    // now.
    for (const auto list : {before, after}) {
        for (std::size_t i = head; i + tail < list.size(); ++i) ranges.push_back({list[i].start, list[i].end});
    }
}

// `ranges` cut to `to`, in order and merged.
std::vector<pcm::FrameRange> clipped(std::vector<pcm::FrameRange> ranges, pcm::FrameRange to) {
    // Ranges that end up empty are dropped before merging. Cut to {0, 100}, the range {90, 120}
    // becomes {90, 100} and {100, 130} disappears.
    std::vector<pcm::FrameRange> out;
    for (const pcm::FrameRange& r : ranges) {
        const std::uint64_t lo = std::max(r.start, to.start), hi = std::min(r.end, to.end);
        if (lo < hi) out.push_back({lo, hi});
    }
    return pcm::merge_frame_ranges(std::move(out));
}

// Source frames where the lead's audio before the stretch differs.
std::expected<std::optional<LeadChanges>, EngineFault> source_changes(const LeadOrigin& origin,
                                                                      const ClipRenderPlan& plan) {
    const std::uint64_t frames = decoded_frames(plan);
    LeadChanges changes;
    if (plan.pitch) {
        const pitch::PitchCurve& clock = *plan.pitch->points;
        // A lead rendered without a curve is its source: as a curve, the source's own points.
        const pitch::PitchCurve& before = origin.curve != nullptr ? *origin.curve : clock;
        // Points on a different rate or length can't be compared frame by frame, so the old lead
        // is given up.
        if (before.rate != clock.rate || before.frames != clock.frames) return std::nullopt;
        // Whole edited stretches, as the synthesis plans them.
        auto merged = pitch::merge_pitch_changes(clock, before, plan.pitch->curve);
        if (!merged) return std::unexpected(to_engine_fault(std::move(merged.error())));
        changes.synthesis = std::move(*merged);
    }
    // `synthesis` keeps the pitch edits alone, for the statistics. The copy goes on to collect
    // gain and formant changes and becomes `output`.
    std::vector<pcm::FrameRange> source = changes.synthesis;
    add_unmatched<GainSegment>(origin.gain_segments, plan.gain_segments, source);
    if (plan.formant) {
        const ClipFormantPart& part = *plan.formant;
        // Reading the origin's settings without a check relies on lead_changes having confirmed
        // that both sides have a formant part, or neither.
        if (!same_formant_settings(*origin.formant_settings, part.settings)) {
            source.push_back({0, frames});
        } else {
            add_unmatched<FormantSegment>(origin.formant_segments, part.segments, source);
        }
        // Runs after pitch, gain and formant ranges are all collected, because the formant stage
        // spreads any earlier difference to the frames around it.
        for (pcm::FrameRange& range : source) {
            auto widened = fx::formant_affected_range(part.plan.geometry(), frames, std::min(range.start, frames),
                                                      std::min(range.end, frames));
            if (!widened) return std::unexpected(to_engine_fault(std::move(widened.error())));
            range = {widened->first, widened->second};
        }
    }
    changes.output = clipped(std::move(source), {0, frames});
    return changes;
}

std::uint64_t changed_frames(const LeadChanges& changes) {
    std::uint64_t total = 0;
    for (const pcm::FrameRange& r : changes.output) total += r.end - r.start;
    return total;
}

// Swaps one part's counts for another's. Adding before subtracting keeps the intermediate value
// from falling below zero.
pitch::SynthesisStats add_stats(pitch::SynthesisStats a, const pitch::SynthesisStats& plus,
                                const pitch::SynthesisStats& minus) {
    a.edited_frames = a.edited_frames + plus.edited_frames - minus.edited_frames;
    a.unedited_frames = a.unedited_frames + plus.unedited_frames - minus.unedited_frames;
    a.limited_frames = a.limited_frames + plus.limited_frames - minus.limited_frames;
    a.unsupported_frames = a.unsupported_frames + plus.unsupported_frames - minus.unsupported_frames;
    return a;
}

}  // namespace

// Estimates the memory of the record from its curve points, segments and stretch pieces, stopping
// at the maximum instead of wrapping.
std::uint64_t lead_origin_cost(const LeadOrigin& origin) {
    std::uint64_t cost = 120;
    if (origin.curve != nullptr) cost = saturating_add(cost, saturating_cost(origin.curve->points.size(), 16));
    cost = saturating_add(cost, saturating_cost(origin.gain_segments.size(), 24));
    cost = saturating_add(cost, saturating_cost(origin.formant_segments.size(), 32));
    const std::uint64_t pieces = origin.window.pages ? origin.window.pages->pieces.size() : 0;
    return saturating_add(cost, saturating_cost(pieces, 48));
}

// Copies the edits out of the plan, so the record still describes this lead after the plan has
// changed. The curve and the formant settings stay empty when the plan has no such part.
LeadOrigin lead_origin_of(const ClipRenderPlan& plan, const ClipWindowPlan& window, pcm::FrameRange relative,
                          const ArtifactKey& key, const std::shared_ptr<const pcm::AudioBuffer>& lead) {
    LeadOrigin origin{relative, lead, key, nullptr, plan.gain_segments, std::nullopt, {}, window};
    if (plan.pitch) origin.curve = std::make_shared<const pitch::PitchCurve>(plan.pitch->curve);
    if (plan.formant) {
        origin.formant_settings = plan.formant->settings;
        origin.formant_segments = plan.formant->segments;
    }
    return origin;
}

// Returns the ranges to render again, counted from the start of the window's output. Source
// changes are found first, then carried through the stretch if there is one, and lastly shifted to
// output positions.
std::expected<std::optional<LeadChanges>, EngineFault> lead_changes(const LeadOrigin& origin,
                                                                    const ClipRenderPlan& plan,
                                                                    const ClipWindowPlan& window,
                                                                    pcm::FrameRange relative,
                                                                    const concurrency::CancelToken& cancel) {
    const ClipWindowPlan& before = origin.window;
    // Old frames can be kept just where both windows place them alike, so any difference in
    // position, span, length or kind of processing ends the attempt. Resampled windows are left
    // out altogether.
    if (origin.relative != relative || window.resample || before.resample ||
        window.stretch.has_value() != before.stretch.has_value() || window.render_span != before.render_span ||
        window.output_frames != before.output_frames || (!plan.pitch && origin.curve != nullptr) ||
        plan.formant.has_value() != origin.formant_settings.has_value()) {
        return std::nullopt;
    }
    auto changes = source_changes(origin, plan);
    if (!changes || !*changes) return changes;
    const pcm::FrameRange span = window.render_span;
    std::vector<pcm::FrameRange> render;
    if (!window.stretch) {
        // Without a stretch, source and render frames coincide, so cutting to the span is enough.
        render = clipped((*changes)->output, span);
    } else {
        if (!window.pages || !before.pages || before.pages->source_frames != window.pages->source_frames) {
            return std::nullopt;
        }
        // Both page plans are passed in because an edit can also move the pieces the stretch
        // picks, changing output whose own source audio stayed the same.
        auto moved = resample::changed_wsola_output(*before.pages, *window.pages,
                                                    clipped((*changes)->output, {0, window.pages->source_frames}),
                                                    resample::StretchCancel(cancel));
        if (!moved) return std::unexpected(to_engine_fault(moved.error()));
        render = std::move(*moved);
    }
    // With a span starting at 1,000, the render range {1,200, 1,300} becomes output {200, 300}.
    for (pcm::FrameRange& r : render) r = {r.start - span.start, r.end - span.start};
    (*changes)->output = std::move(render);
    // When every frame may change, one render from nothing costs less.
    if (changed_frames(**changes) >= window.output_frames) return std::nullopt;
    return changes;
}

// Cuts a plan down to some of its output frames, the reverse of the shift in lead_changes: output
// {200, 300} of a span starting at 1,000 renders {1,200, 1,300}. An empty range is accepted; a
// reversed one, or one past the end, is refused.
std::expected<ClipWindowPlan, EngineFault> lead_window_part(const ClipWindowPlan& window, pcm::FrameRange output) {
    if (window.resample || output.start > output.end || output.end > window.output_frames) {
        return std::unexpected(EngineFault::invalid_input("ordered clip window"));
    }
    ClipWindowPlan part = window;
    part.output_frames = output.end - output.start;
    part.render_span = {window.render_span.start + output.start, window.render_span.start + output.end};
    if (!window.stretch) {
        part.source_span = part.render_span;
        return part;
    }
    if (!window.pages) return std::unexpected(EngineFault::invalid_input("ordered clip window"));
    // Restricting the existing plan, instead of planning the part afresh, keeps the stretch
    // choices of the full window, so the part can join its neighbours.
    auto pages =
        resample::restrict_wsola_plan(*window.stretch, *window.pages, part.render_span.start, part.render_span.end);
    if (!pages) return std::unexpected(to_engine_fault(pages.error()));
    // A part that reads no source frames gets an empty source span.
    part.source_span = pages->support.value_or(pcm::FrameRange{0, 0});
    part.pages = std::move(*pages);
    return part;
}

// Updates the counts without going over the whole lead: within each edited stretch that lies in
// `source`, the old count is taken out and the new one put in. With 100 edited frames before, and
// a stretch going from 30 to 50, the total becomes 120.
std::expected<pitch::SynthesisStats, EngineFault> splice_lead_statistics(
    const pitch::SynthesisStats& before, const LeadOrigin& origin, const ClipRenderPlan& plan,
    const pitch::PreparedSource& prepared, const LeadChanges& changes, pcm::FrameRange source,
    const concurrency::CancelToken& cancel) {
    ClipRenderPlan earlier = plan;
    if (earlier.pitch && origin.curve != nullptr) earlier.pitch->curve = *origin.curve;
    pitch::SynthesisStats stats = before;
    for (const pcm::FrameRange& range : clipped(changes.synthesis, source)) {
        auto old_count = count_lead_synthesis(earlier, &prepared, range, cancel);
        if (!old_count) return std::unexpected(std::move(old_count.error()));
        auto new_count = count_lead_synthesis(plan, &prepared, range, cancel);
        if (!new_count) return std::unexpected(std::move(new_count.error()));
        // The totals change just when both counts exist, since one alone gives no difference to
        // apply.
        if (*old_count && *new_count) stats = add_stats(stats, **new_count, **old_count);
    }
    return stats;
}

}  // namespace engine
