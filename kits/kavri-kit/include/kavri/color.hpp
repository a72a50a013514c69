#pragma once
// The kit's colour: 8-bit RGBA with premultiplied alpha. ImGui's straight-alpha
// ImU32 appears only at the painter's boundary (to_imgui_color).

#include <cstdint>

namespace kavri {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    // An opaque colour from 0xRRGGBB.
    static constexpr Color rgb(std::uint32_t hex) {
        return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), 255};
    }

    friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color kTransparent{};

// From unmultiplied channels and alpha: alpha 0 is fully transparent, 255
// keeps the channels, any other alpha multiplies each channel by a / 255
// rounded half up.
Color color_from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The channels divided by alpha (channel × 255 / alpha + 0.5, clamped); the
// alpha stays. Fully transparent gives all zero.
Color unmultiplied(Color c);

// ImGui's straight-alpha packed colour (IM_COL32 layout) and back.
std::uint32_t to_imgui_color(Color c);
Color from_imgui_color(std::uint32_t packed);
// From ImGui's float colour (straight alpha, 0..1 per channel, rounded).
Color from_imgui_float_color(float r, float g, float b, float a);

// `c`'s red, green and blue taken unmultiplied with alpha `alpha`.
Color with_alpha(Color c, std::uint8_t alpha);

// A float limited to 0..255 and truncated to a byte (NaN gives 0).
std::uint8_t clamp_byte(float v);

// All four channels multiplied by `factor`: x × factor + 0.5, clamped.
Color scale_channels(Color c, float factor);

// Opacity: the four premultiplied channels multiplied by `factor` and rounded
// (factor clamped to 0..1; a non-finite factor gives transparent).
Color scale_opacity(Color c, float factor);

// The colour scaled in linear light: converted from sRGB to linear RGBA,
// multiplied by `factor` (clamped at 0), converted back and clamped.
Color scale_linear(Color c, float factor);

}  // namespace kavri
