/*
 * Works out expander attenuation and band-split edges from a module's control values. The expander
 * curve is evaluated at two thresholds, the second lowered by the hysteresis, so one level yields
 * both attenuations. The split frequencies go through a shared clamp before they are returned.
 */
#include "rack/service/modules/graph_modules.hpp"

#include <cmath>

#include "fx/filters/band_edges.hpp"
#include "rack/domain/rack/contract_failure.hpp"

namespace rack {

float read_expander_control(const ModuleValues& values, const ModuleSpec& spec, std::size_t index) {
    // The value record and the control list are separate containers, so the index must fit both.
    if (index >= spec.controls.size() || index >= values.size())
        throw ContractFailure("expander control index beyond the module record");
    const ParamSpec& control = spec.controls[index];
    const float value = values[index];
    return control.off_at_default && value == control.default_value ? 0.0f : value;
}

// Each dB below the threshold costs ratio - 1 dB more, with a quadratic knee between the straight
// parts. At the threshold with knee 6 and ratio 3, shaped is 9 / 12 = 0.75 and the result 1.5 dB.
// With a zero knee the division is not reached.
float expander_curve_attenuation(float threshold_db, float level_db, float ratio, float knee_db,
                                 float range_db) noexcept {
    const float x = threshold_db - level_db;
    const float half = knee_db / 2.0f;
    float shaped = x;
    if (x <= -half) {
        shaped = 0.0f;
    } else if (x < half) {
        shaped = (x + half) * (x + half) / (2.0f * knee_db);
    }
    const float attenuation = (ratio - 1.0f) * shaped;
    // A NaN would fail the comparison below anyway; here it explicitly gives the full range.
    if (std::isnan(attenuation)) return range_db;
    return attenuation < range_db ? attenuation : range_db;
}

ExpanderCurvePoint expander_static_curve(const ModuleValues& values, const ModuleSpec& spec, float level_db) noexcept {
    const float threshold = read_control(values, spec, "threshold");
    const float hysteresis = read_control(values, spec, "hysteresis");
    const float ratio = read_control(values, spec, "ratio");
    const float knee = read_control(values, spec, "knee");
    const float range = read_control(values, spec, "range");
    return {expander_curve_attenuation(threshold, level_db, ratio, knee, range),
            expander_curve_attenuation(threshold - hysteresis, level_db, ratio, knee, range)};
}

std::pair<float, float> band_split_frequencies(float rate_hz, const ModuleValues& values,
                                               const ModuleSpec& spec) noexcept {
    const auto [low, high] =
        fx::clamp_band_edges(rate_hz, read_control(values, spec, "focus_low"), read_control(values, spec, "focus_high"));
    return {static_cast<float>(low), static_cast<float>(high)};
}

}  // namespace rack
