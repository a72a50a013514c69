/*
 * Accepts faders from 0 to 16 and pans from -1 to 1; NaN fails the comparisons.
 */
#include "mix/stem_settings.hpp"

#include <cmath>

namespace mix {

bool stem_settings_valid(float fader, float pan) {
    return fader >= 0.0f && fader <= 16.0f && std::abs(pan) <= 1.0f;
}

}  // namespace mix
