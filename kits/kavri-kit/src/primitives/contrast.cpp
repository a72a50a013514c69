/*
 * Measures contrast between two colours from their relative luminance, and moves a colour toward
 * white or black until it stands out enough from its background. Black on white gives 1.05 / 0.05
 * = 21, and the order of the two colours does not matter. The adjustment stops after 32 mixes at
 * the latest, so the result may still miss a very high ratio.
 */
#include "kavri/contrast.hpp"

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

float linear_channel(std::uint8_t value) {
    const float c = static_cast<float>(value) / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

constexpr int kMaxContrastMixes = 32;
constexpr float kContrastMixStep = 0.15f;

}  // namespace

float relative_luminance(Color color) {
    return 0.2126f * linear_channel(color.r) + 0.7152f * linear_channel(color.g) + 0.0722f * linear_channel(color.b);
}

float contrast_ratio(Color a, Color b) {
    const float la = relative_luminance(a);
    const float lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color ensure_contrast(Color color, Color background, float ratio) {
    const Color target = relative_luminance(background) <= 0.4f ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
    for (int i = 0; i < kMaxContrastMixes; ++i) {
        if (contrast_ratio(color, background) >= ratio) break;
        const Color next = mix_color(color, target, kContrastMixStep);
        // An unchanged mix would repeat on every later pass, so the loop ends here.
        if (next == color) break;
        color = next;
    }
    return color;
}

Color ensure_text_contrast(Color color, Color background) { return ensure_contrast(color, background, kTextContrast); }

Color palette_tint(const ThemePalette& palette) { return mix_color(palette.window, palette.text, 0.1f); }

}  // namespace kavri
