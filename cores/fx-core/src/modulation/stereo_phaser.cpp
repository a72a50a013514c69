/*
 * Runs a twelve-stage all-pass phaser on two channels whose sweeps share one oscillator and one
 * input envelope. Parameter changes go through derive, which caches coefficients and the chosen
 * tap. At control intervals, update_coefficients sets a ramp for the stages, and
 * phaser_channel_process follows it sample by sample. When the stage selection changes, the frame
 * function crossfades the tap weights.
 */
#include "fx/modulation/stereo_phaser.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dynamics/ms_coefficient.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kRate,
    kDepth,
    kRegeneration,
    kDryWet,
    kStages,
    kCenter,
    kShape,
    kCycleBeats,
    kSpread,
    kStereoPhase,
    kStereoOffset,
    kDamping,
    kBassProtection,
    kWetTrim,
    kEnvelopeBlend,
    kEnvelopeRelease,
};

// Offsets come in plus and minus pairs, so the stages up to a tap average to zero and the centre
// frequency holds whichever tap is chosen, short of the frequency clamp. The spread scales them in
// octaves.
constexpr std::array<double, 12> kSpreadOffsets = {-1.0 / 2,  1.0 / 2,  -1.0 / 6,  1.0 / 6,  -1.0 / 3, 1.0 / 3,
                                                   -1.0 / 12, 1.0 / 12, -5.0 / 12, 5.0 / 12, -1.0 / 4, 1.0 / 4};
constexpr std::array<std::size_t, 4> kTaps = {3, 5, 7, 11};

// The stage selection, kept within the four taps whatever value arrives.
std::uint64_t selection_of(double value) noexcept {
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::min(value, 3.0));
}

// NaN and negative values become 0 and huge ones saturate, since casting them directly would be
// undefined.
std::uint64_t saturating_round(double value) noexcept {
    const double r = std::round(value);
    if (!(r > 0.0)) return 0;
    if (r >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

void one_hot(StereoPhaser& p) noexcept {
    p.weights = {};
    p.weights[p.selection] = 1.0;
}

// The everything flag forces the coefficients to be computed at construction, whatever the stored
// values hold.
void derive(StereoPhaser& p, std::span<const double, kStereoPhaserValues> v, bool everything) noexcept {
    const auto changed = [&](Value i) { return everything || !(v[i] == p.values[i]); };
    const double rate = p.sample_rate;
    p.selection = selection_of(v[kStages]);
    p.settings.regeneration = v[kRegeneration];
    p.settings.mix = static_cast<float>(v[kDryWet]);
    if (changed(kDamping)) {
        const double s = std::sin(std::numbers::pi * v[kDamping] / rate);
        const double y = 2.0 * s * s;
        p.settings.damping = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
    }
    if (changed(kBassProtection)) {
        p.settings.bass_coefficient =
            static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[kBassProtection] / rate));
        // Zero switches the bass filters off, so their states are cleared to avoid resuming from
        // old audio later.
        if (v[kBassProtection] == 0.0) p.left.bass_states = p.right.bass_states = {};
    }
    if (changed(kWetTrim)) p.settings.wet_gain = std::pow(10.0, 0.05 * v[kWetTrim]);
    if (changed(kEnvelopeRelease)) {
        p.release = ms_coefficient(v[kEnvelopeRelease], rate);
    }
    std::copy(v.begin(), v.end(), p.values.begin());
}

double lfo(double psi, double shape) noexcept {
    const double sine = std::sin(2.0 * std::numbers::pi * psi);
    // The quarter-turn shift lines the triangle up with the sine: both are 0 at psi = 0 and 1 at
    // psi = 0.25.
    const double f = psi + 0.25 - std::floor(psi + 0.25);
    const double triangle = 1.0 - 4.0 * std::fabs(f - 0.5);
    return sine + (triangle - sine) * shape;
}

void update_coefficients(StereoPhaser& p, double phase) noexcept {
    const StereoPhaserValues& v = p.values;
    if (!(v[kSpread] == p.spread_cache)) {
        for (std::size_t k = 0; k < 12; ++k) p.spread_multipliers[k] = std::exp2(v[kSpread] * kSpreadOffsets[k]);
        p.spread_cache = v[kSpread];
    }
    // Half of each stereo setting goes to either side: 180 degrees puts the sides at -0.25 and
    // +0.25 turns, and an offset of 12 puts them half an octave below and above.
    const double delta = v[kStereoPhase] / 720.0;
    const double h = v[kStereoOffset] / 24.0;
    const double depth = 2.5 * v[kDepth];
    const double blend = v[kEnvelopeBlend];
    const double rate = p.sample_rate;
    const double interval = static_cast<double>(std::max<std::uint64_t>(p.control_interval, 1));
    for (int side = 0; side < 2; ++side) {
        PhaserChannel& ch = side == 0 ? p.left : p.right;
        const double sign = side == 0 ? -1.0 : 1.0;
        // A negative blend inverts the envelope's pull, while the oscillator loses weight with the
        // size of the blend in either direction.
        const double m =
            blend * (2.0 * p.envelope - 1.0) + (1.0 - std::fabs(blend)) * lfo(phase + sign * delta, v[kShape]);
        ch.centre_hz = v[kCenter] * std::exp2(depth * m + sign * h);
        for (std::size_t k = 0; k < 12; ++k) {
            // The upper limit stays below half the rate, where the tangent blows up; at a quarter
            // of the rate t = 1 and the coefficient is 0.
            const double f = std::clamp(ch.centre_hz * p.spread_multipliers[k], 25.0, 0.45 * rate);
            const double t = std::tan(std::numbers::pi * f / rate);
            const double target = (t - 1.0) / (t + 1.0);
            PhaserStage& stage = ch.stages[k];
            // The first pass after a reset jumps to its targets; later ones ramp over a control
            // interval, which is 12 frames at 48 kHz.
            if (p.coefficients_initialised == 0) {
                stage.coefficient = target;
                stage.step = 0.0;
            } else {
                stage.step = (target - stage.coefficient) / interval;
            }
        }
    }
    p.coefficients_initialised = 1;
}

}  // namespace

double phaser_sweep_rate_hz(double modulation_rate_hz, double cycle_beats, double tempo_bpm) noexcept {
    if (!(cycle_beats > 0.0)) return modulation_rate_hz;
    // Unusable tempos count as 120 BPM, at which a four-beat cycle runs at 0.5 Hz.
    const double tempo = std::isfinite(tempo_bpm) && tempo_bpm > 0.0 ? tempo_bpm : 120.0;
    return std::min(tempo / (std::max(cycle_beats, 0.125) * 60.0), 40.0);
}

StereoPhaser stereo_phaser_new(float rate, const StereoPhaserValues& values) {
    StereoPhaser p;
    p.sample_rate = rate;
    const double r = rate;
    p.spread_multipliers.fill(1.0);
    p.attack = 1.0 - std::exp(-1.0 / (0.004 * r));
    p.weight_coefficient = 1.0 - std::exp(-1.0 / (0.0035 * r));
    p.control_interval = saturating_round(r / 4000.0);
    derive(p, values, true);
    one_hot(p);
    return p;
}

void stereo_phaser_apply_params(StereoPhaser& phaser, std::span<const double, kStereoPhaserValues> values) noexcept {
    derive(phaser, values, false);
}

float phaser_channel_process(PhaserChannel& ch, float input, const PhaserChannelSettings& s,
                             const std::array<double, 4>& weights) noexcept {
    const double x = input;
    double u = x + s.regeneration * ch.regeneration_state;
    std::array<double, 12> outputs{};
    for (std::size_t k = 0; k < 12; ++k) {
        PhaserStage& stage = ch.stages[k];
        stage.coefficient += stage.step;
        const double c = stage.coefficient;
        // The stage is a rotation: out and the new state carry the same energy as u and the old
        // state, because c squared plus r squared is 1. Moving the coefficient therefore adds no
        // energy of its own.
        const double r = std::sqrt((1.0 + c) * (1.0 - c));
        const double out = u * c + stage.state * r;
        stage.state = flush_subnormal(u * r - c * stage.state);
        outputs[k] = out;
        u = out;
    }
    double m = 0.0;
    // All twelve stages run whichever tap is selected, so a newly chosen tap already carries live
    // signal.
    for (std::size_t t = 0; t < 4; ++t) m += weights[t] * outputs[kTaps[t]];
    ch.regeneration_state = flush_subnormal(ch.regeneration_state + (m - ch.regeneration_state) * s.damping);
    const auto wet = static_cast<float>(m * s.wet_gain);
    if (s.bass_coefficient == 0.0f) {
        if (s.mix == 0.0f) return input;
        return flush_subnormal(input * (1.0f - s.mix) + wet * s.mix);
    }
    // Two one-pole high-passes act on the difference between wet and input, so the lows stay dry.
    // Their states are updated even at zero mix, ready for the mix to rise.
    const float d = wet - input;
    float& first = ch.bass_states[0];
    float& second = ch.bass_states[1];
    first = flush_subnormal(first + (d - first) * s.bass_coefficient);
    const float d2 = d - first;
    second = flush_subnormal(second + (d2 - second) * s.bass_coefficient);
    if (s.mix == 0.0f) return input;
    return flush_subnormal(input + s.mix * (d2 - second));
}

std::array<float, 2> stereo_phaser_process(StereoPhaser& p, float left, float right, double tempo_bpm) noexcept {
    const StereoPhaserValues& v = p.values;
    const double phase = p.lfo_phase;
    p.lfo_phase = phase + phaser_sweep_rate_hz(v[kRate], v[kCycleBeats], tempo_bpm) / p.sample_rate;
    if (p.lfo_phase >= 1.0) p.lfo_phase -= 1.0;

    const float al = std::fabs(left), ar = std::fabs(right);
    const double peak = std::isnan(al) ? ar : std::isnan(ar) ? al : std::max(al, ar);
    const double t = peak / (peak + 0.125);
    p.envelope += (t - p.envelope) * (t > p.envelope ? p.attack : p.release);
    p.envelope = flush_subnormal(p.envelope);

    if (p.countdown == 0) {
        update_coefficients(p, phase);
        p.countdown = p.control_interval > 0 ? p.control_interval - 1 : 0;
    } else {
        --p.countdown;
    }

    const std::uint64_t s = std::min<std::uint64_t>(p.selection, 3);
    // Weights glide and then snap to exactly one-hot, which lets this test skip the work until the
    // selection changes.
    if (p.weights[s] != 1.0) {
        for (std::size_t i = 0; i < 4; ++i) {
            const double target = i == s ? 1.0 : 0.0;
            p.weights[i] = flush_subnormal(p.weights[i] + (target - p.weights[i]) * p.weight_coefficient);
        }
        if (p.weights[s] > 0.99999) {
            p.weights = {};
            p.weights[s] = 1.0;
        }
    }
    return {phaser_channel_process(p.left, left, p.settings, p.weights),
            phaser_channel_process(p.right, right, p.settings, p.weights)};
}

void stereo_phaser_reset(StereoPhaser& p) noexcept {
    p.left = {};
    p.right = {};
    p.lfo_phase = 0.0;
    p.envelope = 0.0;
    p.selection = std::min<std::uint64_t>(p.selection, 3);
    one_hot(p);
    // Zeroing both makes the next frame compute coefficients at once and jump to them instead of
    // ramping up from the cleared stages.
    p.countdown = 0;
    p.coefficients_initialised = 0;
}

}  // namespace fx
