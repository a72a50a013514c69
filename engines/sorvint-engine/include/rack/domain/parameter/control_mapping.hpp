#pragma once
// One control's value through its ParamSpec: clamping, the host's 0..1 scale
// and back, the value text and typed text. Pure [any-thread]; only the two
// text functions allocate.

#include <optional>
#include <string>
#include <string_view>

#include "rack/domain/rack/param_spec.hpp"

namespace rack {

// Non-finite → the default; a choice rounds to the nearest index (halves away
// from zero) within 0..options-1; a number is limited to min..max.
float param_spec_clamp(const ParamSpec& spec, float value) noexcept;
// The clamped value on 0..1: index / (options-1) for a choice (0 with fewer
// than two options), linear or logarithmic over the range (0 for an empty range).
float param_spec_normalize(const ParamSpec& spec, float value) noexcept;
// The inverse; a non-finite normalised value counts as 0.
float param_spec_denormalize(const ParamSpec& spec, float normalized) noexcept;

// "4.0 ms", "130 ms", "35.5%", "-3.5 dB", "Off" exactly at an off-at-default
// control's default, the option label of a choice ("—" for an index outside
// its options).
std::string param_value_text(const ParamSpec& spec, float value);
// A typed value: an option label in any letter case, "off" for an
// off-at-default control, or a leading number ("1,5 kHz" reads 1.5; a % control
// divides by 100), clamped. Nothing when the text does not give a value.
std::optional<float> param_spec_parse_text(const ParamSpec& spec, std::string_view text);

}  // namespace rack
