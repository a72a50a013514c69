/*
 * Mixes, shades and composites colours channel by channel, and supplies corner insets and shadow
 * presets. mix_color and shade_color build their result through color_from_unmultiplied, while the
 * other colour functions store the channels as computed, so they are not interchangeable for
 * translucent colours.
 */
#include "kavri/color_mix.hpp"

#include <algorithm>
#include <cmath>

namespace kavri {

namespace {

// Rounds to the nearest byte: 10 and 20 at t = 0.25 give 12.5, stored as 13.
std::uint8_t mix_byte(std::uint8_t a, std::uint8_t b, float t) {
    return clamp_byte(std::round(b * t + a * (1.0f - t)));
}

}  // namespace

Color mix_color(Color a, Color b, float t) {
    // NaN passes through std::clamp unchanged, so it is caught first and yields `a`.
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    const std::uint8_t alpha = mix_byte(a.a, b.a, t);
    return color_from_unmultiplied(mix_byte(a.r, b.r, t), mix_byte(a.g, b.g, t), mix_byte(a.b, b.b, t), alpha);
}

// Unlike mix_color, this uses `t` as given, so the caller keeps it within 0 to 1.
Color blend_channels(Color a, Color b, float t) {
    const auto blend = [t](std::uint8_t x, std::uint8_t y) { return clamp_byte(x * (1.0f - t) + y * t + 0.5f); };
    return {blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b), blend(a.a, b.a)};
}

Color mix_opaque_color(Color a, Color b, float t) {
    return {mix_byte(a.r, b.r, t), mix_byte(a.g, b.g, t), mix_byte(a.b, b.b, t), 255};
}

Color shade_color(Color c, bool toward_black, float t) {
    const float level = toward_black ? 0.0f : 255.0f;
    const auto shade = [&](std::uint8_t v) { return clamp_byte(std::round(v * (1.0f - t) + level * t)); };
    return color_from_unmultiplied(shade(c.r), shade(c.g), shade(c.b), c.a);
}

// Source-over for premultiplied channels, with 127 added to round the division. A top value of 64
// at alpha 128 over 200 gives 100 + 64 = 164. The cap at 255 stops the byte from wrapping.
Color blend_over(Color top, Color bottom) {
    const auto channel = [inv = 255u - top.a](std::uint8_t bottom_v, std::uint8_t top_v) {
        return static_cast<std::uint8_t>(std::min(255u, (bottom_v * inv + 127u) / 255u + top_v));
    };
    return {channel(bottom.r, top.r), channel(bottom.g, top.g), channel(bottom.b, top.b), channel(bottom.a, top.a)};
}

std::pair<Color, Color> color_pair(Color c) { return {c, c}; }

// How far a rounded edge is set in at a given depth. For a radius of 10 at depth 2 it is 10 -
// sqrt(100 - 64) = 4. Where both corners reach the same height, the larger inset wins; radii up to
// 0.2 count as square.
float rounded_corner_inset(float from_top, float from_bottom, float upper_radius, float lower_radius) {
    const auto inset = [](float d, float r) { return r - std::sqrt(std::max(r * r - (r - d) * (r - d), 0.0f)); };
    float result = 0.0f;
    if (upper_radius > 0.2f && from_top < upper_radius) {
        result = std::max(inset(from_top, upper_radius), 0.0f);
    }
    if (lower_radius > 0.2f && from_bottom < lower_radius) {
        result = std::max(result, inset(from_bottom, lower_radius));
    }
    return result;
}

Shadow elevation_shadow(bool dark, std::uint8_t level) {
    struct Row {
        std::uint8_t alpha, offset_y, blur;
    };
    static constexpr Row kLight[] = {{13, 1, 3}, {12, 2, 10}, {36, 14, 36}};
    static constexpr Row kDark[] = {{64, 1, 4}, {72, 4, 14}, {168, 18, 44}};
    // Levels above 2 use the last row, so the index stays within the table.
    const Row& row = (dark ? kDark : kLight)[level > 2 ? 2 : level];
    return Shadow{0, static_cast<std::int8_t>(row.offset_y), row.blur, 0, Color{0, 0, 0, row.alpha}};
}

}  // namespace kavri
