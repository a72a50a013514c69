/*
 * Supplies filter coefficients and a fractional delay read for the audio modules. Low-pass, peak
 * and shelf designs come from the fx library and are converted to float, while the band-pass is
 * computed here.
 */
#include "rack/service/modules/filter_primitives.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rack/domain/rack/contract_failure.hpp"

namespace rack {

Section lowpass_coefficients(float frequency_hz, float rate_hz, float q) noexcept {
    // The design functions take q before the rate, the reverse of the wrappers here; both are
    // floats, so a mix-up would compile.
    return fx::to_float_coefficients(fx::design_low_pass(frequency_hz, q, rate_hz));
}

Section peaking_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept {
    return fx::to_float_coefficients(fx::design_peak(frequency_hz, gain_db, q, rate_hz));
}

Section low_shelf_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept {
    return fx::to_float_coefficients(fx::design_low_shelf(frequency_hz, gain_db, q, rate_hz));
}

Section high_shelf_coefficients(float frequency_hz, float gain_db, float rate_hz, float q) noexcept {
    return fx::to_float_coefficients(fx::design_high_shelf(frequency_hz, gain_db, q, rate_hz));
}

Section bandpass_coefficients(float frequency_hz, float rate_hz, float q) noexcept {
    if (!std::isfinite(frequency_hz) || !std::isfinite(rate_hz) || !std::isfinite(q)) return Section{};
    const float rate = std::max(rate_hz, 8000.0f);
    // The rate is raised to at least 8000 first, so the upper limit is never below 3600 Hz and the
    // clamp's bounds stay in order.
    const float f = std::clamp(frequency_hz, 20.0f, 0.45f * rate);
    const float w0 = 2.0f * std::numbers::pi_v<float> * f / rate;
    const float cosine = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * std::max(q, 0.1f));
    const float a0 = 1.0f + alpha;
    return Section{alpha / a0, 0.0f, -alpha / a0, -2.0f * cosine / a0, (1.0f - alpha) / a0};
}

float read_ring_linear(std::span<const float> ring, std::size_t write, float ms, float rate_hz) {
    const std::size_t len = ring.size();
    if (len < 3) throw ContractFailure("a delay ring needs at least 3 samples");
    // The limit of len - 2 leaves room for the next older sample at i + 1. A delay of 0.05 ms at
    // 48000 Hz is 2.4 samples, so the result lies 0.4 of the way from 2 samples back to 3 back.
    const float d = std::clamp(ms * rate_hz / 1000.0f, 1.0f, static_cast<float>(len - 2));
    const auto i = static_cast<std::size_t>(d);
    const float y0 = ring[(write + len - i) % len];
    const float y1 = ring[(write + 2 * len - i - 1) % len];
    return y0 + (y1 - y0) * (d - static_cast<float>(i));
}

}  // namespace rack
