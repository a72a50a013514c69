/*
 * Applies tremolo or panning to a stereo pair from a single running phase. A frame works out its
 * rate, advances the phase, shapes the phase from before the advance into two gains for the chosen
 * form, and mixes the result with the dry input.
 */
#include "fx/modulation/stereo_motion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum Value : std::size_t { kRate, kDepth, kShape, kSymmetry, kPhaseOrBalance, kDryWet, kCycleBeats };

}  // namespace

double stereo_motion_oscillator(double p, double s, double shape) noexcept {
    const double q = p < s ? 0.5 * p / s : 0.5 + 0.5 * (p - s) / (1.0 - s);
    const double c = std::cos(2.0 * std::numbers::pi * q);
    // The extra term flattens the peaks while keeping -1, 0 and 1 fixed: at full shape, c = 0.5
    // becomes 3.5 / 4 = 0.875.
    return c + shape * (7.0 * c / (1.0 + 6.0 * std::fabs(c)) - c);
}

double stereo_motion_rate_hz(double modulation_rate_hz, double cycle_beats, double tempo_bpm) noexcept {
    if (cycle_beats == 0.0) return modulation_rate_hz;
    // Four beats at 120 BPM give 0.5 Hz. The limits apply to synced rates; the free rate passes
    // through unclamped.
    const double hz = tempo_bpm / 60.0 / cycle_beats;
    return std::isnan(hz) ? modulation_rate_hz : std::clamp(hz, 0.02, 30.0);
}

StereoMotion new_stereo_motion(float rate, StereoMotionForm form, const StereoMotionValues& values) noexcept {
    StereoMotion m;
    m.sample_rate = rate;
    m.form = form;
    m.values = values;
    return m;
}

void apply_stereo_motion_parameters(StereoMotion& motion,
                                    std::span<const double, kStereoMotionValues> values) noexcept {
    std::copy(values.begin(), values.end(), motion.values.begin());
}

std::array<float, 2> process_stereo_motion_frame(StereoMotion& m, float left, float right, double tempo_bpm) noexcept {
    const StereoMotionValues& v = m.values;
    const double hz = stereo_motion_rate_hz(v[kRate], v[kCycleBeats], tempo_bpm);
    const double p = m.phase;
    m.phase = p + hz / m.sample_rate;
    if (m.phase >= 1.0) m.phase -= 1.0;

    float gain_left;
    float gain_right;
    if (m.form == StereoMotionForm::Tremolo) {
        const double shifted = p + v[kPhaseOrBalance] / 360.0;
        const double right_phase = shifted - std::trunc(shifted);
        const double vl = stereo_motion_oscillator(p, v[kSymmetry], v[kShape]);
        const double vr = stereo_motion_oscillator(right_phase, v[kSymmetry], v[kShape]);
        // Depth sets how far the gain dips below 1: a depth of 0.6 swings between 1 and 0.4.
        gain_left = static_cast<float>(1.0 + 0.5 * v[kDepth] * (vl - 1.0));
        gain_right = static_cast<float>(1.0 + 0.5 * v[kDepth] * (vr - 1.0));
    } else {
        const double osc = stereo_motion_oscillator(p, v[kSymmetry], v[kShape]);
        const double x = std::clamp(v[kPhaseOrBalance] + v[kDepth] * osc, -1.0, 1.0);
        // The squared gains add up to 2, so a centred position leaves both sides at unity; x = 0.5
        // gives 0.707 and 1.225.
        gain_left = static_cast<float>(std::sqrt(1.0 - x));
        gain_right = static_cast<float>(std::sqrt(1.0 + x));
    }
    const auto mix = static_cast<float>(v[kDryWet]);
    // Returns after the phase has advanced, so the motion keeps its place in time while fully dry.
    if (mix == 0.0f) return {left, right};
    return {flush_subnormal(mix * (gain_left * left) + (1.0f - mix) * left),
            flush_subnormal(mix * (gain_right * right) + (1.0f - mix) * right)};
}

void reset_stereo_motion(StereoMotion& motion) noexcept { motion.phase = 0.0; }

}  // namespace fx
