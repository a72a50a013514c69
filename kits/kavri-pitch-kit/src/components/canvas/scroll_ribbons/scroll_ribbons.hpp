#pragma once
// The two scroll ribbons of the canvas frame: the vertical one for the pitch
// rows, the horizontal one for time. A thumb body drag scrolls, a thumb end
// drag zooms, a track click centres, a double click resets the zoom. A drag's
// record lives in UI memory under "vscroll" or "hscroll" while it lasts.

#include <cstdint>

#include "components/canvas/slots.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

enum class RibbonMode : std::uint8_t { Body = 0, FirstEnd = 1, SecondEnd = 2, None = 3 };

// Vertical ends: the row height at the press; vertical body: the scroll
// offset; horizontal ends: the opposite end's time; horizontal body: the
// scroll start.
struct RibbonDrag {
    RibbonMode mode = RibbonMode::None;
    float press = 0.0f;  // points along the ribbon's axis
    double value = 0.0;
};

// Where the track and the thumb lie along the ribbon's axis, in points.
struct RibbonGeometry {
    float track_start = 0.0f;
    float track_length = 1.0f;
    float thumb_start = 0.0f;
    float thumb_end = 0.0f;
    kavri::Rect thumb;
};

// The vertical ribbon over `strip` for the viewport's rows and offset.
struct VerticalRibbon {
    RibbonGeometry geometry;
    float content = 0.0f;     // 73 rows, at least the view
    float max_scroll = 0.0f;  // content − view, at least 0
};
VerticalRibbon vertical_ribbon(const kavri::Rect& strip, const CanvasViewport& viewport);

// The horizontal ribbon over `strip` for the clip of `duration` seconds.
struct HorizontalRibbon {
    RibbonGeometry geometry;
    double duration = 0.5;  // at least 0.5 s
    double visible = 0.5;
    double start = 0.0;
};
HorizontalRibbon horizontal_ribbon(const kavri::Rect& strip, const CanvasViewport& viewport, double duration);

// The ribbons' slots.
void show_vertical_ribbon(ScrollBarArgs& args);
void show_horizontal_ribbon(ScrollBarArgs& args);

}  // namespace kavri_pitch::canvas
