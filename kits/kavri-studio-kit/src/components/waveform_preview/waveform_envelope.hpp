#pragma once
// The dB envelope styles: grid, labels, and the peak and RMS meshes.

#include <optional>
#include <span>

#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"
#include "waveform_geometry.hpp"

namespace kavri_studio::detail {

// Grid and labels always; the data only for a visible span, non-empty peaks
// and a plot wider than 1 px.
void paint_waveform_envelope(const kavri::Painter& painter, const kavri::Rect& widget, const kavri::Rect& plot,
                             std::span<const float> peaks, std::span<const float> rms, std::optional<ViewSpan> view,
                             WaveformStyle style, const kavri::ThemePalette& palette);

}  // namespace kavri_studio::detail
