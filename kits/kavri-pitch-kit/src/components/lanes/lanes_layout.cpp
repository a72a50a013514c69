/*
 * Turns sizes, times and lane values into positions by plain arithmetic, with no state kept
 * between calls. lanes_layout splits the area first, and its plot rectangle then feeds the other
 * functions: value_y and value_at_y map values to heights and back, bar_span and bar_hit map note
 * times to x. bar_hit asks bar_span whether a note shows at all before it measures its own, wider
 * span.
 */
#include "components/lanes/lanes_layout.hpp"

#include <algorithm>
#include <cmath>

namespace kavri_pitch::lanes {

namespace {

// Linear map from time to x. A time outside the window gives an x outside the plot, unclamped; the
// floor on the span keeps a zero-length window from dividing by zero.
float x_at(TimeWindow window, const kavri::Rect& plot, double t) {
    const double span = std::max(window.span, 0.000001);
    return static_cast<float>(plot.left + (t - window.start) / span * plot.width());
}

}  // namespace

LanesLayout lanes_layout(kavri::Point origin, float available_width, float available_height, float key_column_width) {
    // NaN is tested first because std::max(NaN, 180) would return the NaN.
    const float width = std::isnan(available_width) ? 180.0f : std::max(available_width, 180.0f);
    const float height = std::isnan(available_height) ? 84.0f : std::clamp(available_height, 84.0f, 200.0f);
    // The cap leaves 20 for the plot: at width 180 the column is at most 160.
    const float column = std::isfinite(key_column_width) ? std::clamp(key_column_width, 0.0f, width - 20.0f) : 64.0f;
    LanesLayout layout;
    layout.strip = {origin.x, origin.y, origin.x + width, origin.y + height};
    layout.column = {origin.x, origin.y, origin.x + column, origin.y + height};
    // The plot stops 27 short of the strip's right edge unless that leaves it under 20 wide. With
    // origin 0, width 180 and column 160, 153 loses to 180, so the plot runs from 160 to 180.
    const float plot_right = std::max(layout.column.right + 20.0f, layout.strip.right - 27.0f);
    layout.plot = {layout.column.right, origin.y + kPlotInset, plot_right, origin.y + height - kPlotInset};
    return layout;
}

float tab_width(float key_column_width) { return std::max(key_column_width - 8.0f, 40.0f); }

float value_y(const kavri::Rect& plot, const canvas::LaneSpec& spec, float v) {
    // Needs spec.max to differ from spec.min, since their difference is the divisor.
    const float t = (canvas::clamp_lane_value(spec.kind, v) - spec.min) / (spec.max - spec.min);
    return plot.bottom - t * plot.height();
}

float value_at_y(const kavri::Rect& plot, const canvas::LaneSpec& spec, float y) {
    // Clamping makes a pointer above the plot read as the maximum and one below it as the minimum.
    // A NaN y passes through the clamp and ends at the default below.
    const float t = std::clamp((plot.bottom - y) / std::max(plot.height(), 1.0f), 0.0f, 1.0f);
    const float v = spec.min + t * (spec.max - spec.min);
    return std::isfinite(v) ? v : spec.default_value;
}

std::optional<BarSpan> bar_span(const NoteBlob& note, TimeWindow window, const kavri::Rect& plot) {
    // Both comparisons are strict, so a note that just touches an edge of the window still gets a
    // bar.
    if (!std::isfinite(note.start) || !std::isfinite(note.end) || note.end < window.start ||
        note.start > window.start + window.span) {
        return std::nullopt;
    }
    const float left = x_at(window, plot, note.start);
    return BarSpan{left, std::max(x_at(window, plot, note.end), left + 6.0f)};
}

bool bar_hit(const NoteBlob& note, TimeWindow window, const kavri::Rect& plot, float x) {
    if (!bar_span(note, window, plot)) {
        return false;
    }
    // The span is measured again because a hit needs at least 10 of width where the drawn bar
    // needs 6. A zero-length note at x 100 is drawn from 100 to 106 but hit from 97 to 113.
    const float left = x_at(window, plot, note.start);
    const float right = std::max(x_at(window, plot, note.end), left + 10.0f);
    return x >= left - 3.0f && x <= right + 3.0f;
}

std::string drag_value_label(LaneKind lane, float value, std::size_t count) {
    std::string text = canvas::format_lane_value(lane, value);
    if (count > 1) {
        text += " (" + canvas::number_text(static_cast<double>(count), 0) + ")";
    }
    return text;
}

}  // namespace kavri_pitch::lanes
