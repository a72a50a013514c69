#pragma once
// The grid's third step, for a present spectrum with the toggle on.

#include "components/canvas/grid/grid.hpp"

namespace kavri_pitch::canvas {

void paint_spectrum_overlay(const kavri::Painter& painter, const GridScene& scene, const CanvasSpectrum& spectrum);

}  // namespace kavri_pitch::canvas
