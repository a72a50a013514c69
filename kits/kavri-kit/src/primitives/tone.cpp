/*
 * Turns a tone into a palette colour for its dot, a colour for its text and an icon number,
 * keeping no state between calls.
 */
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

Color tone_text_color(const ThemePalette& palette, Tone tone) {
    // Accent alone has a text colour of its own; Neutral text comes out as weak_text, and a tone
    // not listed above as kTransparent.
    return tone == Tone::Accent ? palette.accent_text : tone_dot_color(palette, tone);
}

std::uint8_t tone_default_icon(Tone tone) {
    switch (tone) {
        case Tone::Neutral:
        case Tone::Accent:
            return 132;
        case Tone::Success:
            return 131;
        case Tone::Warning:
            return 133;
        case Tone::Danger:
            return 134;
        default:
            return 230;
    }
}

}  // namespace kavri
