#pragma once
// The grid painter: the background, the semitone rows tinted by the scale
// with the hovered row and the row lines, the spectrum overlay, the loop
// range and the vertical time grid, in that order.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_spectrum.hpp"

namespace kavri_pitch::canvas {

struct GridScene {
    const CanvasLayout& layout;
    kavri::Rect clip;  // the visible part of the body
    const kavri::ThemePalette& palette;
    const SnapMask& mask;
    const CanvasSpectrum* spectrum = nullptr;
    bool show_spectrum = true;
    std::optional<float> hovered_pitch;  // the pointer's fractional pitch
    LoopRange loop;
};

void paint_canvas_grid(const kavri::Painter& painter, const GridScene& scene);

// How the overlay divides a valid spectrum into columns over `width` points:
// `count` columns of `frames_per_column` frames. None for a record that is
// empty, has fewer than two bins, whose frames × bins overflows or exceeds
// its list, or whose times or frequencies are not finite.
struct SpectrumColumns {
    std::uint64_t frames_per_column = 1;
    std::uint64_t count = 0;
};
std::optional<SpectrumColumns> spectrum_columns(const CanvasSpectrum& spectrum, float width);

}  // namespace kavri_pitch::canvas
