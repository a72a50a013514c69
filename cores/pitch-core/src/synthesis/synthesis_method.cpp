// Sections: grain planning (the source's period, the kept share, the plan),
// overlap-add span renderer (level gains, the span), methods, pipeline.
#include "pitch/synthesis/synthesis_method.hpp"

#include "synthesis/frame_rounding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace pitch {

namespace {

using Kind = SynthesisError::Kind;

std::unexpected<SynthesisError> failure(Kind kind) { return std::unexpected(SynthesisError::of(kind)); }
std::unexpected<SynthesisError> invalid(const char* text) { return std::unexpected(SynthesisError::invalid_input(text)); }

bool rate_supported(std::uint32_t rate) { return rate >= 8000 && rate <= 192000; }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

using detail::ceil_frame;
using detail::floor_frame;
using detail::smoothstep;

bool same_points(const PitchCurve& a, const PitchCurve& b) {
    return a.frames == b.frames && pitch_points_equal(a.points, b.points);
}

// ---- Grain planning ------------------------------------------------------

// How much of the source curve's movement the target keeps around a
// position: the least-squares slope of the target's cents on the source's
// over their 5 ms steps, each weighted by a Gaussian of 5 ms about the
// position, so that a note's first and last steps do not take the slope of
// the note beside it. A target that is the source moved by a constant (a
// shift, a retune under way, vibrato kept) keeps 1; a target flattened to its
// note keeps 0. The target is made from the same curve, so its steps follow
// the source's to the float's rounding; the small noise term only decides a
// source that does not move, which leans to the target.
double kept_share(const PitchCurve& source, const PitchCurve& target, double position, FrameRange lookup) {
    constexpr int kSteps = 4;
    constexpr double kNoiseCents = 0.002;  // per step
    const double step = 0.005 * static_cast<double>(source.rate);
    auto cents_at = [&](const PitchCurve& curve, std::uint64_t frame) -> std::optional<double> {
        const auto hz = pitch_at(curve, frame);
        if (!hz) return std::nullopt;
        return 1200.0 * std::log2(static_cast<double>(*hz));
    };
    double together = 0.0, alone = 0.0, counted = 0.0;
    std::optional<std::uint64_t> last_frame;
    std::optional<double> last_source, last_target;
    for (int i = -kSteps; i <= kSteps; ++i) {
        const std::uint64_t frame =
            std::clamp(floor_frame(position + i * step), lookup.start, lookup.end - 1);
        if (last_frame && frame == *last_frame) continue;
        last_frame = frame;
        const auto s = cents_at(source, frame);
        const auto g = cents_at(target, frame);
        if (s && g && last_source && last_target) {
            const double ds = *s - *last_source;
            const double weight = std::exp(-0.5 * (i - 0.5) * (i - 0.5));
            together += weight * (*g - *last_target) * ds;
            alone += weight * ds * ds;
            counted += weight;
        }
        last_source = s;
        last_target = g;
    }
    if (counted == 0.0) return 0.0;
    // Slopes below 0.2 are a flattened note's leftovers (its edges fade in and
    // out of the source's movement); above 0.8 the target follows.
    const double slope = together / (alone + counted * kNoiseCents * kNoiseCents);
    return std::clamp((slope - 0.2) / 0.6, 0.0, 1.0);
}

// How far either side of a frame the overlap-add measures its level, and
// how far before the processed span grains are planned: every frame within
// that reach of the span then has all its grains, so the level, like the
// grains, does not depend on where a render's context starts or ends. The
// level reaches a few output periods at the lowest ratio and at least 40 ms:
// a gain that moves within a few periods modulates the voice and fills the
// gaps between its harmonics (measured on real singing: 0.3 dB more
// log-spectral distance after a shift and back).
std::uint64_t level_reach(const EpochRegion& region, const SynthesisMethodInfo& info, std::uint32_t rate) {
    return std::max(ceil_frame(2.0 * static_cast<double>(region.max_spacing) / info.min_ratio) - region.max_spacing,
                    static_cast<std::uint64_t>(rate) * 40 / 1000);
}

std::uint64_t planning_reach(const EpochRegion& region, const SynthesisMethodInfo& info, std::uint32_t rate) {
    return level_reach(region, info, rate) + region.max_spacing + 1;
}

// A synthesis period is the target's, with as much of the singer's own
// period (the spacing of the analysis epochs the grain copies) as the target
// keeps of the source curve's movement: where the target follows the source
// (a shift, a slow retune, vibrato kept) the output keeps what the curve
// misses of the singer (its errors near onsets and in creak, vibrato faster
// than the analysis frames, fine intonation) moved by the correction, and
// each grain's period is its source period moved by the correction, so the
// grains line up as the source's cycles do (measured on real singing, one
// spacing follows the singer better than the mean of three); where the
// target flattens a note the output is flat on it. Where the source curve
// has no pitch the target's period is used. Epochs carried past the voiced
// run keep the change at the run's nearest edge: their own spacing moved by
// the ratio of the two curves there.
std::expected<RegionPlan, SynthesisError> plan_grains(const EpochRegion& region,
                                                      FrameRange covered, FrameRange processed,
                                                      const PitchCurve& source, const PitchCurve& target,
                                                      const SynthesisMethodInfo& info, std::uint64_t fade_floor,
                                                      const concurrency::CancelToken& token) {
    const auto& e = region.epochs;
    const std::size_t m = e.size();
    std::size_t j = 0;
    for (std::size_t k = 0; k < m && e[k] <= covered.start; ++k) j = k;
    double s = region.position(j);
    const std::uint64_t reach = planning_reach(region, info, target.rate);
    const std::uint64_t keep_from = processed.start > reach ? processed.start - reach : 0;
    // Planned on past the span by the level's reach (frames there are only
    // measured, never written).
    const double end = static_cast<double>(saturating_add(
        saturating_add(saturating_add(processed.end, region.max_spacing), 2), level_reach(region, info, target.rate)));
    const double t = target.rate;
    // The voiced part of the covered span: from the first epoch inside the run
    // to the last (all of it when it lies between the last and the run's end).
    FrameRange voiced{std::max(covered.start, e[region.carried_before]),
                      std::min(covered.end, e[m - 1 - region.carried_after] + 1)};
    if (voiced.start >= voiced.end) voiced = covered;
    auto carried = [&](double position) {
        return (region.carried_before > 0 && position < static_cast<double>(voiced.start)) ||
               (region.carried_after > 0 && position >= static_cast<double>(voiced.end));
    };
    auto pitch_of = [&](const PitchCurve& curve, double position) -> std::optional<double> {
        const std::uint64_t frame = std::clamp(floor_frame(position), voiced.start, voiced.end - 1);
        const auto hz = pitch_at(curve, frame);
        if (!hz) return std::nullopt;
        return static_cast<double>(*hz);
    };
    // The kept share at the epoch last asked for.
    std::optional<std::size_t> known_epoch;
    double kept = 0.0;

    RegionPlan plan;
    plan.region = &region;
    plan.covered_start = covered.start;
    plan.covered_end = covered.end;
    plan.processed_start = processed.start;
    plan.processed_end = processed.end;
    std::uint64_t count = 0;
    while (s < end) {
        if (count++ % 32 == 0 && token.is_cancelled()) return failure(Kind::Cancelled);
        while (j + 2 < m && s > (region.position(j) + region.position(j + 1)) / 2.0) ++j;
        const double analysis = region.position(j + 1) - region.position(j);
        const double lo = std::max(analysis / info.max_ratio, 1.5);
        const double hi = analysis / info.min_ratio;
        const auto f1 = pitch_of(target, s);
        if (!f1) return invalid("target pitch is absent in an edited voiced region");
        const double p1 = std::clamp(t / *f1, lo, hi);
        const double middle = s + 0.5 * p1;
        const auto f2 = pitch_of(target, middle);
        if (!f2) return invalid("target pitch is absent in an edited voiced region");
        double wanted = t / *f2;
        if (carried(middle)) {
            if (const auto from = pitch_of(source, middle)) wanted = analysis * *from / *f2;
        } else if (const auto from = pitch_of(source, middle)) {
            if (known_epoch != j) {
                known_epoch = j;
                kept = kept_share(source, target, region.position(j) + 0.5 * analysis, covered);
            }
            if (kept > 0.0) wanted *= std::pow(analysis * *from / t, kept);
        }
        const double period = std::clamp(wanted, lo, hi);
        if (s >= static_cast<double>(keep_from)) plan.grains.push_back({s, period, j, wanted != period});
        s += period;
    }
    plan.fade = std::min(std::max<std::uint64_t>((covered.end - covered.start) / 2, 1),
                         std::max(region.max_spacing, fade_floor));
    return plan;
}

// ---- Overlap-add span renderer -------------------------------------------

constexpr std::size_t kBlockFrames = 16384;

std::array<double, 257> raised_cosine_table() {
    std::array<double, 257> w{};
    for (int i = 0; i < 256; ++i) w[i] = 0.5 * (1.0 + std::cos(std::numbers::pi * i / 256.0));
    w[256] = 0.0;
    return w;
}

struct Cell {
    double left = 0.0;
    double right = 0.0;
    double weight = 0.0;
    bool limited = false;
};

// The level the overlap-add loses: a weighted mean of grains that do not
// line up (every pitch change) has less power than its grains, and a
// voice's harmonics moved under its formants carry other power than its
// own (an octave up, the strong fundamental is gone). Per frame, the gain
// that gives the output the source's power over the frames within `reach`
// either side, counted where grains reach. The output then never exceeds
// the source's local power; the bounds (-6 to +30 dB) only guard a window
// whose output nearly cancels.
void level_gains(const std::vector<Cell>& cells, const std::vector<double>& source_power, std::uint64_t reach,
                 std::vector<double>& gains) {
    const std::size_t n = cells.size();
    std::vector<double> source(n + 1, 0.0), mixed(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        const bool counted = c.weight > 1e-6;
        source[i + 1] = source[i] + (counted ? source_power[i] : 0.0);
        mixed[i + 1] = mixed[i] + (counted ? (c.left * c.left + c.right * c.right) / (c.weight * c.weight) : 0.0);
    }
    gains.assign(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i > reach ? i - reach : 0;
        const std::size_t to = std::min<std::size_t>(i + reach + 1, n);
        const double out = mixed[to] - mixed[from];
        if (out > 1e-20) gains[i] = std::clamp(std::sqrt((source[to] - source[from]) / out), 0.5, 32.0);
    }
}

std::expected<void, SynthesisError> overlap_add_span(const SourceView& view, const RegionPlan& plan,
                                                     const SynthesisMethodInfo& info, ContextBuffer& context,
                                                     const concurrency::CancelToken& token) {
    static const std::array<double, 257> window = raised_cosine_table();
    // Grains read the source at fractions of a frame through the windowed
    // sinc at rate 1 (a linear read dulls the voice above 4 kHz at every
    // pass; 0.1 dB less distance after a shift and back).
    static const resample::SincTable unit_table = [] {
        auto table = resample::build_sinc_table(1.0);
        if (!table) throw std::logic_error("the unit sinc table uses positive constants");
        return *table;
    }();
    const EpochRegion& region = *plan.region;
    const auto& e = region.epochs;
    const auto& samples = view.pcm->samples;
    const bool stereo = view.channels >= 2;
    auto frame_value = [&](std::uint64_t f) -> StereoValue {
        if (!stereo) return {samples[f], 0.0f};
        if (view.pcm->planar) return {samples[f], samples[f + view.frames]};
        return {samples[2 * f], samples[2 * f + 1]};
    };
    // The farthest a grain's window reaches from its mark (positions lie
    // within a frame of their epochs).
    const double spacing = static_cast<double>(region.max_spacing) + 2.0;
    // A context without channels only counts the frames.
    const bool counting = context.pcm.layout.channel_count() == 0;
    // The level is measured over a few output periods at the lowest ratio;
    // cells are accumulated that far beyond the block on both sides so that
    // the gains do not depend on where a block ends.
    const std::uint64_t reach = level_reach(region, info, view.pcm->sample_rate);
    std::vector<Cell> cells;
    std::vector<double> source_power, gains;
    for (std::uint64_t b0 = plan.processed_start; b0 < plan.processed_end; b0 += kBlockFrames) {
        if (token.is_cancelled()) return failure(Kind::Cancelled);
        const std::uint64_t b1 = std::min<std::uint64_t>(b0 + kBlockFrames, plan.processed_end);
        const std::uint64_t a0 = counting ? b0 : b0 - std::min(b0, reach);
        const std::uint64_t a1 = counting ? b1 : saturating_add(b1, reach);
        cells.assign(static_cast<std::size_t>(a1 - a0), Cell{});
        const auto first = std::partition_point(plan.grains.begin(), plan.grains.end(), [&](const SynthesisGrain& g) {
            return g.time + spacing < static_cast<double>(a0);
        });
        for (auto grain = first; grain != plan.grains.end() && grain->time - spacing < static_cast<double>(a1);
             ++grain) {
            const std::size_t j = static_cast<std::size_t>(grain->epoch_index);
            if (j + 1 >= e.size()) throw std::logic_error("grain epoch without a successor");
            const double c = region.position(j);
            // A grain moved closer to its neighbours than its own period
            // narrows with them, so no more than two grains overlap (0.1 dB
            // less distance after a shift and back).
            const double narrow = std::min(grain->period / (region.position(j + 1) - c), 1.0);
            const double right_span = narrow * (region.position(j + 1) - c);
            const double left_span = narrow * (j == 0 ? region.position(j + 1) - c : c - region.position(j - 1));
            const std::uint64_t from = std::max(ceil_frame(grain->time - left_span), a0);
            const std::uint64_t to = std::min(ceil_frame(grain->time + right_span), a1);
            for (std::uint64_t n = from; n < to; ++n) {
                const double d = static_cast<double>(n) - grain->time;
                const double span = d < 0.0 ? left_span : right_span;
                const double x = 256.0 * std::abs(d) / span;
                const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(x), 255);
                const double w = window[i] + (window[i + 1] - window[i]) * std::clamp(x - static_cast<double>(i), 0.0, 1.0);
                const double src = c + d;
                const double whole = std::floor(src);
                Cell& cell = cells[static_cast<std::size_t>(n - a0)];
                cell.weight += w;
                if (!counting) {
                    const StereoValue v = gather_sinc_taps(view, unit_table, floor_frame(whole), src - whole,
                                                           region.run_start, region.run_end);
                    cell.left += w * v.first;
                    cell.right += w * v.second;
                }
                if (w >= 0.05 && grain->limited) cell.limited = true;
            }
        }
        if (counting) {
            gains.assign(cells.size(), 1.0);
        } else {
            source_power.assign(cells.size(), 0.0);
            for (std::uint64_t n = a0; n < std::min(a1, view.frames); ++n) {
                const StereoValue v = frame_value(n);
                source_power[static_cast<std::size_t>(n - a0)] =
                    static_cast<double>(v.first) * v.first + static_cast<double>(v.second) * v.second;
            }
            level_gains(cells, source_power, reach, gains);
        }
        const double fade = static_cast<double>(std::max<std::uint64_t>(plan.fade, 1));
        for (std::uint64_t n = b0; n < b1; ++n) {
            const std::size_t i = static_cast<std::size_t>(n - a0);
            const Cell& cell = cells[i];
            if (!(cell.weight > 1e-6)) continue;
            const double q = std::min(
                static_cast<double>(std::min(n - plan.covered_start, plan.covered_end - 1 - n)) / fade, 1.0);
            const double blend = std::min(8.0 * cell.weight, 1.0) * smoothstep(q);
            const double gain = gains[i] / cell.weight;
            const StereoValue value{static_cast<float>(cell.left * gain), static_cast<float>(cell.right * gain)};
            if (auto done = blend_into_context(context, n, value, blend, cell.limited); !done) return done;
        }
    }
    return {};
}

// ---- Methods ---------------------------------------------------------------

constexpr std::string_view kPeriodSplice = "period-splice-v1";

class PipelineMethod final : public SynthesisMethod {
public:
    explicit PipelineMethod(SynthesisMethodInfo info) : info_(info) {}

    const SynthesisMethodInfo& describe() const override { return info_; }

    std::expected<SynthesisOutput, SynthesisError> render_prepared_selection(
        const SynthesisRequest& request, const concurrency::CancelToken& token) const override {
        if (token.is_cancelled()) return failure(Kind::Cancelled);
        const pcm::AudioBuffer& pcm = request.pcm;
        if (!rate_supported(pcm.sample_rate)) return invalid("sample rate must be 8000 to 192000 Hz");
        const std::uint64_t frames = pcm.frame_count();
        for (const PitchCurve* curve : {&request.source_curve, &request.target_curve}) {
            if (curve->rate != pcm.sample_rate || curve->frames != frames) {
                return invalid("pitch curve does not match the PCM time base");
            }
        }
        const auto geometry =
            resolve_render_geometry(request.source_curve.rate, frames, request.selection, request.output_rate);
        if (!geometry) return std::unexpected(geometry.error());
        if (geometry->output_start == geometry->output_end || same_points(request.target_curve, request.source_curve)) {
            if (auto valid = pcm::validate_pcm(pcm); !valid) return std::unexpected(SynthesisError::from(valid.error()));
            if (geometry->context_start > geometry->context_end) return invalid("invalid source selection");
            auto context = pcm::slice_buffer_frames(pcm, geometry->context_start, geometry->context_end);
            if (!context) return std::unexpected(SynthesisError::from(context.error()));
            return finish_synthesis_output(std::move(*context), *geometry, {}, token);
        }
        const FrameRange needed{std::min(geometry->context_start, geometry->selection_start),
                                std::max(geometry->context_end, geometry->selection_end)};
        const auto prepared = prepare_synthesis_source(borrow_synthesis_source(pcm, request.source_curve), needed, token);
        if (!prepared) return std::unexpected(prepared.error());
        return render_edited_context(*this, *prepared, request.target_curve, *geometry, token);
    }

    std::expected<SynthesisOutput, SynthesisError> render_with_method(
        const PreparedSource& prepared, const PitchCurve& target, std::optional<FrameRange> selection,
        std::uint32_t output_rate, const concurrency::CancelToken& token) const override {
        if (token.is_cancelled()) return failure(Kind::Cancelled);
        const pcm::AudioBuffer& pcm = *prepared.source.pcm;
        if (!rate_supported(pcm.sample_rate)) return invalid("sample rate must be 8000 to 192000 Hz");
        if (target.rate != pcm.sample_rate || target.frames != pcm.frame_count()) {
            return invalid("pitch curve does not match the PCM time base");
        }
        const auto geometry =
            resolve_render_geometry(prepared.source.curve->rate, pcm.frame_count(), selection, output_rate);
        if (!geometry) return std::unexpected(geometry.error());
        return render_edited_context(*this, prepared, target, *geometry, token);
    }

private:
    SynthesisMethodInfo info_;
};

FrameRange intersect(FrameRange a, FrameRange b) {
    const std::uint64_t start = std::max(a.start, b.start);
    return {start, std::max(start, std::min(a.end, b.end))};
}

std::uint64_t length(FrameRange r) { return r.end - r.start; }

}  // namespace

std::shared_ptr<const SynthesisMethod> td_psola_method() {
    static const auto method = std::make_shared<const PipelineMethod>(
        SynthesisMethodInfo{0.6, 1.85, "td-psola-v1", 0, 2, 8, true});
    return method;
}

std::shared_ptr<const SynthesisMethod> period_splice_method() {
    static const auto method = std::make_shared<const PipelineMethod>(
        SynthesisMethodInfo{0.25, 4.0, kPeriodSplice, 0, 2, 4, false});
    return method;
}

namespace {

// The part of an edited span a region renders: with the epochs carried past
// its voiced run where the span reaches the run's edge (the frame beside it
// unvoiced).
FrameRange covered_span(const EpochRegion& region, FrameRange edited, const PitchCurve& source) {
    const auto& e = region.epochs;
    const std::size_t m = e.size();
    FrameRange covered{std::max(region.first_epoch, edited.start), std::min(region.last_epoch, edited.end)};
    if (covered.start >= covered.end) return covered;
    const std::uint64_t inner_first = e[region.carried_before];
    const std::uint64_t inner_last = e[m - 1 - region.carried_after];
    if (region.carried_before > 0 && edited.start <= inner_first && edited.end > inner_first &&
        (edited.start == 0 || !pitch_at(source, edited.start - 1))) {
        covered.start = region.first_epoch;
    }
    if (region.carried_after > 0 && edited.end > inner_last && edited.start <= inner_last &&
        !pitch_at(source, edited.end)) {
        covered.end = region.last_epoch;
    }
    return covered;
}

// Resynthesises every edited span that carries epochs into `context`, whose
// copy holds `context_range` (a context without channels only counts).
std::expected<void, SynthesisError> resynthesise_edited_spans(const SynthesisMethod& method,
                                                              const PreparedSource& prepared,
                                                              const PitchCurve& target, FrameRange context_range,
                                                              ContextBuffer& context,
                                                              const concurrency::CancelToken& token) {
    const FrameRange selection{context.selection_start, context.selection_end};
    const pcm::AudioBuffer& pcm = *prepared.source.pcm;
    const PitchCurve& source_curve = *prepared.source.curve;
    const SynthesisMethodInfo& info = method.describe();
    // Period splicing resamples each period; every other method overlap-adds.
    const bool splice = info.name == kPeriodSplice;
    const std::uint64_t fade_floor = static_cast<std::uint64_t>(info.fade_floor_ms) * pcm.sample_rate / 1000;
    const SourceView view = source_view_of(pcm);
    std::optional<PeriodTableBank> bank;
    for (const FrameRange edited : edited_pitch_regions(source_curve, target)) {
        if (token.is_cancelled()) return failure(Kind::Cancelled);
        if (length(intersect(edited, context_range)) == 0 && length(intersect(edited, selection)) == 0) continue;
        std::uint64_t uncovered = length(intersect(edited, selection));
        const auto first = std::partition_point(prepared.regions.begin(), prepared.regions.end(),
                                                [&](const EpochRegion& r) { return r.last_epoch <= edited.start; });
        for (auto region = first; region != prepared.regions.end() && region->first_epoch < edited.end; ++region) {
            const FrameRange covered = covered_span(*region, edited, source_curve);
            if (covered.start >= covered.end) continue;
            uncovered -= length(intersect(intersect(covered, edited), selection));
            const FrameRange processed = intersect(covered, context_range);
            if (length(processed) == 0) continue;
            auto plan = plan_grains(*region, covered, processed, source_curve, target, info, fade_floor, token);
            if (!plan) return std::unexpected(plan.error());
            std::expected<void, SynthesisError> rendered;
            if (splice) {
                if (!bank) bank = build_period_table_bank();
                rendered = splice_region_periods(*bank, view, *plan, context, token);
            } else {
                rendered = overlap_add_span(view, *plan, info, context, token);
            }
            if (!rendered) return std::unexpected(rendered.error());
        }
        context.stats.unsupported_frames += uncovered;
    }
    return {};
}

bool edits_anything(const PreparedSource& prepared, const PitchCurve& target, const RenderGeometry& geometry) {
    const PitchCurve& source_curve = *prepared.source.curve;
    const bool unchanged = target.rate == source_curve.rate && same_points(target, source_curve);
    return geometry.output_start != geometry.output_end && !unchanged;
}

}  // namespace

std::expected<SynthesisOutput, SynthesisError> render_edited_context(const SynthesisMethod& method,
                                                                     const PreparedSource& prepared,
                                                                     const PitchCurve& target,
                                                                     const RenderGeometry& geometry,
                                                                     const concurrency::CancelToken& token) {
    const std::uint64_t u_start = std::min(geometry.context_start, geometry.selection_start);
    const std::uint64_t u_end = std::max(geometry.context_end, geometry.selection_end);
    if (u_start > u_end) throw std::logic_error("render source context contains the requested selection");
    if (u_start < prepared.prepared_start || u_end > prepared.prepared_end) {
        return invalid("render selection needs waveform context outside the prepared region");
    }
    if (geometry.context_start > geometry.context_end) return invalid("invalid source selection");
    const pcm::AudioBuffer& pcm = *prepared.source.pcm;
    auto copy = pcm::slice_buffer_frames(pcm, geometry.context_start, geometry.context_end);
    if (!copy) return std::unexpected(SynthesisError::from(copy.error()));
    ContextBuffer context{std::move(*copy), {}, geometry.context_start, geometry.selection_start,
                          geometry.selection_end};
    if (edits_anything(prepared, target, geometry)) {
        const FrameRange context_range{geometry.context_start, geometry.context_end};
        if (auto done = resynthesise_edited_spans(method, prepared, target, context_range, context, token); !done) {
            return std::unexpected(done.error());
        }
    }
    return finish_synthesis_output(std::move(context.pcm), geometry, context.stats, token);
}

std::expected<SynthesisStats, SynthesisError> count_synthesis_frames(const SynthesisMethod& method,
                                                                     const PreparedSource& prepared,
                                                                     const PitchCurve& target,
                                                                     std::optional<FrameRange> selection,
                                                                     const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return failure(Kind::Cancelled);
    const pcm::AudioBuffer& pcm = *prepared.source.pcm;
    if (target.rate != pcm.sample_rate || target.frames != pcm.frame_count()) {
        return invalid("pitch curve does not match the PCM time base");
    }
    const auto geometry = resolve_render_geometry(prepared.source.curve->rate, pcm.frame_count(), selection, 0);
    if (!geometry) return std::unexpected(geometry.error());
    if (geometry->selection_start > geometry->selection_end) return invalid("invalid source selection");
    if (geometry->selection_start < prepared.prepared_start || geometry->selection_end > prepared.prepared_end) {
        return invalid("render selection needs waveform context outside the prepared region");
    }
    ContextBuffer context{pcm::AudioBuffer{pcm::ChannelLayout::channels(0), {}, pcm.sample_rate, false},
                          {},
                          geometry->selection_start,
                          geometry->selection_start,
                          geometry->selection_end};
    if (edits_anything(prepared, target, *geometry)) {
        const FrameRange range{geometry->selection_start, geometry->selection_end};
        if (auto done = resynthesise_edited_spans(method, prepared, target, range, context, token); !done) {
            return std::unexpected(done.error());
        }
    }
    context.stats.unedited_frames = (geometry->selection_end - geometry->selection_start) - context.stats.edited_frames;
    return context.stats;
}

}  // namespace pitch
