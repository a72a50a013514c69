/*
 * Does the arithmetic on 8-bit colours whose channels are stored multiplied by alpha. Conversions
 * to and from ImGui's packed colours pass through the unmultiplied form, while the scaling
 * functions work on the stored channels and scale alpha along with them.
 */
#include "kavri/color.hpp"

#include <algorithm>
#include <cmath>

namespace kavri {

namespace {

float srgb_to_linear(float v) {
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

// Goes through the unmultiplied form so that the old alpha is not applied twice. A fully
// transparent colour has no hue left to recover.
Color with_alpha(Color c, std::uint8_t alpha) {
    const Color u = unmultiplied(c);
    return color_from_unmultiplied(u.r, u.g, u.b, alpha);
}

std::uint8_t clamp_byte(float v) {
    // Written as a negation so that NaN also ends up as 0. The cast below truncates, so callers
    // round or add 0.5 first.
    if (!(v > 0.0f)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

Color scale_channels(Color c, float factor) {
    const auto scale = [factor](std::uint8_t v) { return clamp_byte(v * factor + 0.5f); };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

Color color_from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) {
        return kTransparent;
    }
    if (a == 255) {
        return {r, g, b, 255};
    }
    // Integer form of c * a / 255 rounded to nearest. For c = 200 and a = 128, (51200 + 255) / 510
    // gives 100.
    const auto premultiply = [a](std::uint8_t c) {
        return static_cast<std::uint8_t>((2u * c * a + 255u) / 510u);
    };
    return {premultiply(r), premultiply(g), premultiply(b), a};
}

Color unmultiplied(Color c) {
    if (c.a == 0) {
        return kTransparent;
    }
    if (c.a == 255) {
        return c;
    }
    // Undoes the premultiplication only approximately: 100 at alpha 128 comes back as 199, not
    // 200, and the loss grows as alpha falls.
    const auto divide = [a = c.a](std::uint8_t v) { return clamp_byte(v * 255.0f / a + 0.5f); };
    return {divide(c.r), divide(c.g), divide(c.b), c.a};
}

// Red goes in the lowest byte and alpha in the highest, ImGui's default packing; from_imgui_color
// reads the same order.
std::uint32_t to_imgui_color(Color c) {
    const Color s = unmultiplied(c);
    return static_cast<std::uint32_t>(s.r) | static_cast<std::uint32_t>(s.g) << 8 |
           static_cast<std::uint32_t>(s.b) << 16 | static_cast<std::uint32_t>(s.a) << 24;
}

Color from_imgui_color(std::uint32_t packed) {
    return color_from_unmultiplied(static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                                   static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24));
}

Color from_imgui_float_color(float r, float g, float b, float a) {
    const auto byte = [](float v) { return clamp_byte(v * 255.0f + 0.5f); };
    return color_from_unmultiplied(byte(r), byte(g), byte(b), byte(a));
}

// Can only fade: factors above 1 count as 1, and NaN or infinity gives transparent.
Color scale_opacity(Color c, float factor) {
    if (!std::isfinite(factor)) {
        return kTransparent;
    }
    const float f = std::clamp(factor, 0.0f, 1.0f);
    const auto scale = [f](std::uint8_t v) { return clamp_byte(std::round(v * f)); };
    return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

// Scales the colour channels in linear light but alpha directly, so the two diverge: opaque white
// at 0.5 becomes channels of 188 with alpha 128. Factors above 1 brighten until each channel
// reaches its cap.
Color scale_linear(Color c, float factor) {
    if (!std::isfinite(factor)) {
        return kTransparent;
    }
    const float f = std::max(factor, 0.0f);
    const auto scale = [f](std::uint8_t v) {
        return clamp_byte(std::round(linear_to_srgb(std::min(srgb_to_linear(v / 255.0f) * f, 1.0f)) * 255.0f));
    };
    const std::uint8_t alpha = clamp_byte(std::round(std::min(c.a / 255.0f * f, 1.0f) * 255.0f));
    return {scale(c.r), scale(c.g), scale(c.b), alpha};
}

}  // namespace kavri
