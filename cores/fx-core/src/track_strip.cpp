/*
 * Keeps a track strip's settings within range and turns them into filter, reverb and compressor
 * parameters. Creation fixes the rate, builds the reverb and compressor, then hands over to the
 * update function that later changes also use. Updating normalises its input and stores the
 * result, so strip.settings matches what was last applied. Resetting clears the running signal
 * state and leaves the tuning alone.
 */
#include "fx/track_strip.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

// The finite check comes first because std::clamp passes a NaN through; infinities also take the
// fallback instead of the nearest limit.
float limited(float value, float fallback, float low, float high) {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

// The strip compressor's fixed timing and knee around the settings' values.
CompressorSettings strip_compressor_settings(const TrackStripSettings& s) {
    return {s.compressor_threshold_db, s.compressor_ratio, 14.0f, 110.0f, 5.0f, s.compressor_makeup_db};
}

// The frequency is limited before the design: at a rate of 8000 Hz the 9500 Hz shelf moves down to
// 3520 Hz.
BiquadCoefficients32 band(BandKind kind, float frequency_hz, float gain_db, double q, float rate_hz) {
    return to_float_coefficients(
        design_biquad({clamp_strip_frequency(frequency_hz, rate_hz), gain_db, q, kind}, rate_hz));
}

}  // namespace

TrackStripSettings normalize_strip_settings(const TrackStripSettings& s) {
    const TrackStripSettings d;
    TrackStripSettings n = s;
    n.reverb_send = limited(s.reverb_send, d.reverb_send, 0.0f, 0.6f);
    n.reverb_decay = limited(s.reverb_decay, d.reverb_decay, 0.15f, 0.92f);
    n.reverb_damping = limited(s.reverb_damping, d.reverb_damping, 0.1f, 0.95f);
    n.low_shelf_gain_db = limited(s.low_shelf_gain_db, d.low_shelf_gain_db, -6.0f, 6.0f);
    n.middle_gain_db = limited(s.middle_gain_db, d.middle_gain_db, -6.0f, 4.0f);
    n.high_shelf_gain_db = limited(s.high_shelf_gain_db, d.high_shelf_gain_db, -6.0f, 6.0f);
    n.saturation = limited(s.saturation, d.saturation, 0.0f, 1.0f);
    n.width = limited(s.width, d.width, 0.5f, 1.6f);
    // Values up to 20 Hz or non-finite ones become 0, meaning off, and the rest are held to 60 to
    // 220 Hz. So 15 gives 0, while 30 gives 60.
    n.highpass_hz = std::isfinite(s.highpass_hz) && s.highpass_hz > 20.0f ? std::clamp(s.highpass_hz, 60.0f, 220.0f) : 0.0f;
    n.compressor_threshold_db = limited(s.compressor_threshold_db, d.compressor_threshold_db, -30.0f, -4.0f);
    n.compressor_ratio = limited(s.compressor_ratio, d.compressor_ratio, 1.2f, 6.0f);
    n.compressor_makeup_db = limited(s.compressor_makeup_db, d.compressor_makeup_db, -3.0f, 6.0f);
    n.output_ceiling = limited(s.output_ceiling, d.output_ceiling, 0.5f, 0.99f);
    return n;
}

TrackStrip new_track_strip(float rate_hz, const TrackStripSettings& settings) {
    TrackStrip strip;
    // The rate must be settled before the lines below, which design everything from it.
    strip.rate_hz = std::isfinite(rate_hz) ? std::max(rate_hz, 8000.0f) : 48000.0f;
    strip.reverb = new_dattorro_reverb(strip.rate_hz);
    const TrackStripSettings normalised = normalize_strip_settings(settings);
    strip.compressor = compressor_coefficients(strip.rate_hz, strip_compressor_settings(normalised));
    update_track_effect_params(strip, normalised);
    return strip;
}

void update_track_effect_params(TrackStrip& strip, const TrackStripSettings& settings) noexcept {
    // Normalising values that are already normalised changes nothing, so both raw settings and
    // those from new_track_strip can be passed in.
    const TrackStripSettings s = normalize_strip_settings(settings);
    const float r = strip.rate_hz;
    strip.low_shelf = band(BandKind::LowShelf, 85.0f, s.low_shelf_gain_db, 0.707, r);
    strip.middle = band(BandKind::Peak, 320.0f, s.middle_gain_db, 0.95, r);
    strip.high_shelf = band(BandKind::HighShelf, 9500.0f, s.high_shelf_gain_db, 0.707, r);
    // With the high-pass off, its previous coefficients stay in place; the stored highpass_hz of 0
    // is what tells the two states apart.
    if (s.highpass_hz >= 60.0f) strip.high_pass = highpass_coefficients(clamp_strip_frequency(s.highpass_hz, r), r, 0.707f);
    set_reverb_decay(strip.reverb, s.reverb_decay);
    set_reverb_damping(strip.reverb, s.reverb_damping);
    set_compressor_settings(strip.compressor, strip_compressor_settings(s));
    strip.settings = s;
}

void reset_track_effects(TrackStrip& strip) noexcept {
    strip.filter_states = {};
    strip.compressor.hold_counter = 0;
    strip.compressor.auto_release_level = 0.0f;
    strip.compressor.envelope_db = 0.0f;
    reset_reverb(strip.reverb);
    strip.running_gain = 1.0f;
    strip.running_values = {};
}

// The rate-dependent ceiling is applied last and so wins over the 20 Hz floor. Positive infinity
// ends at the ceiling, and NaN at the floor.
float clamp_strip_frequency(float frequency_hz, float rate_hz) noexcept {
    const float raised = std::isnan(frequency_hz) ? 20.0f : std::max(frequency_hz, 20.0f);
    return std::min(raised, 0.44f * rate_hz);
}

// Non-finite controls fall back to centre pan, no low cut and zero amount. Unlike the settings'
// high-pass, a low cut between 20 and 60 Hz is kept as given.
LiveStripControls clamp_strip_controls(const LiveStripControls& c) noexcept {
    return {std::isfinite(c.pan) ? std::clamp(c.pan, -1.0f, 1.0f) : 0.0f,
            std::isfinite(c.low_cut_hz) && c.low_cut_hz >= 20.0f ? std::min(c.low_cut_hz, 260.0f) : 0.0f,
            std::isfinite(c.amount) ? std::clamp(c.amount, 0.0f, 1.0f) : 0.0f};
}

}  // namespace fx
