// Where the ribbons' tracks and thumbs lie.
#include <algorithm>
#include <cmath>

#include "components/canvas/scroll_ribbons/scroll_ribbons.hpp"

namespace kavri_pitch::canvas {

// Computes, from the viewport's zoom and scroll, where each ribbon's track and thumb lie, along
// with the scroll limits that the drag handlers reuse. Both functions only read the viewport and
// replace non-finite values by usable ones, so a bad value cannot spread into the drawing. The
// thumb's length stands for the visible share and its position for the scroll, with a minimum
// length so that it can still be gripped.
VerticalRibbon vertical_ribbon(const kavri::Rect& strip, const CanvasViewport& viewport) {
    VerticalRibbon v;
    const float length = std::max(strip.height(), 1.0f);
    const float row = std::isfinite(viewport.row_height)
                          ? std::clamp(viewport.row_height, kMinRowHeight, kMaxRowHeight)
                          : 22.0f;
    const float view = std::isfinite(viewport.view_height) ? std::max(viewport.view_height, 0.0f) : 0.0f;
    v.content = std::max(static_cast<float>(kPitchRows) * row, view);
    v.max_scroll = std::max(v.content - view, 0.0f);
    // 73 rows of 22 make 1606 points; a view and strip of 400 give a thumb of about 100. The lower
    // bound shrinks with a strip under 24 points, keeping the clamp's bounds in order.
    const float thumb = std::clamp(view / v.content * length, std::min(length, 24.0f), length);
    // The content fits the view: no fraction to divide out.
    const float fraction = v.max_scroll <= 0.01f || !std::isfinite(viewport.offset)
                               ? 0.0f
                               : std::clamp(viewport.offset / v.max_scroll, 0.0f, 1.0f);
    RibbonGeometry& g = v.geometry;
    g.track_start = strip.top;
    g.track_length = length;
    g.thumb_start = strip.top + fraction * std::max(length - thumb, 1.0f);
    g.thumb_end = g.thumb_start + thumb;
    g.thumb = {strip.left + 2.0f, g.thumb_start, strip.right - 2.0f, g.thumb_end};
    return v;
}

HorizontalRibbon horizontal_ribbon(const kavri::Rect& strip, const CanvasViewport& viewport, double duration) {
    HorizontalRibbon h;
    h.duration = std::isfinite(duration) ? std::max(duration, kMinimumDuration) : kMinimumDuration;
    const double zoom = clamp_time_zoom(viewport, duration, viewport.time_zoom);
    // A 60 s clip at zoom 4 shows 15 s, so the start can reach 45 s.
    h.visible = std::clamp(h.duration / zoom, 0.25, h.duration);
    const double max_start = std::max(h.duration - h.visible, 0.0);
    h.start = std::isfinite(viewport.scroll_start) ? std::clamp(viewport.scroll_start, 0.0, max_start) : 0.0;

    RibbonGeometry& g = h.geometry;
    g.track_start = strip.left + 64.0f;
    const float track_end = std::max(strip.right - 14.0f, g.track_start + 32.0f);
    g.track_length = track_end - g.track_start;
    const double from = h.start / h.duration;
    const double to = std::max(from, (h.start + h.visible) / h.duration);
    float left = g.track_start + static_cast<float>(from) * g.track_length;
    float right = g.track_start + static_cast<float>(to) * g.track_length;
    const float least = std::min(g.track_length, 22.0f);
    // A thumb widened here may run past the track's end, so the next step moves it back whole. On
    // a 400-point track, 2 s at the end of 600 s would span 398.7 to 400; it becomes 378 to 400.
    if (right - left < least) {
        right = left + least;
    }
    if (right > track_end) {
        left -= right - track_end;
        right = track_end;
    }
    left = std::max(left, g.track_start);
    g.thumb_start = left;
    g.thumb_end = right;
    g.thumb = {left, strip.top + 2.0f, right, strip.bottom - 2.0f};
    return h;
}

}  // namespace kavri_pitch::canvas
