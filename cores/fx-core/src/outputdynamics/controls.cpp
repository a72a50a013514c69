/*
 * Describes the peak guard's four controls to a user interface and turns their settings into guard
 * coefficients. Values are cleaned against the table of specs, mapped to and from a 0 to 1
 * position, and written as or read from text. apply_peak_guard_settings then converts decibels,
 * milliseconds and percent into the linear and per-sample numbers the guard runs on.
 */
#include "fx/outputdynamics/controls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace fx {

namespace {

// Natural log of 200, the ratio between the release limits of 1000 and 5 ms.
constexpr float kLn200 = 5.2983174f;

float sanitized(const PeakGuardControlSpec& spec, float value) {
    return std::isfinite(value) ? std::clamp(value, spec.minimum, spec.maximum) : spec.default_value;
}

// A template so that const and mutable settings share one mapping; unknown kinds fall to the
// ceiling, matching normal_kind.
template <class Settings>
auto& field(Settings& s, PeakGuardControl kind) {
    switch (kind) {
        case PeakGuardControl::Release:
            return s.release_ms;
        case PeakGuardControl::Hold:
            return s.hold_ms;
        case PeakGuardControl::AutoRelease:
            return s.auto_release_percent;
        default:
            return s.ceiling_db;
    }
}

// Keeps a kind cast from an arbitrary number from indexing past the four table entries.
PeakGuardControl normal_kind(PeakGuardControl kind) {
    return static_cast<std::uint8_t>(kind) <= 3 ? kind : PeakGuardControl::Ceiling;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_unit_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%'; }

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return trim_end(s);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool unit_accepted(const PeakGuardControlSpec& spec, std::string_view suffix) {
    if (suffix.empty() || equal_ignoring_case(suffix, spec.unit)) return true;
    return spec.unit == "dBFS" && (equal_ignoring_case(suffix, "dB") || equal_ignoring_case(suffix, "dBTP"));
}

// One-pole coefficient of `samples` samples.
float coefficient_of(float samples) { return 1.0f - std::exp(-1.0f / samples); }

}  // namespace

const PeakGuardControlSpec& peak_guard_control_spec(PeakGuardControl kind) noexcept {
    return kPeakGuardControls[static_cast<std::uint8_t>(normal_kind(kind))];
}

// Relies on kPeakGuardControls being in the order of the enum's values, since the index is cast to
// the kind.
void sanitize_peak_guard_settings(PeakGuardSettings& settings) noexcept {
    for (std::uint8_t k = 0; k < kPeakGuardControls.size(); ++k) {
        const auto kind = static_cast<PeakGuardControl>(k);
        field(settings, kind) = sanitized(kPeakGuardControls[k], field(settings, kind));
    }
}

float peak_guard_control_value(const PeakGuardSettings& settings, PeakGuardControl kind) noexcept {
    return field(settings, kind);
}

void set_peak_guard_control(PeakGuardSettings& settings, PeakGuardControl kind, float value) noexcept {
    field(settings, kind) = sanitized(peak_guard_control_spec(kind), value);
}

// Ceiling is linear over -18 to 0 dB, so -9 gives 0.5. Release is logarithmic: 5 ms gives 0, about
// 70.7 gives 0.5 and 1000 gives 1. Hold and auto release divide by 100.
float peak_guard_control_to_normalized(PeakGuardControl kind, float value) noexcept {
    const PeakGuardControlSpec& spec = peak_guard_control_spec(kind);
    const float v = sanitized(spec, value);
    switch (normal_kind(kind)) {
        case PeakGuardControl::Ceiling:
            return (v + 18.0f) / 18.0f;
        case PeakGuardControl::Release:
            return std::log(v / 5.0f) / kLn200;
        default:
            return v / 100.0f;
    }
}

float peak_guard_control_from_normalized(PeakGuardControl kind, float normalized) noexcept {
    const PeakGuardControlSpec& spec = peak_guard_control_spec(kind);
    if (!std::isfinite(normalized)) return spec.default_value;
    const float n = std::clamp(normalized, 0.0f, 1.0f);
    // Log and pow do not round-trip exactly, so the default's own position returns the exact
    // default.
    if (n == peak_guard_control_to_normalized(kind, spec.default_value)) return spec.default_value;
    switch (normal_kind(kind)) {
        case PeakGuardControl::Ceiling:
            return -18.0f + 18.0f * n;
        case PeakGuardControl::Release: {
            const float ms = 5.0f * std::pow(200.0f, n);
            return std::isfinite(ms) ? std::clamp(ms, 5.0f, 1000.0f) : spec.default_value;
        }
        default:
            return 100.0f * n;
    }
}

std::string format_peak_guard_value(const PeakGuardControlSpec& spec, float value) {
    const float v = sanitized(spec, value);
    return fmt::format("{:.{}f}{}{}", v, spec.decimals, spec.unit == "%" ? "" : " ", spec.unit);
}

// Works on a copy of the spec, so the shared table keeps its unit; the number is the same and just
// the label differs.
std::string format_peak_guard_control(PeakGuardControl kind, float value, bool true_peak) {
    PeakGuardControlSpec spec = peak_guard_control_spec(kind);
    if (true_peak && normal_kind(kind) == PeakGuardControl::Ceiling) spec.unit = "dBTP";
    return format_peak_guard_value(spec, value);
}

// Splits off trailing letters or % as the unit, so "-3.5 dB" gives "-3.5" and "dB". Words such as
// "inf" are taken wholly as a unit and refused. The result is not limited to the control's range;
// set_peak_guard_control does that.
std::optional<float> parse_peak_guard_control_text(const PeakGuardControlSpec& spec, std::string_view text) {
    const std::string_view trimmed = trim(text);
    std::size_t split = trimmed.size();
    while (split > 0 && is_unit_char(trimmed[split - 1])) --split;
    if (!unit_accepted(spec, trim(trimmed.substr(split)))) return std::nullopt;
    std::string_view number = trim_end(trimmed.substr(0, split));
    // from_chars takes no plus sign; a second sign after it still fails.
    if (number.starts_with('+') && number.size() > 1 && number[1] != '-' && number[1] != '+') number.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must be used up to its end, so "3,5" and "3 4" fail instead of reading as 3.
    if (number.empty() || error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void apply_peak_guard_settings(PeakGuard& guard, const PeakGuardSettings& settings) noexcept {
    PeakGuardSettings s = settings;
    sanitize_peak_guard_settings(s);
    // The default maps to exactly 0.95, with no rounding from the decibel conversion.
    float ceiling = s.ceiling_db == kDefaultCeilingDb ? 0.95f : std::pow(10.0f, s.ceiling_db / 20.0f);
    if (!std::isfinite(ceiling)) ceiling = 0.95f;
    guard.ceiling = std::clamp(ceiling, 0.01f, 1.0f);

    const float release_samples = std::clamp(s.release_ms, 1.0f, 5000.0f) * guard.sample_rate / 1000.0f;
    guard.release_coefficient = coefficient_of(release_samples);
    guard.slow_release_coefficient = coefficient_of(6.0f * release_samples);

    const double hold = std::round(static_cast<double>(s.hold_ms) * guard.sample_rate / 1000.0);
    // Range is checked before the cast, because converting a double too large for the integer is
    // undefined. 10 ms at 48000 Hz gives 480 samples.
    guard.hold_samples = hold <= 0.0           ? 0u
                         : hold > 4294967040.0 ? std::numeric_limits<std::uint32_t>::max()
                                               : static_cast<std::uint32_t>(hold);
    // A shorter hold takes effect at once: 300 samples left with a new hold of 120 become 120.
    guard.hold_counter = std::min(guard.hold_counter, guard.hold_samples);

    guard.adaptive_amount = s.auto_release_percent * 0.01f;
    // apply_peak_guard stops updating this state while the amount is 0, so an old value would
    // otherwise reappear when auto release is turned up again.
    if (guard.adaptive_amount == 0.0f) guard.adaptive_state = 0.0f;
}

}  // namespace fx
