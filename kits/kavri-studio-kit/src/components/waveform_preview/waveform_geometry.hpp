#pragma once
// The preview's geometry, apart from painting: the plot rectangle, the
// visible part of the data, the bar levels per column and the envelope's
// columns with their dB heights.

#include <optional>
#include <span>
#include <vector>

#include "kavri/shapes.hpp"
#include "kavri_studio/waveform_preview.hpp"

namespace kavri_studio::detail {

// Width of the envelope's dB label gutter, px.
inline constexpr float kLabelGutter = 37.0f;
// The envelope's floor, dBFS.
inline constexpr float kFloorDb = -72.0f;

// Whether the envelope's dB labels fit in a widget of this size.
bool shows_db_labels(const kavri::Rect& widget);

// The widget rectangle less 4 px at top and bottom and the insets (the left
// one with the label gutter of the envelope styles), each at most half the width.
kavri::Rect plot_rect(const kavri::Rect& widget, WaveformStyle style, float inset_left, float inset_right);

// The visible part of the data: both bounds clamped to 0..1 and ordered; none
// when a bound is not finite or the span is below 1e-9.
struct ViewSpan {
    double start = 0.0;
    double end = 1.0;
};
std::optional<ViewSpan> visible_span(double view_start, double view_end);

// Bars: one level per 2.5-px column, the largest min(|v|, 1) over the finite
// peaks of the column's bins (0 when none).
std::vector<float> bar_levels(std::span<const float> peaks, ViewSpan view, float plot_width);

// The height above the centre of `level_db`: 0 at -72 dBFS and below, `half`
// at 0 dBFS and above.
float db_offset(float level_db, float half);

// One column of the envelope: its x range and the peak and RMS heights above
// the centre (0: nothing drawn).
struct EnvelopeColumn {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float peak = 0.0f;
    float rms = 0.0f;
};
// The columns of `plot` with a peak quad; `rms` counts only when as long as `peaks`.
std::vector<EnvelopeColumn> envelope_columns(std::span<const float> peaks, std::span<const float> rms, ViewSpan view,
                                             const kavri::Rect& plot);

}  // namespace kavri_studio::detail
