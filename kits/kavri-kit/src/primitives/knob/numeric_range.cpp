#include "kavri/numeric_range.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kavri {

std::optional<NumericRange> numeric_range_new(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max) || min > max) {
        return std::nullopt;
    }
    const double lo = min;
    const double hi = max;
    const double span = hi - lo;
    if (!std::isfinite(span)) {
        return std::nullopt;
    }
    return NumericRange{lo, hi, span, min, max};
}

double clamp_to_range(const NumericRange& range, float value) {
    if (std::isnan(value)) {
        return std::clamp(0.0, range.min, range.max);
    }
    return std::clamp(static_cast<double>(value), range.min, range.max);
}

float range_to_normalized(const NumericRange& range, float value) {
    if (range.span == 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp((clamp_to_range(range, value) - range.min) / range.span, 0.0, 1.0));
}

RangeStep step_in_range(const NumericRange& range, float value, double delta) {
    if (delta == 0.0 || !std::isfinite(delta) || range.span == 0.0) {
        return {false, value};
    }
    const double next = clamp_to_range(range, value) + delta * range.span;
    if (next >= range.max) {
        return {true, range.max_f32};
    }
    if (next <= range.min) {
        return {true, range.min_f32};
    }
    return {true, static_cast<float>(next)};
}

float range_zero_position(const NumericRange& range) {
    if (range.min < 0.0 && 0.0 < range.max) {
        return static_cast<float>(std::clamp((0.0 - range.min) / range.span, 0.0, 1.0));
    }
    return 0.5f;
}

std::string format_numeric_value(double value, unsigned decimals, std::string_view unit, bool plus_sign,
                                 const NumericFormatter& formatter) {
    if (formatter) {
        return formatter(value, decimals);
    }
    const unsigned digits = std::min(decimals, 65535u);
    std::string text = plus_sign && value > 0.0005 ? "+" : "";
    // Room for the integer part of any double, the sign and the point.
    std::string number(static_cast<std::size_t>(digits) + 330, '\0');
    const auto result = std::to_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed,
                                      static_cast<int>(digits));
    number.resize(static_cast<std::size_t>(result.ptr - number.data()));
    text += number;
    if (!unit.empty()) {
        text += ' ';
        text += unit;
    }
    return text;
}

}  // namespace kavri
