#pragma once
// The gain stage of every compressor of the effect library: gain computer
// with soft knee, optional reduction limit, attack, hold and
// program-dependent release, run on a level in dB. The track effects run it
// as a peak compressor (`compressor_step`); the studio compressor, the output
// dynamics and the de-esser run it on their own detector levels.
// [audio-thread] once built; no locks, no allocation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>

#include "fx/fast_math.hpp"
#include "fx/subnormal.hpp"
#include "fx/track_effects_error.hpp"

namespace fx {

struct CompressorSettings {
    float threshold_db = -20.0f;
    float ratio = 4.0f;
    float attack_ms = 10.0f;
    float release_ms = 120.0f;
    float knee_db = 6.0f;
    float makeup_db = 0.0f;

    friend bool operator==(const CompressorSettings&, const CompressorSettings&) = default;
};

struct Compressor {
    CompressorSettings settings;  // clamped
    std::uint64_t hold_frames = 0;
    std::uint64_t hold_counter = 0;
    float range_db = 0.0f;             // 0: reduction not limited
    float auto_release_amount = 0.0f;  // 0: off
    float auto_release_level = 0.0f;
    float auto_release_smoothing = 0.0f;
    float slow_release_coefficient = 0.0f;
    float rate_hz = 1000.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float makeup_factor = 1.0f;
    float slope = -0.75f;      // 1 / ratio - 1, from the settings
    float envelope_db = 0.0f;  // current gain
};

// Accepts threshold -60..0 dB, ratio 1..20, attack 0.1..200 ms, release
// 1..2000 ms, knee 0..24 dB, makeup -12..12 dB, checked in that order; the
// first value out of range (NaN and infinities included) is the error.
[[nodiscard]] std::expected<CompressorSettings, TrackEffectsError> validate_compressor_settings(
    const CompressorSettings& settings);

// A compressor at max(rate, 1000) Hz (1000 for NaN) with clamped settings;
// hold, range, auto release and envelope zero.
Compressor compressor_coefficients(float rate_hz, const CompressorSettings& settings);

// Clamps and recomputes the coefficients at the stored rate; keeps envelope,
// hold and auto-release state.
void set_compressor_settings(Compressor& compressor, const CompressorSettings& settings);

// 20 log10(max(level, 1e-6)) dB; -120 dB for a level that is not finite.
inline float compressor_level_db(float level) noexcept {
    return std::isfinite(level) ? static_cast<float>(fast_gain_to_db(std::max(level, 0.000001f))) : -120.0f;
}

// One step of the gain computer and envelope on `level_db` (a level that is
// not finite counts as -120 dB); returns the new gain state in dB (<= 0).
[[gnu::always_inline]] inline float compressor_gain_step(Compressor& c, float level_db) noexcept {
    // Both sides of each choice are computed and one is picked, so that a
    // level hovering at the threshold costs no mispredicted branches.
    const float level = std::isfinite(level_db) ? level_db : -120.0f;
    const float over = level - c.settings.threshold_db;
    const float slope = c.slope;
    const float knee = c.settings.knee_db;

    const float into = over + knee / 2.0f;
    const float soft = slope * into * into / (2.0f * knee);
    const float hard = over > 0.0f ? slope * over : 0.0f;
    float gain = knee > 0.0f && std::fabs(over) < knee / 2.0f ? soft : hard;
    if (c.range_db > 0.0f) gain = std::isnan(gain) ? -c.range_db : std::max(gain, -c.range_db);

    if (c.auto_release_amount > 0.0f) {
        const float target = std::clamp(gain / -12.0f, 0.0f, 1.0f);
        c.auto_release_level =
            flush_subnormal(c.auto_release_level + (target - c.auto_release_level) * c.auto_release_smoothing);
    } else {
        c.auto_release_level = 0.0f;
    }

    const bool attack = gain < 0.0f && c.envelope_db >= gain;
    const bool hold = !attack && c.hold_counter > 0;
    const float release = c.release_coefficient + c.auto_release_level * c.auto_release_amount *
                                                      (c.slow_release_coefficient - c.release_coefficient);
    const float coefficient = attack ? c.attack_coefficient : hold ? 0.0f : release;
    c.hold_counter = attack ? c.hold_frames : hold ? c.hold_counter - 1 : c.hold_counter;
    c.envelope_db = flush_subnormal(c.envelope_db + (gain - c.envelope_db) * coefficient);
    return c.envelope_db;
}

// One frame of the peak compressor: the gain factor (makeup included) to
// apply to both channels.
float compressor_step(Compressor& compressor, float left, float right) noexcept;

}  // namespace fx
