#include "fx/output_dynamics.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

float clamped(float value, float fallback, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

// One-pole coefficient of a time constant in seconds.
float coefficient(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (std::max(seconds, 1e-6f) * rate)); }

// Clamps the six values and derives the coefficients at the stored rate.
void tune_compressor(OutputCompressor& c, const OutputDynamicsSettings& s) {
    c.threshold_db = clamped(s.threshold_db, -20.0f, -120.0f, 0.0f);
    c.ratio = clamped(s.ratio, 4.0f, 1.0f, 100.0f);
    c.attack_ms = clamped(s.attack_ms, 10.0f, 0.01f, 1000.0f);
    c.release_ms = clamped(s.release_ms, 120.0f, 1.0f, 5000.0f);
    c.knee_db = clamped(s.knee_db, 6.0f, 0.0f, 48.0f);
    c.makeup_db = clamped(s.makeup_db, 0.0f, -24.0f, 48.0f);
    const float release_s = c.release_ms / 1000.0f;
    c.attack_coefficient = coefficient(c.attack_ms / 1000.0f, c.sample_rate);
    c.release_coefficient = coefficient(release_s, c.sample_rate);
    c.slow_release_coefficient = coefficient(4.0f * release_s, c.sample_rate);
    c.adaptive_coefficient = coefficient(0.12f, c.sample_rate);
    c.makeup_gain = std::pow(10.0f, c.makeup_db / 20.0f);
}

OutputCompressor fresh_compressor(float rate, const OutputDynamicsSettings& s) {
    OutputCompressor c;
    c.sample_rate = std::isnan(rate) ? 1000.0f : std::max(rate, 1000.0f);
    tune_compressor(c, s);
    return c;
}

void tune_guard(PeakGuard& g, const OutputDynamicsSettings& s) {
    g.ceiling = clamped(s.ceiling, 0.95f, 0.01f, 1.0f);
    const float release_s = clamped(s.guard_release_ms, 60.0f, 1.0f, 5000.0f) / 1000.0f;
    g.release_coefficient = coefficient(release_s, g.sample_rate);
    g.slow_release_coefficient = coefficient(6.0f * release_s, g.sample_rate);
}

// Gain change in dB (not positive) that the static curve asks for at `level_db`.
float compressor_target(const OutputCompressor& c, float level_db) {
    const float over = level_db - c.threshold_db;
    const float slope = 1.0f / c.ratio - 1.0f;
    float target = 0.0f;
    if (c.knee_db > 0.0f && std::fabs(over) < c.knee_db / 2.0f) {
        const float into = over + c.knee_db / 2.0f;
        target = slope * into * into / (2.0f * c.knee_db);
    } else if (over > 0.0f) {
        target = slope * over;
    }
    if (c.max_reduction_db > 0.0f) target = std::max(-c.max_reduction_db, target);
    return target;
}

// Advances the gain change by one frame; returns the linear gain with makeup.
float compressor_gain(OutputCompressor& c, float left, float right) {
    const float peak = std::max(std::max(std::fabs(left), std::fabs(right)), 1e-6f);
    const float target = compressor_target(c, 20.0f * std::log10(peak));
    if (c.adaptive_amount > 0.0f) {
        c.adaptive_state += (std::clamp(target / -12.0f, 0.0f, 1.0f) - c.adaptive_state) * c.adaptive_coefficient;
    } else {
        c.adaptive_state = 0.0f;
    }
    float step;
    if (target < 0.0f && c.gain_db >= target) {
        step = c.attack_coefficient;
        c.hold_counter = c.hold_samples;
    } else if (c.hold_counter > 0) {
        --c.hold_counter;
        step = 0.0f;
    } else {
        step = c.release_coefficient +
               c.adaptive_state * c.adaptive_amount * (c.slow_release_coefficient - c.release_coefficient);
    }
    c.gain_db += (target - c.gain_db) * step;
    return std::pow(10.0f, c.gain_db / 20.0f) * c.makeup_gain;
}

}  // namespace

OutputDynamics new_output_dynamics(float sample_rate, const OutputDynamicsSettings& settings) noexcept {
    OutputDynamics stage;
    stage.sample_rate = std::isnan(sample_rate) ? 48000.0f : std::clamp(sample_rate, 1000.0f, 768000.0f);
    stage.guard.sample_rate = stage.sample_rate;
    stage.guard.adaptive_coefficient = coefficient(0.12f, stage.sample_rate);
    stage.compressor = fresh_compressor(stage.sample_rate, settings);
    stage.compressor_on = (settings.compressor_enabled & 1u) != 0;
    tune_guard(stage.guard, settings);
    return stage;
}

void configure_output_dynamics(OutputDynamics& stage, const OutputDynamicsSettings& settings) noexcept {
    if ((settings.compressor_enabled & 1u) == 0) {
        stage.compressor_on = false;
    } else if (stage.compressor_on) {
        tune_compressor(stage.compressor, settings);
    } else {
        stage.compressor = fresh_compressor(stage.sample_rate, settings);
        stage.compressor_on = true;
    }
    tune_guard(stage.guard, settings);
}

OutputFrame apply_peak_guard(PeakGuard& g, float left, float right) noexcept {
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    const float peak = std::max(std::fabs(left), std::fabs(right));
    const float needed = g.ceiling / std::max(g.ceiling, peak);
    if (g.adaptive_amount > 0.0f) {
        g.adaptive_state += (std::min(1.0f, 2.0f * (1.0f - needed)) - g.adaptive_state) * g.adaptive_coefficient;
    }
    if (needed < 1.0f && needed <= g.gain) {
        g.gain = needed;
        g.hold_counter = g.hold_samples;
    } else if (g.hold_counter > 0) {
        --g.hold_counter;
    } else {
        const float step = g.release_coefficient +
                           (g.slow_release_coefficient - g.release_coefficient) * g.adaptive_amount * g.adaptive_state;
        g.gain = std::min(needed, g.gain + (1.0f - g.gain) * step);
    }
    if (needed == 1.0f && g.gain > 0.999999f) g.gain = 1.0f;
    return {std::clamp(left * g.gain, -g.ceiling, g.ceiling), std::clamp(right * g.gain, -g.ceiling, g.ceiling)};
}

OutputFrame process_output_dynamics(OutputDynamics& stage, float left, float right) noexcept {
    if (!stage.compressor_on) return apply_peak_guard(stage.guard, left, right);
    left = finite_or_zero(left);
    right = finite_or_zero(right);
    const float gain = compressor_gain(stage.compressor, left, right);
    return apply_peak_guard(stage.guard, left * gain, right * gain);
}

void reset_output_dynamics(OutputDynamics& stage) noexcept {
    stage.guard.gain = 1.0f;
    stage.guard.adaptive_state = 0.0f;
    stage.guard.hold_counter = 0;
    if (stage.compressor_on) {
        stage.compressor.gain_db = 0.0f;
        stage.compressor.adaptive_state = 0.0f;
        stage.compressor.hold_counter = 0;
    }
}

}  // namespace fx
