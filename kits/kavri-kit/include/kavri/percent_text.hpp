#pragma once
// Percentages as text in the UI language.

#include <cstdint>
#include <string>

#include "kavri/ui_language.hpp"

namespace kavri {

// The decimal value and "%"; German, French, Spanish and Russian put a
// no-break space (U+00A0) before the sign.
std::string format_percent(UiLanguage language, std::uint32_t value);

}  // namespace kavri
