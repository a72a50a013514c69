/*
 * Splits a stereo signal into three bands, saturates each band at four times the sample rate and
 * sums the bands back into one stereo frame. For a band, a transient follower first decides how
 * much drive to leave, then the oversampled curve runs, and the result is blended with a dry copy
 * delayed to line up with it. Settings arrive as one flat array, and configuring recomputes what
 * differs from the stored copy. The frame and block entry points share the same helpers and
 * advance the same state. Within a frame, the band's follower and weights must be stepped before
 * its samples are shaped.
 */
#include "fx/distortion/harmonic_drive.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/filters/band_edges.hpp"
#include "fx/subnormal.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx {

namespace {

// Positions in the flat settings array. Band b's five values start at kFirstBand + 5 * b, so band
// 2 starts at 6 + 10 = 16 and its kProtection sits at 20. Reordering either enum changes what
// stored settings mean.
enum Value : std::size_t {
    kLowCrossover,
    kHighCrossover,
    kParallelMix,
    kOutputGain,
    kCompensation,
    kMonitor,
    kFirstBand,
};

enum BandValue : std::size_t { kDrive, kCurve, kMix, kLevel, kProtection };

// Turns a setting into an index from 0 to last. The negated test sends NaN as well as zero and
// negatives to 0, and the limit is applied before the cast so the conversion stays in range. The
// fraction is dropped: with last = 2, 1.9 gives 1 and 7.0 gives 2.
std::uint64_t choice(double value, std::uint64_t last) noexcept {
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::min(value, static_cast<double>(last)));
}

// A weight's step: the one-pole, then the target itself once within 1e-7.
void step_weight(OnePoleSmoother& w) noexcept {
    w.step();
    // Landing exactly on the target matters because curve_mix looks for weights of exactly 1 and
    // 0. A plain decay towards 0 would stay slightly above it for a long time and keep all three
    // curves running.
    if (std::isfinite(w.target) && std::fabs(w.target - w.current) < 1e-7) w.current = w.target;
}

// Aims one weight at 1 and the rest at 0. With at_once the weights jump there, as construction
// needs; without it the targets alone move and step_weight fades between the old and new choice.
template <std::size_t N>
void set_one_hot(std::array<OnePoleSmoother, N>& weights, std::uint64_t chosen, bool at_once) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        weights[i].target = i == chosen ? 1.0 : 0.0;
        if (at_once) weights[i].current = weights[i].target;
    }
}

template <std::size_t kCurve>
float curve_at(float x) noexcept {
    if constexpr (kCurve == 0) {
        // Approaches -1 and 1 without reaching a corner, with slope 1 at zero.
        return x / std::sqrt(x * x + 1.0f);
    } else if constexpr (kCurve == 1) {
        const float s = x + 0.42f;
        // The shift of 0.42 makes the curve asymmetric, which adds even harmonics. 0.42 /
        // sqrt(1.1764) = 0.38723 is subtracted so that zero in gives zero out, and the factor
        // 1.27595 = 1.1764^1.5 restores a slope of 1 at zero. The three constants therefore have
        // to change together.
        return (s / std::sqrt(s * s + 1.0f) - 0.38723248f) * 1.2759466f;
    } else {
        const float f = std::clamp(x, -1.0f, 1.0f);
        // The slope 1 - f * f reaches 0 at f = 1 and f = -1, so the cubic meets the clamped ends
        // without a corner, at 2/3 and -2/3.
        return f * (1.0f - f * f / 3.0f);
    }
}

float curve_value(std::size_t curve, float x) noexcept {
    switch (curve) {
        case 0:
            return curve_at<0>(x);
        case 1:
            return curve_at<1>(x);
        default:
            return curve_at<2>(x);
    }
}

#if defined(__SSE2__)
// curve_at on four lanes, with the scalar curve's operations in its order
// (the clamp as max then min keeps a NaN, as std::clamp does).
template <std::size_t kCurve>
__m128 curve_lanes(__m128 x) noexcept {
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (kCurve == 0) {
        return _mm_div_ps(x, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), one)));
    } else if constexpr (kCurve == 1) {
        const __m128 s = _mm_add_ps(x, _mm_set1_ps(0.42f));
        const __m128 shaped = _mm_div_ps(s, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(s, s), one)));
        return _mm_mul_ps(_mm_sub_ps(shaped, _mm_set1_ps(0.38723248f)), _mm_set1_ps(1.2759466f));
    } else {
        // x has to be the second operand: the SSE min and max return their second operand when
        // either is NaN. Swapped, a NaN sample would come out as a limit value and differ from the
        // scalar curve.
        const __m128 f = _mm_min_ps(one, _mm_max_ps(_mm_set1_ps(-1.0f), x));
        return _mm_mul_ps(f, _mm_sub_ps(one, _mm_div_ps(_mm_mul_ps(f, f), _mm_set1_ps(3.0f))));
    }
}
#endif

// curve_value of one curve over the samples, each times the drive gain.
template <std::size_t kCurve>
void shape_with(float drive_gain, std::span<float> samples) noexcept {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(drive_gain);
    for (; k + 4 <= samples.size(); k += 4) {
        float* at = samples.data() + k;
        // Unaligned load and store, since the span may start at any float.
        _mm_storeu_ps(at, curve_lanes<kCurve>(_mm_mul_ps(_mm_loadu_ps(at), gain)));
    }
#endif
    // Finishes the samples left after the groups of four, or does the whole span where SSE2 is not
    // available.
    for (; k < samples.size(); ++k) samples[k] = curve_at<kCurve>(samples[k] * drive_gain);
}

// Converts the band's decibel settings to linear gains once, so the audio path has no pow calls.
// The compensation undoes a share of the drive: 12 dB with compensation 0.5 gives a drive gain of
// 3.98 and a compensation gain of 10^(-6/20) = 0.50.
void set_band(DriveBand& b, double drive_db, double mix, double level_db, double protection,
              double compensation) noexcept {
    b.drive_db = static_cast<float>(drive_db);
    b.drive_gain = static_cast<float>(std::pow(10.0, drive_db / 20.0));
    b.compensation_gain = static_cast<float>(std::pow(10.0, -drive_db * compensation / 20.0));
    b.mix = static_cast<float>(mix);
    b.level_gain = static_cast<float>(std::pow(10.0, level_db / 20.0));
    b.protection = static_cast<float>(protection);
}

// The curve weights as the shaping takes them: in f32, and the one curve
// alone when a single weight is 1 and the others 0 (else -1).
struct CurveMix {
    std::array<float, 3> w{};
    int single = -1;
};

CurveMix curve_mix(const std::array<OnePoleSmoother, 3>& weights) noexcept {
    CurveMix mix;
    for (std::size_t i = 0; i < 3; ++i) {
        mix.w[i] = static_cast<float>(weights[i].current);
        if (mix.w[i] == 1.0f) mix.single = static_cast<int>(i);
    }
    // A weight of 1 is not enough on its own, because another may still be fading out. Any other
    // nonzero weight puts single back to -1 and selects the weighted sum.
    if (mix.single >= 0) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (static_cast<int>(i) != mix.single && mix.w[i] != 0.0f) mix.single = -1;
        }
    }
    return mix;
}

float shape(const CurveMix& mix, float u, float drive_gain) noexcept {
    const float x = u * drive_gain;
    if (mix.single >= 0) return curve_value(static_cast<std::size_t>(mix.single), x);
    return mix.w[0] * curve_value(0, x) + mix.w[1] * curve_value(1, x) + mix.w[2] * curve_value(2, x);
}

}  // namespace

// Shapes one band sample of one channel. The weights are read once and held for the oversampled
// samples of this frame, so they must already have been stepped by begin_band_frame.
float shape_drive_band_sample(Oversampler& o, float sample, float drive_gain,
                              const std::array<OnePoleSmoother, 3>& weights) noexcept {
    const CurveMix mix = curve_mix(weights);
    return oversample_four_times(o, sample, [&](float u) { return shape(mix, u, drive_gain); });
}

DriveBand new_drive_band(float rate, double drive_db, double curve, double mix, double level_db, double protection,
                         double compensation) noexcept {
    DriveBand b;
    b.oversamplers = {new_oversampler(), new_oversampler()};
    const double coefficient = smoothing_coefficient(0.004, std::max(static_cast<double>(rate), 1.0));
    for (OnePoleSmoother& w : b.curve_weights) w.coefficient = coefficient;
    b.curve = choice(curve, 2);
    set_one_hot(b.curve_weights, b.curve, true);
    set_band(b, drive_db, mix, level_db, protection, compensation);
    // The follower time constants are 0.6 ms and 24 ms. At 48000 Hz the coefficients are about
    // 0.0341 and 0.00087, so the fast follower jumps on an attack while the slow one lags behind.
    b.fast_coefficient = static_cast<float>(1.0 - std::exp(-1000.0 / (0.6 * rate)));
    b.slow_coefficient = static_cast<float>(1.0 - std::exp(-1000.0 / (24.0 * rate)));
    // One-pole coefficient for a 5 Hz corner, about 0.00065 at 48000 Hz, low enough to remove the
    // offset of the curve and leave the audible range nearly untouched.
    b.dc_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 5.0 / rate));
    return b;
}

HarmonicDrive new_harmonic_drive(float rate, const HarmonicDriveValues& v) noexcept {
    HarmonicDrive d;
    d.sample_rate = rate;
    d.edges = clamp_drive_band_edges(rate, v[kLowCrossover], v[kHighCrossover]);
    d.crossovers = {design_crossover_set(rate, d.edges), design_crossover_set(rate, d.edges)};
    for (std::size_t b = 0; b < 3; ++b) {
        const std::size_t at = kFirstBand + 5 * b;
        d.bands[b] = new_drive_band(rate, v[at + kDrive], v[at + kCurve], v[at + kMix], v[at + kLevel],
                                    v[at + kProtection], v[kCompensation]);
    }
    const double coefficient = smoothing_coefficient(0.004, std::max(static_cast<double>(rate), 1.0));
    for (OnePoleSmoother& w : d.monitor_weights) w.coefficient = coefficient;
    set_one_hot(d.monitor_weights, choice(v[kMonitor], 4), true);
    d.output_gain = static_cast<float>(std::pow(10.0, v[kOutputGain] / 20.0));
    d.parallel_mix = static_cast<float>(v[kParallelMix]);
    // Kept as the reference that configure_harmonic_drive compares new settings against.
    d.values = v;
    return d;
}

// Applies new settings while audio is running. Followers, delays and oversamplers are left alone,
// and curve and monitor changes are faded through their weights.
void configure_harmonic_drive(HarmonicDrive& d, std::span<const double, kHarmonicDriveValues> v) noexcept {
    if (std::equal(v.begin(), v.end(), d.values.begin())) return;
    // Written as a negated equality so that NaN counts as changed.
    const auto changed = [&](std::size_t i) { return !(v[i] == d.values[i]); };
    if (changed(kLowCrossover) || changed(kHighCrossover)) {
        const auto edges = clamp_drive_band_edges(d.sample_rate, v[kLowCrossover], v[kHighCrossover]);
        // Compares the clamped edges, not the raw settings, so moving a crossover further beyond
        // its limit does not retune the filters.
        if (edges != d.edges) {
            for (CrossoverSet& set : d.crossovers) {
                for (std::size_t i = 0; i < 5; ++i) {
                    // The first two filters of a set sit at the lower edge and the other three at
                    // the upper one.
                    state_filter_set(set.filters[i], i < 2 ? edges.first : edges.second, kCrossoverQ);
                }
            }
            d.edges = edges;
        }
    }
    d.parallel_mix = static_cast<float>(v[kParallelMix]);
    if (changed(kOutputGain)) d.output_gain = static_cast<float>(std::pow(10.0, v[kOutputGain] / 20.0));
    if (changed(kMonitor)) set_one_hot(d.monitor_weights, choice(v[kMonitor], 4), false);
    for (std::size_t b = 0; b < 3; ++b) {
        const std::size_t at = kFirstBand + 5 * b;
        // Compensation is one shared setting but is folded into each band's gain, so changing it
        // refreshes all three bands.
        bool any = changed(kCompensation);
        for (std::size_t k = 0; k < 5; ++k) any = any || changed(at + k);
        if (!any) continue;
        DriveBand& band = d.bands[b];
        if (changed(at + kCurve)) {
            band.curve = choice(v[at + kCurve], 2);
            set_one_hot(band.curve_weights, band.curve, false);
        }
        set_band(band, v[at + kDrive], v[at + kMix], v[at + kLevel], v[at + kProtection], v[kCompensation]);
    }
    // Has to come last, because changed() reads the old values until here.
    std::copy(v.begin(), v.end(), d.values.begin());
}

namespace {

// Band b's sample of a split.
float band_sample(const ThreeBands& split, std::size_t b) noexcept {
    return static_cast<float>(b == 0 ? split.low : b == 1 ? split.mid : split.high);
}

// The monitor weights stepped for a frame.
std::array<double, 5> step_monitor(HarmonicDrive& d) noexcept {
    std::array<double, 5> m{};
    for (std::size_t i = 0; i < 5; ++i) {
        step_weight(d.monitor_weights[i]);
        m[i] = d.monitor_weights[i].current;
    }
    return m;
}

// A band's frame before its shaping: the transient follower, the amount of
// drive it leaves, the dry pair of 42 frames ago (the delay slot at `index`
// rewritten with x) and the curve weights stepped.
struct BandFrame {
    float amount;
    std::array<float, 2> dry;
};

// Runs once per band and frame, ahead of the shaping, for both channels together. One follower
// serves the pair, so a transient on one side reduces the drive equally on both and the stereo
// image holds.
BandFrame begin_band_frame(DriveBand& band, const std::array<float, 2>& x, std::size_t index) noexcept {
    const float al = std::fabs(x[0]), ar = std::fabs(x[1]);
    // If one channel is NaN, the level comes from the other.
    const float e = std::isnan(al) ? ar : std::isnan(ar) ? al : std::max(al, ar);
    band.fast = flush_subnormal(band.fast + (e - band.fast) * band.fast_coefficient);
    band.slow = flush_subnormal(band.slow + (e - band.slow) * band.slow_coefficient);
    // Share of the fast level that the slow one has not caught up with, from 0 to below 1. With
    // fast 0.5 and slow 0.1 it is 0.4 / 0.51 = 0.78. The 0.01 prevents 0 / 0 in silence and keeps
    // very quiet signals from counting as full transients.
    const float tau = std::max(band.fast - band.slow, 0.0f) / (band.fast + 0.01f);
    const float delayed_tau = band.transients[index];
    band.transients[index] = tau;
    // Reads the dry slot before the next line overwrites it. The transient value is delayed
    // equally, so protection acts on the sample that caused it. A value of 0.78 with protection
    // 0.5 and mix 1 leaves an amount of 0.61.
    const BandFrame frame{(1.0f - delayed_tau * band.protection) * band.mix, band.dry[index]};
    band.dry[index] = x;
    for (OnePoleSmoother& w : band.curve_weights) step_weight(w);
    return frame;
}

// A shaped band sample of channel c through the DC blocker, compensation,
// amount and level, added to the channel's sum with the monitor weights.
void add_band_output(HarmonicDrive& d, DriveBand& band, std::size_t c, float y, const BandFrame& frame,
                     const std::array<double, 5>& m, double mb, double& sum) noexcept {
    // A coefficient of 0 switches the DC blocker off. Otherwise the state follows the slow average
    // of y, which is then subtracted.
    if (band.dc_coefficient != 0.0f) {
        band.dc_states[c] = flush_subnormal(band.dc_states[c] + (y - band.dc_states[c]) * band.dc_coefficient);
        y -= band.dc_states[c];
    }
    const float dry = frame.dry[c];
    // An amount of 0 leaves the dry sample and 1 the compensated wet one; the level gain applies
    // to the blend of both.
    const float out = ((y * band.compensation_gain - dry) * frame.amount + dry) * band.level_gain;
    const double difference = out - dry;
    // Monitor weight 0 passes the full mix, 1 the change made by the drive alone, and 2 to 4 solo
    // one band through mb. With dry 0.2, out 0.5 and parallel mix 0.5, the full mix gets 0.35 and
    // the change alone 0.15.
    sum += (m[0] + mb) * (dry + d.parallel_mix * difference) + m[1] * d.parallel_mix * difference;
}

std::array<float, 2> output_frame(const HarmonicDrive& d, const std::array<double, 2>& sum) noexcept {
    return {flush_subnormal(static_cast<float>(sum[0] * d.output_gain)),
            flush_subnormal(static_cast<float>(sum[1] * d.output_gain))};
}

// The four samples of each frame i shaped with mixes[i]; a block with one
// curve throughout runs that curve alone.
void shape_block(std::span<const CurveMix> mixes, float drive_gain, std::span<float> four) noexcept {
    const int single = mixes.front().single;
    const bool one_curve =
        single >= 0 && std::ranges::all_of(mixes, [&](const CurveMix& m) { return m.single == single; });
    const std::size_t count = 4 * mixes.size();
    if (one_curve) {
        const std::span<float> samples = four.first(count);
        switch (single) {
            case 0:
                return shape_with<0>(drive_gain, samples);
            case 1:
                return shape_with<1>(drive_gain, samples);
            default:
                return shape_with<2>(drive_gain, samples);
        }
    }
    // While weights fade, each frame keeps its own mix: samples 0 to 3 use mixes[0], 4 to 7 use
    // mixes[1].
    for (std::size_t k = 0; k < count; ++k) four[k] = shape(mixes[k / 4], four[k], drive_gain);
}

}  // namespace

std::array<float, 2> process_harmonic_drive_frame(HarmonicDrive& d, float left, float right) noexcept {
    const ThreeBands split[2] = {split_three_bands(d.crossovers[0], left), split_three_bands(d.crossovers[1], right)};
    const std::array<double, 5> m = step_monitor(d);
    const std::size_t index = d.delay_index;
    std::array<double, 2> sum{};
    for (std::size_t b = 0; b < 3; ++b) {
        DriveBand& band = d.bands[b];
        const std::array<float, 2> x = {band_sample(split[0], b), band_sample(split[1], b)};
        const BandFrame frame = begin_band_frame(band, x, index);
        for (std::size_t c = 0; c < 2; ++c) {
            const float y = shape_drive_band_sample(band.oversamplers[c], x[c], band.drive_gain, band.curve_weights);
            add_band_output(d, band, c, y, frame, m, m[2 + b], sum[c]);
        }
    }
    // Advances after the last band because all three bands use the same slot in this frame.
    d.delay_index = (d.delay_index + 1) % kOversamplerDelayFrames;
    return output_frame(d, sum);
}

// Processes as many frames as the shorter span holds. A block's input is read in full before its
// output is written, so both spans may be the same buffer.
void process_harmonic_drive_frames(HarmonicDrive& d, std::span<const std::array<float, 2>> in,
                                   std::span<std::array<float, 2>> out) noexcept {
    constexpr std::size_t kBlock = kOversamplerBlockFrames;
    const std::size_t frames = std::min(in.size(), out.size());
    std::array<std::array<std::array<float, 2>, kBlock>, 3> x;  // band, frame, channel
    std::array<std::array<double, 5>, kBlock> m;
    std::array<BandFrame, kBlock> band_frames;
    std::array<CurveMix, kBlock> mixes;
    std::array<std::array<double, 2>, kBlock> sums;
    std::array<float, kBlock> samples, shaped_out;
    std::array<float, 4 * kBlock> four;
    for (std::size_t at = 0; at < frames; at += kBlock) {
        const std::size_t n = std::min(kBlock, frames - at);
        for (std::size_t i = 0; i < n; ++i) {
            const ThreeBands split[2] = {split_three_bands(d.crossovers[0], in[at + i][0]),
                                         split_three_bands(d.crossovers[1], in[at + i][1])};
            for (std::size_t b = 0; b < 3; ++b) x[b][i] = {band_sample(split[0], b), band_sample(split[1], b)};
            // Stepped once per frame and stored, because the bands below each run over the whole
            // block and must see the same monitor weights.
            m[i] = step_monitor(d);
            sums[i] = {};
        }
        for (std::size_t b = 0; b < 3; ++b) {
            DriveBand& band = d.bands[b];
            for (std::size_t i = 0; i < n; ++i) {
                // The shared index stays put during the block, so the slot is worked out per
                // frame: with a delay of 42, index 40 and i = 3 give slot 1.
                band_frames[i] = begin_band_frame(band, x[b][i], (d.delay_index + i) % kOversamplerDelayFrames);
                mixes[i] = curve_mix(band.curve_weights);
            }
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t i = 0; i < n; ++i) samples[i] = x[b][i][c];
                oversample_up_block(band.oversamplers[c], std::span(samples).first(n), four);
                shape_block(std::span(mixes).first(n), band.drive_gain, four);
                oversample_down_block(band.oversamplers[c], std::span(four).first(4 * n), shaped_out);
                for (std::size_t i = 0; i < n; ++i) {
                    add_band_output(d, band, c, shaped_out[i], band_frames[i], m[i], m[i][2 + b], sums[i][c]);
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) out[at + i] = output_frame(d, sums[i]);
        d.delay_index = (d.delay_index + n) % kOversamplerDelayFrames;
    }
}

// Clears the audio memory and finishes running fades, while gains, coefficients and settings stay
// as configured.
void reset_harmonic_drive(HarmonicDrive& d) noexcept {
    clear_filter_states({d.crossovers[0].filters, d.crossovers[1].filters});
    for (DriveBand& band : d.bands) {
        for (Oversampler& o : band.oversamplers) clear_oversampler(o);
        band.dry = {};
        band.transients = {};
        band.fast = band.slow = 0.0f;
        band.dc_states = {};
        for (OnePoleSmoother& w : band.curve_weights) {
            if (std::isfinite(w.target)) w.current = w.target;
        }
    }
    for (OnePoleSmoother& w : d.monitor_weights) {
        if (std::isfinite(w.target)) w.current = w.target;
    }
    d.delay_index = 0;
}

}  // namespace fx
