/*
 * Prepares a compressor's settings and per-sample coefficients and gives the gain for each stereo
 * frame. Validation reports the first setting outside the user-facing ranges, while construction
 * and later changes accept anything and limit it to wider ones. Both of these derive the
 * coefficients again, which must follow every change of settings because the step relies on them.
 */
#include "fx/compressor.hpp"

#include <algorithm>
#include <cmath>

#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Non-finite values take their defaults, then the processor's wide limits.
CompressorSettings clamped(const CompressorSettings& s) {
    // The finite check comes before the clamp, which would let NaN through. An infinite ratio
    // therefore becomes 4, not 100.
    return {std::clamp(finite_or(s.threshold_db, -20.0f), -120.0f, 0.0f),
            std::clamp(finite_or(s.ratio, 4.0f), 1.0f, 100.0f),
            std::clamp(finite_or(s.attack_ms, 10.0f), 0.01f, 1000.0f),
            std::clamp(finite_or(s.release_ms, 120.0f), 1.0f, 5000.0f),
            std::clamp(finite_or(s.knee_db, 6.0f), 0.0f, 48.0f),
            std::clamp(finite_or(s.makeup_db, 0.0f), -24.0f, 48.0f)};
}

// One-pole coefficient of time constant `seconds` at `rate`.
float smoothing(double seconds, double rate) {
    // The share of the remaining distance covered per sample: 10 ms at 48000 Hz is 480 samples,
    // giving about 0.00208. The floor on the time avoids a division by zero.
    return static_cast<float>(1.0 - std::exp(-1.0 / (std::max(seconds, 0.000001) * rate)));
}

void compute_coefficients(Compressor& c) {
    const double r = c.rate_hz;
    c.attack_coefficient = smoothing(c.settings.attack_ms / 1000.0, r);
    c.release_coefficient = smoothing(c.settings.release_ms / 1000.0, r);
    c.slow_release_coefficient = smoothing(4.0 * c.settings.release_ms / 1000.0, r);
    c.auto_release_smoothing = smoothing(0.12, r);
    c.makeup_factor = static_cast<float>(std::pow(10.0, c.settings.makeup_db / 20.0));
    // Ratio 4 gives -0.75 and ratio 1 gives 0, so no reduction.
    c.slope = 1.0f / c.settings.ratio - 1.0f;
}

// NaN fails both comparisons and so counts as outside.
bool within(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

std::expected<CompressorSettings, TrackEffectsError> validate_compressor_settings(const CompressorSettings& s) {
    struct Check {
        float value;
        float low;
        float high;
        TrackEffectsSetting setting;
    };
    const Check checks[] = {
        {s.threshold_db, -60.0f, 0.0f, TrackEffectsSetting::CompressorThreshold},
        {s.ratio, 1.0f, 20.0f, TrackEffectsSetting::CompressorRatio},
        {s.attack_ms, 0.1f, 200.0f, TrackEffectsSetting::CompressorAttack},
        {s.release_ms, 1.0f, 2000.0f, TrackEffectsSetting::CompressorRelease},
        {s.knee_db, 0.0f, 24.0f, TrackEffectsSetting::CompressorKnee},
        {s.makeup_db, -12.0f, 12.0f, TrackEffectsSetting::CompressorMakeupGain},
    };
    // Table order decides which setting is reported when several are out of range.
    for (const Check& check : checks) {
        if (!within(check.value, check.low, check.high))
            return std::unexpected(TrackEffectsError{check.setting, check.value});
    }
    return s;
}

Compressor compressor_coefficients(float rate_hz, const CompressorSettings& settings) {
    Compressor c;
    // NaN needs its own test, since std::max with NaN as first argument returns NaN.
    c.rate_hz = std::isnan(rate_hz) ? 1000.0f : std::max(rate_hz, 1000.0f);
    c.settings = clamped(settings);
    compute_coefficients(c);
    return c;
}

// Only the settings and what derives from them are written; the rate and running state carry on,
// so a change does not restart the envelope.
void set_compressor_settings(Compressor& compressor, const CompressorSettings& settings) {
    compressor.settings = clamped(settings);
    compute_coefficients(compressor);
}

float compressor_step(Compressor& c, float left, float right) noexcept {
    const float a = std::fabs(left);
    const float b = std::fabs(right);
    // The louder channel; a NaN left channel yields the right one.
    const float envelope = compressor_gain_step(c, compressor_level_db(a >= b ? a : b));
    // One gain serves both channels, which keeps the stereo balance. Multiplying by the makeup
    // factor equals adding its decibels.
    return static_cast<float>(fast_db_to_gain(envelope)) * c.makeup_factor;
}

}  // namespace fx
