#pragma once
// Colour words of the canvas painters: unmultiplied 0xAARRGGBB constants,
// RGB at an alpha, "scaled by f", and the dark or light choice.

#include <cstdint>

#include "kavri/color.hpp"

namespace kavri_pitch::canvas {

// An unmultiplied 0xAARRGGBB colour, premultiplied.
inline kavri::Color argb(std::uint32_t hex) {
    return kavri::color_from_unmultiplied(static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                                          static_cast<std::uint8_t>(hex), static_cast<std::uint8_t>(hex >> 24));
}

inline kavri::Color rgb_alpha(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return kavri::color_from_unmultiplied(r, g, b, a);
}

// The colour at opacity f: each premultiplied channel × f + 0.5, clamped, truncated.
inline kavri::Color scaled(kavri::Color c, float f) { return kavri::scale_channels(c, f); }

// A value with a dark and a light form.
template <class T>
struct Themed {
    T dark;
    T light;
    const T& in(bool is_dark) const { return is_dark ? dark : light; }
};

inline bool is_black_key(int pitch_class) {
    return pitch_class == 1 || pitch_class == 3 || pitch_class == 6 || pitch_class == 8 || pitch_class == 10;
}

// The pitch class of a MIDI note, 0..11.
inline int pitch_class_of(int pitch) { return ((pitch % 12) + 12) % 12; }

}  // namespace kavri_pitch::canvas
