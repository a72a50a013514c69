/*
 * Gives each mixdown error its fixed text; the views point at string literals, so they stay valid
 * for the whole run.
 */
#include "mix/mixdown_error.hpp"

namespace mix {

std::string_view message(MixdownError error) {
    switch (error) {
    case MixdownError::Controls: return "stem fader must be in 0..=16 and pan in -1..=1";
    case MixdownError::Audio: return "stem PCM must be finite mono or stereo at the mix sample rate";
    case MixdownError::Ceiling: return "mix peak ceiling must be positive and at most full scale";
    case MixdownError::Capacity: return "requested stereo output exceeds the mixdown memory budget";
    case MixdownError::Numeric: return "floating-point mix exceeds representable PCM range";
    case MixdownError::Cancelled: return "mixdown cancelled";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return {};
}

}  // namespace mix
