/*
 * Rebuilds pitch-edited audio by reading one source cycle per grain at a changed speed and joining
 * neighbouring cycles with short crossfades. Each grain picks a sinc table by its read rate, is
 * interpolated from the source run, and is mixed over the samples already in the context buffer.
 * The mixing step also counts edited frames, and the final step needs those counts, so it has to
 * run after the splicing. That final step converts the context to the output rate, or hands it on
 * unchanged when the rates agree.
 */
#include "pitch/synthesis/classic_renderer.hpp"

#include "synthesis/frame_rounding.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace pitch {

namespace {

using Kind = SynthesisError::Kind;

// Kept in ascending order, with five entries: period_table_index counts the rates below its
// argument and caps the result at 4.
constexpr double kBankRates[] = {1.0, 1.25, 1.5, 2.0, 4.0};

std::unexpected<SynthesisError> failure(Kind kind) { return std::unexpected(SynthesisError::of(kind)); }

using detail::ceil_frame;
using detail::floor_frame;
using detail::smoothstep;

}  // namespace

// The view keeps a pointer to pcm, so the buffer has to outlive it.
SourceView source_view_of(const pcm::AudioBuffer& pcm) {
    const std::uint64_t channels = pcm.layout.channel_count();
    return {&pcm, channels, pcm.frame_count()};
}

// Tap 15 falls on frame a, and the other taps on the frames around it. Frames outside [lo, hi)
// repeat the nearest edge frame: with a = 3 and lo = 0, taps 0 to 12 all read frame 0 and tap 13
// reads frame 1. The range must not be empty, because hi - 1 is the upper clamp. For mono the
// right side stays zero.
StereoValue gather_sinc_taps(const SourceView& view, const resample::SincTable& table, std::uint64_t a,
                             double fraction, std::uint64_t lo, std::uint64_t hi) {
    assert(hi > lo);
    std::array<float, resample::kSincTableTaps> left{};
    std::array<float, resample::kSincTableTaps> right{};
    const auto& samples = view.pcm->samples;
    const bool stereo = view.channels >= 2;
    for (int i = 0; i < resample::kSincTableTaps; ++i) {
        const std::uint64_t tap = a + static_cast<std::uint64_t>(i);
        const std::uint64_t f = std::clamp<std::uint64_t>(tap >= 15 ? tap - 15 : 0, lo, hi - 1);
        if (!stereo) {
            left[i] = samples[f];
        } else if (view.pcm->planar) {
            left[i] = samples[f];
            right[i] = samples[f + view.frames];
        } else {
            left[i] = samples[2 * f];
            right[i] = samples[2 * f + 1];
        }
    }
    return resample::sinc_interpolate_stereo(table, left, right, fraction);
}

// The sample already in the buffer is the dry part of the mix, so blending a frame twice would mix
// over the first result. With weight 0.25, a target of 0.8 over a stored 0.4 gives 0.5. A
// non-finite result is reported after it has been stored, so on failure the context is left partly
// changed.
std::expected<void, SynthesisError> blend_into_context(ContextBuffer& context, std::uint64_t n, StereoValue value,
                                                       double weight, bool limited) {
    // Returning here also keeps a frame of zero weight out of the edited count.
    if (weight <= 0.0) return {};
    pcm::AudioBuffer& buffer = context.pcm;
    const std::uint64_t channels = buffer.layout.channel_count();
    const std::uint64_t frames = buffer.frame_count();
    // Needs n at or after context_start, since the subtraction is unsigned.
    const std::uint64_t i = n - context.context_start;
    auto blend = [&](std::size_t index, float target) -> bool {
        const double mixed = static_cast<double>(target) * weight + static_cast<double>(buffer.samples[index]) * (1.0 - weight);
        const float stored = static_cast<float>(mixed);
        buffer.samples[index] = stored;
        return std::isfinite(stored);
    };
    if (channels > 0) {
        const bool planar = buffer.planar && channels > 1;
        if (!blend(planar ? i : i * channels, value.first)) return failure(Kind::NonFinite);
        if (channels > 1 && !blend(planar ? i + frames : i * channels + 1, value.second)) {
            return failure(Kind::NonFinite);
        }
    }
    // The context may reach beyond the selection; frames out there are blended but not counted. A
    // buffer without channels still gets its frames counted.
    if (context.selection_start <= n && n < context.selection_end) {
        ++context.stats.edited_frames;
        if (limited) ++context.stats.limited_frames;
    }
    return {};
}

PeriodTableBank build_period_table_bank() {
    PeriodTableBank bank;
    for (double rate : kBankRates) {
        auto table = resample::build_sinc_table(rate);
        if (!table) throw std::logic_error("classic interpolation uses positive constants");
        bank.tables.push_back(*table);
    }
    return bank;
}

// Index of the smallest bank rate that is not below the given rate: 1.3 has 1.0 and 1.25 below it
// and gets index 2, the table for 1.5. Rates above 4 share the last table.
std::size_t period_table_index(double rate) {
    std::size_t k = 0;
    for (double bank_rate : kBankRates) {
        if (bank_rate < rate) ++k;
    }
    return std::min<std::size_t>(k, 4);
}

// A grain fills the frames from ceil(time) up to, not including, ceil(time + period). When the
// next grain starts where this one ends, both round that point alike, so no frame is written twice
// or left out: time 100.3 and period 50.5 fill 101 to 150, and the next grain starts at 151.
// Cancelling midway leaves the earlier grains in the context.
std::expected<void, SynthesisError> splice_region_periods(const PeriodTableBank& bank, const SourceView& view,
                                                          const RegionPlan& plan, ContextBuffer& context,
                                                          const concurrency::CancelToken& token) {
    const EpochRegion& region = *plan.region;
    const auto& e = region.epochs;
    const double rate = view.pcm->sample_rate;
    const bool counting = context.pcm.layout.channel_count() == 0;
    struct Read {
        double start;
        double rate;
        double epoch;  // its position, to a fraction of a frame
        std::size_t table;
    };
    // The read rate is the source cycle's length over the grain's period: a 200-frame cycle played
    // in 160 frames is read at 1.25, which raises the pitch. The grain's epoch needs a successor
    // to measure that cycle.
    auto read_of = [&](const SynthesisGrain& grain) {
        const std::size_t j = static_cast<std::size_t>(grain.epoch_index);
        assert(j + 1 < e.size());
        const double c = (region.position(j + 1) - region.position(j)) / grain.period;
        return Read{grain.time, c, region.position(j), period_table_index(c)};
    };
    // Offset 0 lands on the epoch itself. The taps are held inside the region's run, so audio
    // beyond it does not leak in.
    auto sample_at = [&](const Read& read, double offset) {
        const double m = read.rate * offset + read.epoch;
        const std::uint64_t whole = floor_frame(m);
        return gather_sinc_taps(view, bank.tables[read.table], whole, m - std::trunc(m), region.run_start,
                                region.run_end);
    };
    for (std::size_t g = 0; g < plan.grains.size(); ++g) {
        if (g % 32 == 0 && token.is_cancelled()) return failure(Kind::Cancelled);
        const SynthesisGrain& grain = plan.grains[g];
        const Read current = read_of(grain);
        std::optional<Read> previous;
        if (g > 0) previous = read_of(plan.grains[g - 1]);
        // The shorter of 18% of the period and 2 ms. At 48 kHz a 240-frame period fades over 43.2
        // frames, while periods above about 533 frames stay at 96.
        const double fade_length = std::isnan(0.18 * grain.period) ? 0.002 * rate : std::min(0.18 * grain.period, 0.002 * rate);
        const std::uint64_t from = std::max(ceil_frame(grain.time), plan.processed_start);
        const std::uint64_t to = std::min(ceil_frame(grain.time + grain.period), plan.processed_end);
        for (std::uint64_t n = from; n < to; ++n) {
            const double local = static_cast<double>(n) - grain.time;
            // A context without channels only counts the frames.
            StereoValue v = counting ? StereoValue{} : sample_at(current, local);
            // The previous grain is read on past its own end, at its own rate, to have something
            // to fade from. The first grain has no predecessor and starts without a fade.
            if (!counting && previous && local < fade_length) {
                const StereoValue before = sample_at(*previous, static_cast<double>(n) - previous->start);
                const double w = smoothstep(local / fade_length);
                v = {static_cast<float>(w * v.first + (1.0 - w) * before.first),
                     static_cast<float>(w * v.second + (1.0 - w) * before.second)};
            }
            // Distance to the nearer end of the covered range, in fade lengths, capped at 1. The
            // first and last covered frames get weight 0 and keep their old samples; with a fade
            // of 4 the next frame in has edge 0.25 and weight 0.156. Frames must lie inside the
            // covered range, or the unsigned differences wrap.
            const double edge = std::min<double>(static_cast<double>(std::min(n - plan.covered_start,
                                                                              plan.covered_end - 1 - n)) /
                                                     static_cast<double>(std::max<std::uint64_t>(plan.fade, 1)),
                                                 1.0);
            if (auto blended = blend_into_context(context, n, v, smoothstep(edge), grain.limited); !blended) {
                return blended;
            }
        }
    }
    return {};
}

std::expected<SynthesisOutput, SynthesisError> finish_synthesis_output(pcm::AudioBuffer context_pcm,
                                                                       const RenderGeometry& geometry,
                                                                       SynthesisStats stats,
                                                                       const concurrency::CancelToken& token) {
    if (token.is_cancelled()) return failure(Kind::Cancelled);
    // Relies on each selected frame having been counted as edited at most once; otherwise this
    // would wrap.
    stats.unedited_frames = (geometry.selection_end - geometry.selection_start) - stats.edited_frames;
    const std::uint32_t source_rate = context_pcm.sample_rate;
    const std::uint32_t output_rate = geometry.output_rate;
    if (output_rate == source_rate) {
        return SynthesisOutput{std::move(context_pcm), geometry.selection_start, geometry.selection_end,
                               geometry.output_start, geometry.output_end, stats};
    }
    const std::uint64_t channels = context_pcm.layout.channel_count();
    const std::uint64_t out_frames = geometry.output_end - geometry.output_start;
    // Tested by division, before the product below can overflow; zero channels would divide by
    // zero and are skipped.
    if (channels != 0 && out_frames > std::numeric_limits<std::uint64_t>::max() / channels) {
        return failure(Kind::Capacity);
    }
    pcm::AudioBuffer out{context_pcm.layout, {}, output_rate, context_pcm.planar};
    try {
        out.samples.assign(static_cast<std::size_t>(out_frames * channels), 0.0f);
    } catch (const std::bad_alloc&) {
        return failure(Kind::Capacity);
    } catch (const std::length_error&) {
        return failure(Kind::Capacity);
    }
    if (out_frames > 0) {
        const auto table =
            resample::build_sinc_table(static_cast<double>(source_rate) / static_cast<double>(output_rate));
        if (!table) return std::unexpected(SynthesisError::invalid_input("invalid rate ratio"));
        const SourceView view = source_view_of(context_pcm);
        const std::uint64_t frames = view.frames;
        const bool stereo = channels >= 2;
        for (std::uint64_t i = 0; i < out_frames; ++i) {
            if (i % 1024 == 0 && token.is_cancelled()) return failure(Kind::Cancelled);
            // Each position is computed from the absolute output frame in 128-bit integers, so no
            // rounding error builds up along the take. Output frame 3 at 48000 Hz from 44100 Hz
            // gives 132300 / 48000: source frame 2, remainder 36300, fraction 0.75625.
            const unsigned __int128 scaled = static_cast<unsigned __int128>(geometry.output_start + i) * source_rate;
            const unsigned __int128 q = scaled / output_rate;
            const std::uint64_t r = static_cast<std::uint64_t>(scaled % output_rate);
            if (q > std::numeric_limits<std::uint64_t>::max()) return failure(Kind::Capacity);
            const std::uint64_t q64 = static_cast<std::uint64_t>(q);
            // From a source frame to an index in the context; positions before the context use its
            // first frame.
            const std::uint64_t local = q64 >= geometry.context_start ? q64 - geometry.context_start : 0;
            const StereoValue v = gather_sinc_taps(view, *table, local, static_cast<double>(r) / output_rate, 0, frames);
            if (!std::isfinite(v.first) || (stereo && !std::isfinite(v.second))) return failure(Kind::NonFinite);
            if (!stereo) {
                out.samples[i] = v.first;
            } else if (out.planar) {
                out.samples[i] = v.first;
                out.samples[i + out_frames] = v.second;
            } else {
                out.samples[2 * i] = v.first;
                out.samples[2 * i + 1] = v.second;
            }
        }
    }
    return SynthesisOutput{std::move(out), geometry.selection_start, geometry.selection_end, geometry.output_start,
                           geometry.output_end, stats};
}

}  // namespace pitch
