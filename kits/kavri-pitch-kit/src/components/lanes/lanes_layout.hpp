#pragma once
// Where the lanes strip puts things: the strip, its tab column and plot, a
// value's height, a note's bar and its hit span, and the drag's value label.

#include <cstddef>
#include <optional>
#include <string>

#include "components/canvas/lanes_values.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/expression_lanes.hpp"

namespace kavri_pitch::lanes {

inline constexpr float kPlotInset = 10.0f;  // above and below the value range

struct LanesLayout {
    kavri::Rect strip;
    kavri::Rect column;  // the tabs, as wide as the canvas key column
    kavri::Rect plot;    // the value range maps onto its height, maximum on top
};

// max(width, 180) × clamp(height, 84, 200) from `origin`; a NaN size reads as its floor.
LanesLayout lanes_layout(kavri::Point origin, float available_width, float available_height, float key_column_width);

// The tab width: max(column − 8, 40).
float tab_width(float key_column_width);

// The y of lane value v (clamped to the lane's range first).
float value_y(const kavri::Rect& plot, const canvas::LaneSpec& spec, float v);

// The lane value at pointer height y: the range over the plot height, the
// default when not finite.
float value_at_y(const kavri::Rect& plot, const canvas::LaneSpec& spec, float y);

// A note's bar from x(start) to max(x(end), x(start) + 6); none when the
// note lies outside the window or its times are not finite.
struct BarSpan {
    float left = 0.0f;
    float right = 0.0f;
};
std::optional<BarSpan> bar_span(const NoteBlob& note, TimeWindow window, const kavri::Rect& plot);

// Whether pointer x hits the note: its bar from x(start) to x(end), at least
// 10 wide, widened by 3 on each side.
bool bar_hit(const NoteBlob& note, TimeWindow window, const kavri::Rect& plot, float x);

// "+3.5 dB", and " (n)" after it when n > 1 notes are dragged.
std::string drag_value_label(LaneKind lane, float value, std::size_t count);

}  // namespace kavri_pitch::lanes
