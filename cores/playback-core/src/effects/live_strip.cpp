/*
 * Prepares a live strip for a sample rate and turns clamped controls into low-cut coefficients and
 * pan gains.
 */
#include "playback/effects/live_strip.hpp"

#include <cmath>
#include <numbers>

namespace playback {

LiveStrip new_live_strip(float rate_hz) {
    LiveStrip strip;
    strip.rate_hz = std::isfinite(rate_hz) && rate_hz > 0.0f ? rate_hz : 48000.0f;
    return strip;
}

void update_live_strip(LiveStrip& strip, const fx::LiveStripControls& settings) noexcept {
    strip.controls = fx::clamp_strip_controls(settings);
    if (strip.controls.low_cut_hz > 0.0f) {
        const float cutoff = std::fmin(strip.controls.low_cut_hz, 0.44f * strip.rate_hz);
        // Small moves keep the existing design and spare a coefficient rebuild: 100.2 Hz after 100
        // Hz changes nothing.
        if (std::fabs(cutoff - strip.low_cut_design_hz) > 0.25f) {
            strip.low_cut = fx::highpass_coefficients(cutoff, strip.rate_hz, 0.707f);
            strip.low_cut_design_hz = cutoff;
        }
    }
    // Equal-power law: pan -1 gives (1, 0), 0 gives about 0.707 on both sides, 1 gives (0, 1).
    const double angle = (static_cast<double>(strip.controls.pan) + 1.0) * std::numbers::pi / 4.0;
    strip.pan_left = static_cast<float>(std::cos(angle));
    strip.pan_right = static_cast<float>(std::sin(angle));
}

}  // namespace playback
