#pragma once
// The dry/wet blend at the end of a modulation processor's frame.
// [audio-thread]

#include <array>

#include "fx/subnormal.hpp"

namespace fx {

// The dry frame itself at mix 0; otherwise (1 - mix) x dry + mix x wet per
// channel, a subnormal result as 0.
inline std::array<float, 2> mix_dry_wet(double mix, float left, float right, float wet_left, float wet_right) noexcept {
    if (mix == 0.0) return {left, right};
    return {flush_subnormal(static_cast<float>((1.0 - mix) * left + mix * wet_left)),
            flush_subnormal(static_cast<float>((1.0 - mix) * right + mix * wet_right))};
}

}  // namespace fx
