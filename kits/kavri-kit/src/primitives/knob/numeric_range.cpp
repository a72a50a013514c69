/*
 * Does the arithmetic between a float value, its range and the 0..1 scale, and reads keys and
 * formats text for numeric controls. Work is done in double, while the original float bounds are
 * kept so that a result at either end is exactly the caller's bound. numeric_range_new must
 * succeed first; the other range functions rely on ordered, finite bounds and do not check them
 * again. Changes by a fraction of the span go through step_in_range.
 */
#include "kavri/numeric_range.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kavri {

// Equal bounds are allowed and give a span of 0, which the functions that divide by the span or
// step along it handle separately.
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

double clamp_into_range(const NumericRange& range, float value) {
    // NaN counts as 0 before clamping, so a 10..20 range gives 10. Infinities go to the nearer
    // end.
    if (std::isnan(value)) {
        return std::clamp(0.0, range.min, range.max);
    }
    return std::clamp(static_cast<double>(value), range.min, range.max);
}

// Unlike clamp_into_range, this gives none for NaN and infinities.
std::optional<float> clamp_to_range(const NumericRange& range, float value) {
    const double wide = value;
    if (!std::isfinite(wide)) {
        return std::nullopt;
    }
    if (wide < range.min) {
        return range.min_f32;
    }
    if (wide > range.max) {
        return range.max_f32;
    }
    return value;
}

float range_to_normalized(const NumericRange& range, float value) {
    if (range.span == 0.0) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp((clamp_into_range(range, value) - range.min) / range.span, 0.0, 1.0));
}

std::optional<float> range_from_normalized(const NumericRange& range, double t) {
    if (!std::isfinite(t)) {
        return std::nullopt;
    }
    if (t <= 0.0) {
        return range.min_f32;
    }
    if (t >= 1.0) {
        return range.max_f32;
    }
    // In a -10..10 range, t = 0.25 gives -5. The result is clamped again because rounding to float
    // could pass a bound.
    return clamp_to_range(range, static_cast<float>(range.min + t * range.span));
}

bool update_if_changed(float& stored, std::optional<float> value) {
    if (!value || !std::isfinite(*value)) {
        return false;
    }
    // 0 and -0 compare equal, so their signs decide: replacing one with the other counts as a
    // change.
    if (stored == 0.0f && *value == 0.0f) {
        if (std::signbit(stored) == std::signbit(*value)) {
            return false;
        }
    } else if (stored == *value) {
        return false;
    }
    stored = *value;
    return true;
}

// `changed` means a step was applied, not that the result differs: a step up at the maximum still
// returns true with the maximum. In a 0..200 range, 50 with a delta of 0.01 becomes 52.
RangeStep step_in_range(const NumericRange& range, float value, double delta) {
    if (delta == 0.0 || !std::isfinite(delta) || range.span == 0.0) {
        return {false, value};
    }
    const double next = clamp_into_range(range, value) + delta * range.span;
    if (next >= range.max) {
        return {true, range.max_f32};
    }
    if (next <= range.min) {
        return {true, range.min_f32};
    }
    return {true, static_cast<float>(next)};
}

std::optional<float> range_offset_by_fraction(const NumericRange& range, float base, double fraction) {
    const RangeStep step = step_in_range(range, base, fraction);
    return step.changed ? std::optional<float>(step.value) : std::nullopt;
}

// Takes one key press per call. Home and End return ten whole spans, which step_in_range clamps to
// the ends from anywhere in the range.
std::optional<double> read_key_step(InputEventList& events) {
    struct KeyStep {
        Key key;
        double step;
        double shift_step;
    };
    static constexpr KeyStep kSteps[] = {
        {Key::Up, 0.01, 0.002},       {Key::Right, 0.01, 0.002},     {Key::Down, -0.01, -0.002},
        {Key::Left, -0.01, -0.002},   {Key::PageUp, 0.05, 0.05},     {Key::PageDown, -0.05, -0.05},
        {Key::Home, -10.0, -10.0},    {Key::End, 10.0, 10.0},
    };
    constexpr Modifiers kBlocking = Modifiers::Ctrl | Modifiers::Alt | Modifiers::Command;
    for (const InputEvent& event : events.events()) {
        const auto* key = std::get_if<KeyEvent>(&event);
        // Presses with Ctrl, Alt or Command stay in the list for other readers.
        if (key == nullptr || !key->pressed || any(key->modifiers & kBlocking)) {
            continue;
        }
        for (const KeyStep& s : kSteps) {
            if (s.key != key->key) {
                continue;
            }
            const bool shift = any(key->modifiers & Modifiers::Shift);
            const double step = shift ? s.shift_step : s.step;
            // The first press of this key with these modifiers is this one.
            events.consume_key_with(key->key, key->modifiers);
            return step;
        }
    }
    return std::nullopt;
}

// In a -10..30 range zero lies at 0.25. When zero is not strictly inside the range, the middle is
// returned.
float range_zero_position(const NumericRange& range) {
    if (range.min < 0.0 && 0.0 < range.max) {
        return static_cast<float>(std::clamp((0.0 - range.min) / range.span, 0.0, 1.0));
    }
    return 0.5f;
}

std::string format_numeric_value(double value, unsigned decimals, std::string_view unit, bool plus_sign,
                                 const NumericFormatter& formatter) {
    // A custom formatter replaces everything below, including the unit and the plus sign.
    if (formatter) {
        return formatter(value, decimals);
    }
    const unsigned digits = std::min(decimals, 65535u);
    // The threshold keeps a plus off values that are almost zero. With two decimals and unit "dB",
    // 3.14159 becomes "+3.14 dB".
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
