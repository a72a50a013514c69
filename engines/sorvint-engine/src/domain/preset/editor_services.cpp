/*
 * Evaluates the dynamic EQ curve for display and formats bulleted titles. One curve overload
 * probes a band at its own centre frequency; the other assembles the band from a module's stored
 * values and probes it at the frequency the caller asks for.
 */
#include "rack/domain/preset/editor_services.hpp"

#include "fx/graph/single.hpp"

namespace rack {

CurveValue module_curve_value(const DynamicEqBand& band, std::uint32_t sample_rate) {
    const fx::DynamicEqBand curve{band.frequency_hz, band.q, band.static_gain_db, band.dynamic_range_db};
    const auto [static_db, dynamic_db] =
        fx::dynamic_eq_band_response_db(static_cast<float>(sample_rate), curve, band.frequency_hz);
    return CurveValue{static_db, dynamic_db};
}

CurveValue module_curve_value(const ModuleValues& values, float sample_rate, double frequency_hz) {
    const ModuleSpec& spec = module_spec_of(ModuleKind::DynamicEq);
    const auto read = [&](std::string_view id, float fallback) {
        // A control id that the spec does not list takes the fx default instead of failing.
        const auto position = spec_control_position(spec, id);
        return position ? values[*position] : fallback;
    };
    const fx::DynamicEqBand defaults;
    const fx::DynamicEqBand band{read("freq", defaults.frequency_hz), read("q", defaults.q),
                                 read("gain", defaults.static_gain_db), read("range", defaults.dynamic_range_db)};
    const auto [static_db, dynamic_db] = fx::dynamic_eq_band_response_db(sample_rate, band, frequency_hz);
    return CurveValue{static_db, dynamic_db};
}

std::string bullet_title_text(std::string_view name, bool bulleted) {
    // An empty name stays empty even when bulleted, so no lone bullet appears.
    if (name.empty() || !bulleted) return std::string(name);
    return "\xE2\x80\xA2 " + std::string(name);
}

}  // namespace rack
