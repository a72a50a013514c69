#pragma once
// The studio renderer's track strip: settings record, its normalisation, the
// retuning of the strip's equaliser, high-pass, reverb and compressor, the
// strip reset, and the clamps of the live strip's controls. The per-sample
// mixing belongs to the renderer. Building a strip allocates (the reverb's
// rings); everything else is [audio-thread] and allocation-free.

#include "fx/biquad.hpp"
#include "fx/compressor.hpp"
#include "fx/dattorro_reverb.hpp"

#include <array>

namespace fx {

// Each field's default; `normalize_strip_settings` gives the ranges.
struct TrackStripSettings {
    float reverb_send = 0.16f;            // 0..0.6; the reverb runs above 0.001
    float reverb_decay = 0.54f;           // 0.15..0.92
    float reverb_damping = 0.48f;         // 0.1..0.95
    float low_shelf_gain_db = 0.0f;       // -6..6, shelf at 85 Hz
    float middle_gain_db = 0.0f;          // -6..4, peak at 320 Hz
    float high_shelf_gain_db = 0.0f;      // -6..6, shelf at 9500 Hz
    float saturation = 0.0f;              // 0..1; applied above 0.005
    float width = 1.0f;                   // 0.5..1.6; applied when off 1 by more than 0.005
    float highpass_hz = 0.0f;             // 0 (off) or 60..220
    float compressor_threshold_db = -15.5f;  // -30..-4
    float compressor_ratio = 2.2f;        // 1.2..6
    float compressor_makeup_db = 1.2f;    // -3..6
    float output_ceiling = 0.94f;         // 0.5..0.99
    bool flag = false;                    // the renderer's; copied unchanged
    bool effects_on = false;              // clear: the renderer bypasses the strip
    bool compressor_on = false;

    friend bool operator==(const TrackStripSettings&, const TrackStripSettings&) = default;
};

struct TrackStrip {
    float rate_hz = 48000.0f;
    // Coefficient sets and per-channel states of the four filters.
    BiquadCoefficients32 low_shelf;
    BiquadCoefficients32 middle;
    BiquadCoefficients32 high_shelf;
    BiquadCoefficients32 high_pass;
    std::array<std::array<BiquadState<float>, 2>, 4> filter_states{};  // in the order above; left, right
    Compressor compressor;
    DattorroReverb reverb;
    TrackStripSettings settings;  // the last normalised record
    float running_gain = 1.0f;
    std::array<float, 2> running_values{};  // the renderer's running levels; 0 after a reset
};

// Non-finite fields take their defaults and every field is limited to its
// range. High-pass: 20 Hz or less (or non-finite) is 0 (off), otherwise
// 60..220 Hz. Flags are copied.
TrackStripSettings normalize_strip_settings(const TrackStripSettings& settings);

// A strip at `rate_hz` (48000 when not finite, else at least 8000) tuned to
// `settings`. Allocates the reverb.
TrackStrip new_track_strip(float rate_hz, const TrackStripSettings& settings);

// Normalises `settings`, retunes bands, high-pass (only when on), reverb
// decay and damping and the compressor, and stores the record. Signal state
// is kept.
void update_track_effect_params(TrackStrip& strip, const TrackStripSettings& settings) noexcept;

// Clears all signal state: filters, compressor envelope, hold and auto
// release, the reverb; running gain back to 1, running values to 0.
void reset_track_effects(TrackStrip& strip) noexcept;

// `frequency_hz` raised to at least 20 (NaN counts as 20), then limited to
// 0.44 x `rate_hz`.
float clamp_strip_frequency(float frequency_hz, float rate_hz) noexcept;

// Controls of a live strip.
struct LiveStripControls {
    float pan = 0.0f;         // -1 (left) .. 1 (right)
    float low_cut_hz = 0.0f;  // 0 (off) or 20..260
    float amount = 0.0f;      // 0..1

    friend bool operator==(const LiveStripControls&, const LiveStripControls&) = default;
};

// Pan: non-finite 0, else -1..1. Low cut: non-finite or below 20 Hz is 0,
// else at most 260. Amount: non-finite 0, else 0..1.
LiveStripControls clamp_strip_controls(const LiveStripControls& controls) noexcept;

}  // namespace fx
