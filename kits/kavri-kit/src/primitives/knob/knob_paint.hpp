#pragma once
// The knob's painting, apart from its interaction.

#include <string>
#include <string_view>

#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri::detail {

// What one frame of a knob shows.
struct KnobLook {
    Rect cell;
    float diameter = 46.0f;
    float label_height = 0.0f;
    float position = 0.5f;  // normalised value, 0..1
    float anchor = 0.5f;    // normalised zero of a bipolar knob
    bool bipolar = false;
    bool hovered = false;
    bool dragged = false;
    bool focused = false;
    bool enabled = true;     // the knob takes input
    bool ui_enabled = true;  // the region takes input
    std::string_view label;
    bool tall_label = false;
    float text_width = 0.0f;
    std::string value_text;
};

// The knob's angle for a normalised position: 0 at the lower left, over the
// top, 1 at the lower right (radians, 0 pointing right, y down).
float knob_angle(float position);

// An open arc of `radius` around `centre` from `start` to `end` (radians):
// ceil(r × |end - start| × 0.55) segments, 6..42; nothing under 0.01 rad.
void stroke_knob_arc(const Painter& painter, Point centre, float radius, float start, float end, const Stroke& stroke);

// Paints the knob; true when the label had to be cut.
bool paint_knob(const Painter& painter, const ThemePalette& palette, const KnobLook& look);

}  // namespace kavri::detail
