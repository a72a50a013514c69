#pragma once
// The application mark's shapes and colours for a rectangle and a palette.

#include <array>
#include <cstdint>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri_pitch::mark {

struct StaffLine {
    kavri::Point from;
    kavri::Point to;
};

struct MarkGeometry {
    float unit = 0.5f;             // u = max(min(w, h) / 20, 0.5)
    std::uint8_t tile_radius = 3;  // round(5 u) within 3..12
    float tile_stroke = 1.0f;      // u within 1..1.8
    std::array<StaffLine, 3> staff{};
    float staff_width = 0.6f;  // max(0.7 u, 0.6)
    kavri::Rect first_note;
    kavri::Rect second_note;
    std::uint8_t note_radius = 1;  // round(2.4 u) within 1..6
    std::array<kavri::Point, 6> curve{};
    float curve_width = 1.0f;  // max(1.25 u, 1)
};

MarkGeometry mark_geometry(const kavri::Rect& rect);

struct MarkColours {
    kavri::Color tile;
    kavri::Color outline;
    kavri::Color staff;
    kavri::Color first_note;
    kavri::Color second_note;
    kavri::Color curve;
    friend bool operator==(const MarkColours&, const MarkColours&) = default;
};

MarkColours mark_colours(const kavri::ThemePalette& palette);

}  // namespace kavri_pitch::mark
