#pragma once
// The failures of the stem mixdown.

#include <cstdint>
#include <string_view>

namespace mix {

enum class MixdownError : std::uint8_t {
    Controls = 0,  // a fader or pan out of range
    Audio = 1,     // a stem's PCM is not finite mono or stereo at the mix rate
    Ceiling = 2,   // the peak ceiling is not in (0, 1]
    Capacity = 3,  // the output exceeds the memory budget or cannot be allocated
    Numeric = 4,   // a mixed sample beyond the float range
    Cancelled = 5,
};

std::string_view message(MixdownError error);

}  // namespace mix
