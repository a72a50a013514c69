/*
 * Last stage of level control: an optional compressor followed by a peak guard that holds samples
 * within the ceiling. process_output_dynamics applies one gain to both channels at each step, so
 * the stereo balance is kept. Configuring changes coefficients, while gain, hold and adaptive
 * state carry on from sample to sample until reset.
 */
#include "fx/output_dynamics.hpp"

#include <algorithm>
#include <cmath>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

// Infinities as well as NaN take the fallback; they are not clamped to a limit.
float clamped(float value, float fallback, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

// One-pole coefficient of a time constant in seconds.
float coefficient(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (std::max(seconds, 1e-6f) * rate)); }

CompressorSettings compressor_settings(const OutputDynamicsSettings& s) {
    return {s.threshold_db, s.ratio, s.attack_ms, s.release_ms, s.knee_db, s.makeup_db};
}

void tune_guard(PeakGuard& g, const OutputDynamicsSettings& s) {
    g.ceiling = clamped(s.ceiling, 0.95f, 0.01f, 1.0f);
    const float release_s = clamped(s.guard_release_ms, 60.0f, 1.0f, 5000.0f) / 1000.0f;
    g.release_coefficient = coefficient(release_s, g.sample_rate);
    // Six times the release time; the adaptive part of apply_peak_guard blends towards it.
    g.slow_release_coefficient = coefficient(6.0f * release_s, g.sample_rate);
}

}  // namespace

OutputDynamics new_output_dynamics(float sample_rate, const OutputDynamicsSettings& settings) noexcept {
    OutputDynamics stage;
    stage.sample_rate = std::isfinite(sample_rate) ? std::clamp(sample_rate, 1000.0f, 768000.0f) : 48000.0f;
    stage.guard.sample_rate = stage.sample_rate;
    stage.guard.adaptive_coefficient = coefficient(0.12f, stage.sample_rate);
    stage.compressor = compressor_coefficients(stage.sample_rate, compressor_settings(settings));
    // Just the lowest bit counts, so 2 means off.
    stage.compressor_on = (settings.compressor_enabled & 1u) != 0;
    tune_guard(stage.guard, settings);
    return stage;
}

void configure_output_dynamics(OutputDynamics& stage, const OutputDynamicsSettings& settings) noexcept {
    if ((settings.compressor_enabled & 1u) == 0) {
        stage.compressor_on = false;
    } else if (stage.compressor_on) {
        set_compressor_settings(stage.compressor, compressor_settings(settings));
    } else {
        // Switching on builds a new compressor, so the envelope left from before it was switched
        // off does not return.
        stage.compressor = compressor_coefficients(stage.sample_rate, compressor_settings(settings));
        stage.compressor_on = true;
    }
    tune_guard(stage.guard, settings);
}

OutputFrame apply_peak_guard(PeakGuard& g, float left, float right) noexcept {
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    const float peak = std::max(std::fabs(left), std::fabs(right));
    // Gain this sample needs: exactly 1 up to the ceiling, and 0.5 for a peak of 1.9 with ceiling
    // 0.95.
    const float needed = g.ceiling / std::max(g.ceiling, peak);
    if (g.adaptive_amount > 0.0f) {
        // Follows recent limiting, reaching full scale when the needed gain is 0.5 or less.
        g.adaptive_state = flush_subnormal(
            g.adaptive_state + (std::min(1.0f, 2.0f * (1.0f - needed)) - g.adaptive_state) * g.adaptive_coefficient);
    }
    // Attack is immediate, as there is no lookahead. The <= restarts the hold for a peak that
    // needs just the current gain.
    if (needed < 1.0f && needed <= g.gain) {
        g.gain = needed;
        g.hold_counter = g.hold_samples;
    } else if (g.hold_counter > 0) {
        --g.hold_counter;
    } else {
        const float step = g.release_coefficient +
                           (g.slow_release_coefficient - g.release_coefficient) * g.adaptive_amount * g.adaptive_state;
        // Release moves towards 1 but not past what this sample needs, so a moderate peak stays
        // under the ceiling.
        g.gain = std::min(needed, g.gain + (1.0f - g.gain) * step);
    }
    // The release approaches 1 without quite reaching it; this snap ends it and restores unity
    // gain.
    if (needed == 1.0f && g.gain > 0.999999f) g.gain = 1.0f;
    // Catches rounding that could put the product just above the ceiling.
    return {flush_subnormal(std::clamp(left * g.gain, -g.ceiling, g.ceiling)),
            flush_subnormal(std::clamp(right * g.gain, -g.ceiling, g.ceiling))};
}

OutputFrame process_output_dynamics(OutputDynamics& stage, float left, float right) noexcept {
    if (!stage.compressor_on) return apply_peak_guard(stage.guard, left, right);
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    const float gain = compressor_step(stage.compressor, left, right);
    stage.compressor.envelope_db = flush_subnormal(stage.compressor.envelope_db);
    stage.compressor.auto_release_level = flush_subnormal(stage.compressor.auto_release_level);
    return apply_peak_guard(stage.guard, left * gain, right * gain);
}

// Clears running state but not settings. Compressor state is skipped while off, since switching on
// replaces it.
void reset_output_dynamics(OutputDynamics& stage) noexcept {
    stage.guard.gain = 1.0f;
    stage.guard.adaptive_state = 0.0f;
    stage.guard.hold_counter = 0;
    if (stage.compressor_on) {
        stage.compressor.envelope_db = 0.0f;
        stage.compressor.auto_release_level = 0.0f;
        stage.compressor.hold_counter = 0;
    }
}

}  // namespace fx
