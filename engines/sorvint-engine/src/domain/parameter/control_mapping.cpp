/*
 * Converts a control's value between three forms: the stored number, a position from 0 to 1, and
 * display text. The ParamSpec passed in decides the path, with choices handled as option indices
 * and numbers on a linear or logarithmic scale. Numeric values pass through param_spec_clamp
 * before they are scaled, shown or returned from parsing. Both scaling directions take their
 * logarithmic bounds from log_range, which keeps them inverse to each other. Nothing is stored
 * between calls.
 */
#include "rack/domain/parameter/control_mapping.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "domain/parameter/number_text.hpp"

namespace rack {

namespace {

// A span this small counts as empty, which keeps param_spec_normalize from dividing by zero.
constexpr float kEmptyRange = 1.1920929e-7f;
constexpr std::string_view kNoOption = "\u2014";

// An empty list gives 0, because size() - 1 would wrap around to a huge unsigned number.
float last_index(const ParamSpec& spec) {
    return spec.options.empty() ? 0.0f : static_cast<float>(spec.options.size() - 1);
}

// The log scale's bounds: a minimum of at least 0.0001 and a maximum above it.
struct LogRange {
    double low;
    double high;
};
LogRange log_range(const ParamSpec& spec) {
    const double low = std::max(static_cast<double>(spec.min), 0.0001);
    double high = spec.max;
    // Keeps log(high) - log(low) above zero, since param_spec_normalize divides by it. With min
    // and max both 0, low is 0.0001 and high 0.00010001.
    if (std::isnan(high) || high < 1.0001 * low) high = 1.0001 * low;
    return {low, high};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only A to Z are folded, so other characters must match byte for byte.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.'; }

// The leading run of number characters, read whole as one number.
std::optional<float> leading_number(std::string_view text) {
    std::string run;
    for (char c : text) {
        if (!is_number_char(c)) break;
        // A comma is read as a decimal point, so "3,5 dB" becomes 3.5. It is no thousands
        // separator: "1,000.5" turns into "1.000.5" and is refused below.
        run.push_back(c == ',' ? '.' : c);
    }
    std::string_view number = run;
    // from_chars takes no plus sign; a sign after it must still fail.
    if (number.size() > 1 && number[0] == '+' && number[1] != '+' && number[1] != '-') number.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole run has to be used up: "1-2" stops at the minus sign and gives no value instead of
    // 1.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string percent_text(float value) {
    const float percent = value * 100.0f;
    // The tolerance absorbs float error from the multiplication. 0.5 is shown without decimals as
    // 50%, 0.125 with one as 12.5%.
    const bool whole = std::fabs(percent - std::round(percent)) <= 0.001f;
    return detail::fixed_text(percent, whole ? 0 : 1) + "%";
}

}  // namespace

// A non-finite value becomes the default, which is returned without limiting. The range must have
// min no greater than max, as std::clamp requires.
float param_spec_clamp(const ParamSpec& spec, float value) noexcept {
    if (!std::isfinite(value)) return spec.default_value;
    // Adding +0 turns a rounded -0 into the index 0 itself.
    if (spec.value_kind == ValueKind::Choice) return std::clamp(std::round(value), 0.0f, last_index(spec)) + 0.0f;
    return std::clamp(value, spec.min, spec.max);
}

float param_spec_normalize(const ParamSpec& spec, float value) noexcept {
    const float v = param_spec_clamp(spec, value);
    // With five options index 2 gives 2 / 4 = 0.5. Fewer than two options leave no span, and a
    // single one would divide 0 by 0.
    if (spec.value_kind == ValueKind::Choice) return spec.options.size() < 2 ? 0.0f : v / last_index(spec);
    if (std::fabs(spec.max - spec.min) <= kEmptyRange) return 0.0f;
    if (spec.logarithmic) {
        const auto [low, high] = log_range(spec);
        const double x = std::max(static_cast<double>(v), low);
        // On a range of 20 to 20000, 200 gives log(10) / log(1000), one third of the way.
        return static_cast<float>((std::log(x) - std::log(low)) / (std::log(high) - std::log(low)));
    }
    return (v - spec.min) / (spec.max - spec.min);
}

float param_spec_denormalize(const ParamSpec& spec, float normalized) noexcept {
    // A non-finite position counts as 0, the low end.
    const float n = std::isfinite(normalized) ? std::clamp(normalized, 0.0f, 1.0f) : 0.0f;
    if (spec.value_kind == ValueKind::Choice)
        return std::clamp(std::round(n * last_index(spec)), 0.0f, last_index(spec)) + 0.0f;
    float value = 0.0f;
    if (spec.logarithmic) {
        const auto [low, high] = log_range(spec);
        // The reverse of the logarithm in param_spec_normalize: one third of 20 to 20000 gives 20
        // · 1000^(1/3) = 200.
        value = static_cast<float>(std::exp(std::log(low) + n * (std::log(high) - std::log(low))));
    } else {
        value = spec.min + n * (spec.max - spec.min);
    }
    // Rounding in exp and log can land just outside the range, so the result is limited once more.
    return std::clamp(value, spec.min, spec.max);
}

std::string param_value_text(const ParamSpec& spec, float value) {
    if (spec.value_kind == ValueKind::Choice) {
        // Not limited to the options: a stored index outside them shows as such.
        const float index = std::isfinite(value) ? std::round(value) : spec.default_value;
        if (index < 0.0f || index >= static_cast<float>(spec.options.size())) return std::string(kNoOption);
        return std::string(spec.options[detail::saturating_cast<std::size_t>(index)]);
    }
    const float v = param_spec_clamp(spec, value);
    // An exact comparison, so a value merely close to the default still shows its number.
    if (spec.off_at_default && v == spec.default_value) return "Off";
    switch (spec.unit) {
        case Unit::Db:
            return detail::fixed_text(v, 1) + " dB";
        case Unit::Hz:
            // The unrounded value picks the precision, so 9.999 still gets two decimals.
            return detail::fixed_text(v, std::fabs(v) < 10.0f ? 2 : 0) + " Hz";
        case Unit::Ms:
            return detail::fixed_text(v, std::fabs(v) < 100.0f ? 1 : 0) + " ms";
        case Unit::S:
            return detail::fixed_text(v, 2) + " s";
        case Unit::Percent:
            return percent_text(v);
        case Unit::Ratio:
            return detail::fixed_text(v, 1) + ":1";
        case Unit::Semitones:
            return detail::fixed_text(v, 0) + " st";
        case Unit::Cents:
            return detail::fixed_text(v, 1) + " ct";
        case Unit::Degrees:
            return detail::fixed_text(v, 0) + "\u00b0";
        case Unit::None:
            break;
    }
    return detail::fixed_text(v, 2);
}

std::optional<float> param_spec_parse_text(const ParamSpec& spec, std::string_view text) {
    const std::string_view trimmed = trim(text);
    if (spec.off_at_default) {
        if (trimmed.empty()) return std::nullopt;
        // Tested before the options, so "off" gives the default even on a choice control.
        if (equal_ignoring_ascii_case(trimmed, "off")) return spec.default_value;
    }
    if (spec.value_kind == ValueKind::Choice) {
        for (std::size_t i = 0; i < spec.options.size(); ++i) {
            if (equal_ignoring_ascii_case(trimmed, spec.options[i])) return static_cast<float>(i);
        }
        return std::nullopt;
    }
    // Text after the number is ignored and no unit is converted: "120 Hz" and "120" read the same.
    auto value = leading_number(trimmed);
    if (!value) return std::nullopt;
    // Percent controls hold fractions, so "50%" becomes 0.5. This comes before the limiting
    // because min and max are fractions too.
    if (spec.unit == Unit::Percent) *value /= 100.0f;
    return param_spec_clamp(spec, *value);
}

}  // namespace rack
