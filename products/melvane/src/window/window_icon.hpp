#pragma once
// The window icon's PNG bytes, carried in the program (data/icon/melvane-icon.png).

#include <cstdint>
#include <span>

namespace app::detail {

std::span<const std::uint8_t> window_icon_png();

}  // namespace app::detail
