/*
 * Runs one biquad equalizer band on a stereo signal, with shared coefficients and separate state
 * per channel. Parameters are limited before use, and the limited values are stored to detect
 * later changes.
 */
#include "fx/eq_band.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

double finite_or(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Replaces non-finite numbers by defaults, then clamps: at 48000 Hz a frequency of 30000 becomes
// 21600.
BandParams limited(const BandParams& band, double rate_hz) {
    return {std::clamp(finite_or(band.frequency_hz, 1000.0), 20.0, 0.45 * rate_hz),
            std::clamp(finite_or(band.gain_db, 0.0), -24.0, 24.0), std::clamp(finite_or(band.q, 0.707), 0.1, 24.0),
            band.kind};
}

}  // namespace

EqBand new_track_eq_band(float rate_hz, const BandParams& band) {
    EqBand result;
    result.rate_hz = std::isfinite(rate_hz) ? std::clamp(static_cast<double>(rate_hz), 8000.0, 384000.0) : 48000.0;
    const BandParams p = limited(band, result.rate_hz);
    result.coefficients = design_biquad(p, result.rate_hz);
    result.frequency_hz = p.frequency_hz;
    result.gain_db = p.gain_db;
    result.q = p.q;
    result.kind = p.kind;
    return result;
}

bool set_eq_band(EqBand& band, const BandParams& params) {
    const BandParams p = limited(params, band.rate_hz);
    // Compares limited values, so two requests beyond the same limit count as equal and cost no
    // redesign.
    if (p.frequency_hz == band.frequency_hz && p.gain_db == band.gain_db && p.q == band.q && p.kind == band.kind)
        return false;
    // The filter state is left alone, so the sound continues through the change.
    band.coefficients = design_biquad(p, band.rate_hz);
    band.frequency_hz = p.frequency_hz;
    band.gain_db = p.gain_db;
    band.q = p.q;
    band.kind = p.kind;
    return true;
}

std::pair<float, float> process_eq_band(EqBand& band, float left, float right) noexcept {
    return {static_cast<float>(biquad_step(band.coefficients, band.state[0], static_cast<double>(left))),
            static_cast<float>(biquad_step(band.coefficients, band.state[1], static_cast<double>(right)))};
}

}  // namespace fx
