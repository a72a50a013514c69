#pragma once
// How the edit controller describes and converts the 225 host parameters:
// their ParameterInfo records, display texts, typed texts and plain values.
// [any-thread]; the text functions allocate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rack/domain/rack/rack_state.hpp"
#include "vst3/controller.h"

namespace sorvint {

// The record of parameter `index` (< 225).
void fill_parameter_info(std::uint32_t index, Vst3ParameterInfo& info);

// The host unit of a parameter: its module's unit, else the master unit 17.
std::int32_t parameter_unit_id(std::uint32_t index) noexcept;

// The text of `normalized` for parameter `index` over `rack` (other values
// of the rack matter where the display rules read them).
std::string parameter_display_text(std::uint32_t index, float normalized, rack::RackState rack);

// The normalised value a typed text stands for, by the parameter's kind;
// nothing when the text does not parse. The text is already trimmed.
std::optional<double> param_value_from_text(std::uint32_t index, std::string_view text);

// The UTF-8 form of a zero-terminated UTF-16 text of at most `capacity`
// units; nothing when no zero comes within them or a surrogate is unpaired.
std::optional<std::string> utf16_field_to_utf8(const vst3_char16* text, std::size_t capacity);

// Plain values of the host's normalised values and back; an index or control
// that has no plain form returns the input. Results pass through float.
double normalized_param_to_plain(std::uint32_t index, double normalized) noexcept;
double plain_param_to_normalized(std::uint32_t index, double plain) noexcept;

}  // namespace sorvint
