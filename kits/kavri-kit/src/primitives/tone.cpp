#include "kavri/tone.hpp"

namespace kavri {

Color tone_dot_color(const ThemePalette& palette, Tone tone) {
    switch (tone) {
        case Tone::Neutral:
            return palette.weak_text;
        case Tone::Accent:
            return palette.accent;
        case Tone::Success:
            return palette.success;
        case Tone::Warning:
            return palette.warning;
        case Tone::Danger:
            return palette.danger;
        default:
            return kTransparent;
    }
}

}  // namespace kavri
