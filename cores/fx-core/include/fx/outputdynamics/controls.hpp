#pragma once
// The peak-guard section of the rack's master: its record, the four controls
// (plain values, the host's normalised scale, display and typed text) and
// their application to a sample-peak guard. The controls are pure functions
// of their arguments [any-thread]; apply_peak_guard_settings runs between
// frames on the guard's audio thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fx/output_dynamics.hpp"

namespace fx {

enum class GuardMode : std::uint8_t {
    Live = 0,      // "live": the sample-peak guard, no latency
    TruePeak = 1,  // "truePeak": the look-ahead true-peak limiter, 384 frames of latency
};

// 20 log10(0.95) in single precision: the ceiling every guard starts from.
inline constexpr float kDefaultCeilingDb = -0.445528f;

struct PeakGuardSettings {
    float ceiling_db = kDefaultCeilingDb;  // -18..0, dBFS (dBTP in true-peak mode)
    float release_ms = 60.0f;              // 5..1000
    float hold_ms = 0.0f;                  // 0..100
    float auto_release_percent = 0.0f;     // 0..100
    GuardMode mode = GuardMode::Live;

    friend bool operator==(const PeakGuardSettings&, const PeakGuardSettings&) = default;
};

enum class PeakGuardControl : std::uint8_t { Ceiling = 0, Release = 1, Hold = 2, AutoRelease = 3 };

// What the host and the editor show of one control.
struct PeakGuardControlSpec {
    std::string_view label;
    std::string_view unit;  // the ceiling's "dBFS" reads "dBTP" in true-peak mode
    std::uint32_t decimals = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float default_value = 0.0f;
};

inline constexpr std::array<PeakGuardControlSpec, 4> kPeakGuardControls{{
    {"Ceiling", "dBFS", 2, -18.0f, 0.0f, kDefaultCeilingDb},
    {"Release", "ms", 0, 5.0f, 1000.0f, 60.0f},
    {"Hold", "ms", 0, 0.0f, 100.0f, 0.0f},
    {"Auto Release", "%", 0, 0.0f, 100.0f, 0.0f},
}};

// The description of `kind`; a number outside 0..3 names the ceiling.
const PeakGuardControlSpec& peak_guard_control_spec(PeakGuardControl kind) noexcept;

// Each non-finite number becomes its default, each finite one is clamped to
// its range; the mode stays.
void sanitize_peak_guard_settings(PeakGuardSettings& settings) noexcept;

// The field of `kind`; a number outside 0..3 names the ceiling.
float peak_guard_control_value(const PeakGuardSettings& settings, PeakGuardControl kind) noexcept;

// Stores `value` into the field of `kind` by that field's rule.
void set_peak_guard_control(PeakGuardSettings& settings, PeakGuardControl kind, float value) noexcept;

// Plain value to the host's 0..1 scale and back. The ceiling is linear over
// -18..0 dB, the release logarithmic over 5..1000 ms, hold and auto release
// linear over 0..100. The normalised default maps back to the default exactly.
float peak_guard_control_to_normalized(PeakGuardControl kind, float value) noexcept;
float peak_guard_control_from_normalized(PeakGuardControl kind, float normalized) noexcept;

// "-0.45 dBFS", "60 ms", "35%": the clamped value (non-finite: the default)
// with the control's decimals and unit.
std::string format_peak_guard_value(const PeakGuardControlSpec& spec, float value);
std::string format_peak_guard_control(PeakGuardControl kind, float value, bool true_peak);

// A value typed against a control: a number, optionally followed by the
// control's unit in any letter case ("dB" and "dBTP" also for "dBFS"). Not
// clamped; nothing when the text does not read as a finite number.
[[nodiscard]] std::optional<float> parse_peak_guard_control_text(const PeakGuardControlSpec& spec,
                                                                 std::string_view text);

// [audio-thread] Configures `guard` from `settings` (the mode is not read),
// keeping its gain and envelope, the hold counter shortened to the new hold.
void apply_peak_guard_settings(PeakGuard& guard, const PeakGuardSettings& settings) noexcept;

}  // namespace fx
