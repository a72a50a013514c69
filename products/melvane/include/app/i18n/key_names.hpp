#pragma once
// The names of pitch classes, keys and scale kinds, in the catalogue's language.

#include <cstdint>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"

namespace app {

// "C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B" for
// `pitch_class` modulo 12.
std::string_view tonic_name(std::uint8_t pitch_class);

// The tonic's name, a space and "scale.major" (mode 0) or "scale.minor"
// (mode 1) from `catalog`; the tonic's name alone for other modes.
std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog);

// The catalogue text of a scale kind tag: 1 "scale.major" .. 13
// "scale.custom"; every other value, 0 included, "scale.chromatic".
std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog);

}  // namespace app
