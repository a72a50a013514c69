#pragma once
// Which pitch detector produced an analysis.

#include <cstdint>

namespace app {

enum class DetectorChoice : std::uint8_t {
    Neural = 0,
    Yin = 1,
};

}  // namespace app
