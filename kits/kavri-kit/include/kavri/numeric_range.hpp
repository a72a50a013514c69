#pragma once
// A validated numeric range with clamping, normalising and stepping, and the
// value text of numeric controls (fixed decimals, optional plus sign, unit).
// Text is written with std::to_chars: the decimal point is always ".".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavri {

// Built from a control's f32 bounds; valid only when both are finite,
// min <= max and the span is finite (numeric_range_new).
struct NumericRange {
    double min = 0.0;
    double max = 0.0;
    double span = 0.0;  // max - min
    float min_f32 = 0.0f;
    float max_f32 = 0.0f;
};

// None for a bound that is not finite, min > max or an infinite span.
std::optional<NumericRange> numeric_range_new(float min, float max);

// A finite value clamped to [min, max]; +infinity gives max, -infinity min,
// NaN gives 0 clamped to the range.
double clamp_to_range(const NumericRange& range, float value);

// (clamp_to_range(value) - min) / span, limited to 0..1; 0 for a zero span.
float range_to_normalized(const NumericRange& range, float value);

struct RangeStep {
    bool changed = false;
    float value = 0.0f;
};
// Moves `value` by `delta` × span (delta a fraction of the span), stopping
// at the bounds. Unchanged for a delta of 0 or not finite, or a zero span.
RangeStep step_in_range(const NumericRange& range, float value, double delta);

// Where 0 lies in the range (0..1) when min < 0 < max; otherwise 0.5.
float range_zero_position(const NumericRange& range);

// A caller's text for (value, decimals), replacing the built-in format.
using NumericFormatter = std::function<std::string(double value, unsigned decimals)>;

// The formatter's text when there is one; otherwise "+" when `plus_sign` is
// set and the value is above 0.0005, the value with exactly `decimals`
// digits after the point (at most 65,535), and " unit" for a non-empty unit:
// "120 ms", "+2.5 st", "-3.0 st", "0.40".
std::string format_numeric_value(double value, unsigned decimals, std::string_view unit, bool plus_sign,
                                 const NumericFormatter& formatter = {});

}  // namespace kavri
