#pragma once
// Full Unicode lower-casing of UTF-8 text in the root locale.

#include <string>
#include <string_view>

namespace kavri::detail {

std::string lower_case(std::string_view text);

}  // namespace kavri::detail
