/*
 * Supplies the control lookup and the unit conversions that the processors share. Controls are
 * found by id and read from the value at the same position, after which the helpers limit them and
 * turn them into gains, ratios or smoothing coefficients. Non-finite input mostly maps to a fixed
 * fallback, which keeps it out of filter and follower states.
 */
#include "rack/service/modules/module_processor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rack/domain/rack/contract_failure.hpp"

namespace rack {

// An id that the spec lacks reads as 0, but a known id without a value throws. The search is
// linear with string comparisons, so it suits configure better than a sample loop.
float read_control(const ModuleValues& values, const ModuleSpec& spec, std::string_view id) {
    for (std::size_t index = 0; index < spec.controls.size(); ++index) {
        const ParamSpec& control = spec.controls[index];
        if (control.id != id) continue;
        if (index >= values.size()) throw ContractFailure("control index beyond the module record");
        const float value = values[index];
        if (control.off_at_default && value == control.default_value) return 0.0f;
        return value;
    }
    return 0.0f;
}

std::int32_t choice_index(float value) noexcept {
    if (std::isnan(value)) return 0;
    // Halves round away from zero, so 1.5 gives 2. Doubles hold both int32 limits exactly, which
    // lets the comparisons below guard the cast against overflow.
    const double rounded = std::round(static_cast<double>(value));
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

float db_to_gain(float db) noexcept {
    if (!std::isfinite(db)) return 0.0f;
    return std::pow(10.0f, db / 20.0f);
}

float level_db(float value) noexcept {
    const float magnitude = std::fabs(value);
    if (!(magnitude > 0.0f) || !std::isfinite(magnitude)) return -120.0f;
    return std::max(20.0f * std::log10(magnitude), -120.0f);
}

// The share of the old value kept per sample: 1 ms at 48000 Hz gives exp(-1/48), about 0.979.
float one_pole_coefficient(float ms, float rate_hz) noexcept { return std::exp(-1.0f / (ms * rate_hz / 1000.0f)); }

float one_pole_coefficient_floored(float ms, float rate_hz) noexcept {
    return one_pole_coefficient(std::max(ms, 0.1f), rate_hz);
}

float processor_rate(float rate_hz) noexcept {
    return std::isfinite(rate_hz) ? std::max(rate_hz, kMinProcessorRate) : kMinProcessorRate;
}

float semitone_ratio(float semitones) noexcept {
    if (!std::isfinite(semitones)) return 1.0f;
    // The clamp bounds the ratio to 0.25 to 4.
    return std::exp2(std::clamp(semitones, -24.0f, 24.0f) / 12.0f);
}

float clamp_control(float value, float lo, float hi) noexcept {
    if (std::isnan(value)) return lo;
    // The lower limit is applied last, so it wins if hi falls below lo, a case std::clamp does not
    // allow.
    return std::max(std::min(value, hi), lo);
}

}  // namespace rack
