/*
 * Splits each channel into a low and a high band and scales each by its own LFO value, easing the
 * depth when the input jumps in level. Derived gains and coefficients are recomputed only when the
 * parameters behind them change. The constructor takes the division as a table index, but the
 * apply function expects it already converted to beats.
 */
#include "fx/modulation/harmonic_tremolo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/ms_coefficient.hpp"
#include "fx/contract_failure.hpp"
#include "fx/graph/timing_division.hpp"
#include "fx/modulation/quad_lfo.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kRate,
    kLowDepth,
    kHighDepth,
    kMix,
    kDivision,
    kShape,
    kSymmetry,
    kOptical,
    kBandPhase,
    kStereoPhase,
    kCrossover,
    kLowTrim,
    kHighTrim,
    kWetTrim,
    kProtection,
    kFloor,
    kRecovery,
};

double tiny_as_zero(double x) noexcept { return std::fabs(x) < 1e-25 ? 0.0 : x; }

void set_pick_coefficients(HarmonicTremolo& t) noexcept {
    const float rate = t.sample_rate;
    // The peak falls to 1/e in 7 ms, while the slow follower closes the same share of its gap in
    // 29 ms.
    t.peak_decay = std::exp(-1000.0f / (7.0f * rate));
    t.slow_coefficient = 1.0f - std::exp(-1000.0f / (29.0f * rate));
    t.window = static_cast<std::uint64_t>(std::llround(8.0 * rate / 1000.0));
    t.frame_counter = t.window;
}

}  // namespace

double timing_division_beats(double index) {
    // Written as a negated range test so that NaN is refused too, before the value is cast to an
    // index.
    if (!(index >= 0.0 && index <= 7.0) || index != std::floor(index)) {
        throw ContractFailure("timing division index");
    }
    return kTimingDivisions[static_cast<std::size_t>(index)].beats;
}

HarmonicTremolo new_harmonic_tremolo(float rate, const HarmonicTremoloValues& values) {
    HarmonicTremolo t;
    t.sample_rate = rate;
    set_pick_coefficients(t);
    t.smoothed.fill(1.0);
    t.applied.fill(std::numeric_limits<double>::quiet_NaN());
    HarmonicTremoloValues converted = values;
    converted[kDivision] = timing_division_beats(values[kDivision]);
    apply_harmonic_tremolo_parameters(t, converted);
    return t;
}

void apply_harmonic_tremolo_parameters(HarmonicTremolo& t, std::span<const double, kHarmonicTremoloValues> v) noexcept {
    // NaN never compares equal, so the NaN fill from the constructor gets past this and marks
    // every value as changed.
    if (std::equal(v.begin(), v.end(), t.applied.begin())) return;
    const auto changed = [&](Value i) { return !(v[i] == t.applied[i]); };
    const double rate = t.sample_rate;
    if (changed(kOptical)) {
        const double ms = v[kOptical];
        // Coefficients of 1 jump straight to the LFO value, and the frame code takes a pair of
        // them as the sign to skip smoothing.
        if (ms == 0.0) {
            t.rise = t.fall = 1.0;
        } else {
            t.rise = ms_coefficient(ms, rate);
            t.fall = ms_coefficient(2.35 * ms, rate);
        }
    }
    if (changed(kCrossover)) {
        // The tangent grows without bound towards half the sample rate, so the crossover must stay
        // below that.
        const double tangent = std::tan(std::numbers::pi * v[kCrossover] / rate);
        t.crossover_coefficient = tangent / (1.0 + tangent);
    }
    // The wet trim is folded into both band gains, so a change to it must refresh both. A total of
    // -20 dB gives a gain of 0.1.
    if (changed(kLowTrim) || changed(kHighTrim) || changed(kWetTrim)) {
        t.low_gain = std::pow(10.0, (v[kLowTrim] + v[kWetTrim]) / 20.0);
        t.high_gain = std::pow(10.0, (v[kHighTrim] + v[kWetTrim]) / 20.0);
    }
    if (changed(kFloor)) t.floor = std::pow(10.0, v[kFloor] / 20.0);
    if (changed(kRecovery)) t.recovery = static_cast<float>(std::exp(-1000.0 / (v[kRecovery] * rate)));
    std::copy(v.begin(), v.end(), t.applied.begin());
}

std::array<float, 2> harmonic_tremolo_frame(HarmonicTremolo& t, float left, float right, double tempo_bpm) noexcept {
    const HarmonicTremoloValues& v = t.applied;
    const double division = v[kDivision];
    const double tempo = std::isnan(tempo_bpm) ? 120.0 : std::clamp(tempo_bpm, 20.0, 480.0);
    // A division above 0 overrides the free rate: half a beat at 120 bpm gives 4 Hz.
    const double hz = division > 0.0 ? tempo / (division * 60.0) : v[kRate];
    const double o1 = v[kBandPhase] / 360.0;
    const double o2 = v[kStereoPhase] / 360.0;
    // The order is left low, left high, right low, right high, which the channel loop relies on
    // when it indexes by 2 * ch.
    const std::array<double, 4> c = shape_quad_lfo({0.0, o1, o2, o1 + o2}, t.phase, v[kSymmetry], v[kShape]);
    const double advanced = t.phase + hz / t.sample_rate;
    t.phase = advanced - std::trunc(advanced);

    // The first frame after a start or reset takes the LFO values directly instead of gliding from
    // stale ones.
    const bool smooth = (t.rise != 1.0 || t.fall != 1.0) && t.started;
    for (std::size_t i = 0; i < 4; ++i) {
        double& s = t.smoothed[i];
        s = flush_subnormal(smooth ? s + (c[i] - s) * (c[i] < s ? t.fall : t.rise) : c[i]);
    }
    t.started = true;

    // The louder channel drives one follower, so both sides are eased alike and the stereo balance
    // holds.
    const double p = std::max(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right)));
    t.peak = tiny_as_zero(std::max(t.peak * t.peak_decay, p));
    t.slow = tiny_as_zero(t.slow + (t.peak - t.slow) * t.slow_coefficient);
    // Measures how far the peak stands above its slow average: peak 0.5, slow 0.3 and floor 0.01
    // give 0.212 / 0.51, about 0.42. On a steady tone the average catches up and this falls to 0.
    // The floor, a power of ten, keeps the divisor above 0 in silence.
    const double amount = std::min(2.0 * std::max(t.peak - 1.28 * t.slow - t.floor, 0.0) / (t.peak + t.floor), 1.0);
    t.held = tiny_as_zero(std::max(t.held * t.recovery, amount));
    const double r = 1.0 - v[kProtection] * t.held;

    const float input[2] = {left, right};
    std::array<float, 2> out{};
    const double mix = v[kMix];
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const double x = input[ch];
        double& s = t.crossover_states[ch];
        // Half of the state's move goes into the low output and the whole into the state, as in a
        // trapezoidal integrator.
        const double step = (x - s) * t.crossover_coefficient;
        const double low = s + step;
        s = tiny_as_zero(low + step);
        // Tested after the filter update, so the crossover state keeps following the input while
        // the mix is 0.
        if (mix == 0.0) {
            out[ch] = input[ch];
            continue;
        }
        const double c_lo = t.smoothed[2 * ch];
        const double c_hi = t.smoothed[2 * ch + 1];
        // An LFO value of 1 leaves the band at full gain; at -1, with depth and r both 1, it is
        // silenced. When r reaches 0 the LFO has no effect.
        const double gain_lo = 1.0 - 0.5 * r * v[kLowDepth] * (1.0 - c_lo);
        const double gain_hi = 1.0 - 0.5 * r * v[kHighDepth] * (1.0 - c_hi);
        const double wet = low * gain_lo * t.low_gain + (x - low) * gain_hi * t.high_gain;
        out[ch] = wet == x ? input[ch] : flush_subnormal(static_cast<float>(x + mix * (wet - x)));
    }
    return out;
}

// Clears the running state only; the applied parameters and the values derived from them stay.
void reset_harmonic_tremolo(HarmonicTremolo& t) noexcept {
    t.phase = 0.0;
    t.started = false;
    t.crossover_states = {};
    t.smoothed = {};
    t.peak = t.slow = t.held = 0.0;
    set_pick_coefficients(t);
}

}  // namespace fx
