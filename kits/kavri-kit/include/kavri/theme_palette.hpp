#pragma once
// The palette every kit widget draws with, its two bases and four accents.

#include <cstdint>

#include "kavri/color.hpp"

namespace kavri {

// 0 follows the operating system, 1 light, any other value dark (the application stores 2).
enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };

// Any value above 3 reads as Blue.
enum class AccentColor : std::uint8_t { Blue = 0, Teal = 1, Orange = 2, Graphite = 3 };

// The four one-byte choices of theme_for_appearance, in packing order (low byte first).
struct ThemeRequest {
    bool large_controls = true;
    bool reduced_motion = false;
    Appearance appearance = Appearance::System;
    AccentColor accent = AccentColor::Blue;

    std::uint32_t packed() const;
    static ThemeRequest unpack(std::uint32_t bits);
};

struct ThemePalette {
    Color window;       // main panel background
    Color surface;      // faint fills, resting controls
    Color raised;       // floating windows, text-input background
    Color text;
    Color weak_text;    // secondary text
    Color edge;         // borders, separators
    Color accent;
    Color accent_text;  // links, accent-coloured text, hover strokes
    Color on_accent;    // text on an accent fill
    Color accent_tint;  // selected and active fills, derived from surface and accent
    Color control;      // hover and pressed fills
    Color danger;
    Color success;
    Color warning;
    bool reduced_motion = false;  // animations snap to their targets, loops stop
    bool dark = false;            // built on the dark base
    bool large_controls = true;   // 28-point interaction height (else 24)

    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

// The bases, each with the blue accent and its tint.
ThemePalette dark_palette_base();
ThemePalette light_palette_base();

// Sets accent, accent text, on-accent (white) and the tint (surface mixed
// toward the accent by 0.14 dark, 0.08 light); nothing else changes.
ThemePalette apply_accent(ThemePalette palette, AccentColor accent);

// The tint factor of a dark or light palette.
inline float accent_tint_factor(bool dark) { return dark ? 0.14f : 0.08f; }

}  // namespace kavri
