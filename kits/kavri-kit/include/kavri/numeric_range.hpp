#pragma once
// A validated numeric range with clamping, normalising and stepping, and the
// value text of numeric controls (fixed decimals, optional plus sign, unit).
// Text is written with std::to_chars: the decimal point is always ".".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/input_event.hpp"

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
// NaN gives 0 clamped to the range. The value a control shows.
double clamp_into_range(const NumericRange& range, float value);

// None for a value that is not finite; below min the stored min_f32, above
// max the stored max_f32, otherwise the value itself, bit for bit.
std::optional<float> clamp_to_range(const NumericRange& range, float value);

// (clamp_into_range(value) - min) / span, limited to 0..1; 0 for a zero span.
float range_to_normalized(const NumericRange& range, float value);

// The value at position t: none for t not finite, min_f32 for t <= 0,
// max_f32 for t >= 1, else clamp_to_range(min + t × span).
std::optional<float> range_from_normalized(const NumericRange& range, double t);

// Stores `value` into `stored` when it is finite and differs from it (+0
// and -0 differ here; a stored NaN differs from every value); true when it
// stored.
bool update_if_changed(float& stored, std::optional<float> value);

struct RangeStep {
    bool changed = false;
    float value = 0.0f;
};
// Moves `value` by `delta` × span (delta a fraction of the span), stopping
// at the bounds. Unchanged for a delta of 0 or not finite, or a zero span.
RangeStep step_in_range(const NumericRange& range, float value, double delta);
// step_in_range's value, or none where it does not change (a fraction of 0
// or not finite, a zero span).
std::optional<float> range_offset_by_fraction(const NumericRange& range, float base, double fraction);

// Consumes the first press in `events`, made without Ctrl, Alt or Command,
// of a value control's keys and returns its step as a fraction of the span:
// Up and Right +0.01, Down and Left -0.01 (±0.002 with Shift), Page Up
// +0.05, Page Down -0.05, Home -10 and End +10 (past either bound). None
// when there is no such press. [UI thread]
std::optional<double> read_key_step(InputEventList& events);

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
