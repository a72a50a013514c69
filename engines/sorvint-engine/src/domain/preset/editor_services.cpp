#include "rack/domain/preset/editor_services.hpp"

#include <algorithm>
#include <cmath>

#include "fx/filters/state_variable_filter.hpp"

namespace rack {

CurveValue module_curve_value(const DynamicEqBand& band, std::uint32_t sample_rate) {
    float rate = static_cast<float>(sample_rate);
    rate = std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f;
    const double frequency = band.frequency_hz;
    const double q = band.q;
    const double static_gain = band.static_gain_db;
    const double dynamic_gain = band.static_gain_db + band.dynamic_range_db;
    return CurveValue{static_cast<float>(fx::bell_response_db(rate, frequency, q, static_gain, frequency)),
                      static_cast<float>(fx::bell_response_db(rate, frequency, q, dynamic_gain, frequency))};
}

std::string bullet_title_text(std::string_view name, bool bulleted) {
    if (name.empty() || !bulleted) return std::string(name);
    return "\xE2\x80\xA2 " + std::string(name);
}

}  // namespace rack
