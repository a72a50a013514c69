/*
 * Holds the arithmetic of the canvas viewport: which stretch of time is shown, how tall the pitch
 * rows are, and how zoom, pan, scroll bar and fit change them. Time zoom is relative to the clip,
 * so zoom 1 shows all of it and zoom 4 a quarter. Readers clean the stored values on each call
 * without writing them back, while the functions that change the view store clamped ones. Vertical
 * moves are left as pending values in the viewport instead of being written to its offset.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch {

namespace {

// Gives a finite length of at least kMinimumDuration, which the other functions can divide by and
// clamp against.
double clip_duration(double duration) {
    return std::isfinite(duration) ? std::max(duration, kMinimumDuration) : kMinimumDuration;
}

double visible_span(const CanvasViewport& viewport, double d) {
    // At least 0.25 s is shown, but not more than the clip: 20 s at zoom 4 gives 5 s, and a clip
    // shorter than 0.25 s is shown whole.
    return std::min(d, std::max(d / clamp_time_zoom(viewport, d, viewport.time_zoom), 0.25));
}

double clamped_start(double start, double max_scroll) {
    return std::isfinite(start) ? std::clamp(start, 0.0, max_scroll) : 0.0;
}

// The clamp shared by zoom and pan: `span` is the span the window will have.
double scroll_limit(double duration, double span) {
    const double d = std::isfinite(duration) ? duration : kMinimumDuration;
    // For 20 s and a span of 5 the last start is 15. The outer max keeps the limit from going
    // negative, which would make the callers' clamp range invalid.
    return std::max(std::max(d, 0.25) - std::min(clip_duration(duration), span), 0.0);
}

}  // namespace

CanvasViewport new_canvas_viewport() { return CanvasViewport{}; }

double max_time_zoom(const CanvasViewport& viewport, double duration) {
    const double width = std::isfinite(viewport.view_width) ? std::max(viewport.view_width, 1.0f) : 1000.0;
    // At zoom z one second takes width * z / duration points; this is that relation solved for
    // kMaxPointsPerSecond. The floor of 1 keeps the range in clamp_time_zoom valid for short clips
    // in wide views.
    return std::max(1.0, clip_duration(duration) * kMaxPointsPerSecond / width);
}

double clamp_time_zoom(const CanvasViewport& viewport, double duration, double zoom) {
    // An infinite zoom becomes 1 like NaN does, not the maximum.
    return std::isfinite(zoom) ? std::clamp(zoom, 1.0, max_time_zoom(viewport, duration)) : 1.0;
}

TimeWindow visible_time_window(const CanvasViewport& viewport, double duration) {
    const double d = clip_duration(duration);
    const double span = visible_span(viewport, d);
    // A scroll start left too far right by a zoom or a shorter clip is pulled in here: 18 in a 20
    // s clip with a span of 5 reads as 15.
    return {clamped_start(viewport.scroll_start, std::max(d - span, 0.0)), span};
}

ScrollFraction scroll_fraction(const CanvasViewport& viewport, double duration) {
    const double d = clip_duration(duration);
    const TimeWindow window = visible_time_window(viewport, duration);
    const double max_scroll = std::max(d - window.span, 0.0);
    // The whole clip fits, so there is nothing to scroll and no range to divide by.
    if (max_scroll <= 0.000001) {
        return {0.0f, max_scroll};
    }
    return {static_cast<float>(std::clamp(window.start / max_scroll, 0.0, 1.0)), max_scroll};
}

// The inverse of scroll_fraction: with 15 s of scroll range, fraction 0.4 sets the start to 6 s,
// and a start of 6 s reads back as 0.4.
void update_canvas_scroll_offset(CanvasViewport& viewport, double duration, float fraction) {
    const double d = clip_duration(duration);
    const double max_scroll = std::max(d - visible_time_window(viewport, duration).span, 0.0);
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(static_cast<double>(fraction), 0.0, 1.0);
    viewport.scroll_start = f * max_scroll;
}

void zoom_time_axis(CanvasViewport& viewport, double duration, double factor, double anchor) {
    const double d = clip_duration(duration);
    // Taken before time_zoom is changed below, as the window is derived from it.
    const TimeWindow before = visible_time_window(viewport, duration);
    const double old_zoom = clamp_time_zoom(viewport, duration, viewport.time_zoom);
    const double zoom = factor * old_zoom;
    viewport.time_zoom = std::isfinite(zoom) ? clamp_time_zoom(viewport, duration, zoom) : old_zoom;
    const double a = std::isfinite(anchor) ? std::clamp(anchor, 0.0, 1.0) : 0.0;
    const double span = std::max(d / viewport.time_zoom, 0.25);
    // Keeps the time under the anchor in place. From start 4, span 10 and anchor 0.5 that time is
    // 9; doubling the zoom gives span 5 and start 9 - 2.5 = 6.5. Near the clip's ends the clamp
    // below wins over the anchor.
    const double start = before.start + before.span * a - span * a;
    viewport.scroll_start = std::isfinite(start) ? std::clamp(start, 0.0, scroll_limit(duration, span)) : 0.0;
}

float zoom_pitch_rows(CanvasViewport& viewport, float factor, float anchor_y) {
    const float old_height =
        std::isfinite(viewport.row_height) ? std::clamp(viewport.row_height, kMinRowHeight, kMaxRowHeight) : 22.0f;
    const float scaled = factor * old_height;
    const float new_height = std::isfinite(scaled) ? std::clamp(scaled, kMinRowHeight, kMaxRowHeight) : old_height;
    // At a height limit the viewport is left untouched, so further zooming does not shift the
    // rows.
    if (std::abs(new_height - old_height) < 0.001f) {
        return new_height;
    }
    // An offset still pending comes first, so a second zoom before it is applied builds on the
    // first.
    const float base = viewport.pending_offset.value_or(viewport.offset);
    viewport.row_height = new_height;
    const float y = std::isfinite(anchor_y) ? std::max(anchor_y, 0.0f) : 0.0f;
    // Keeps the row under the anchor in place: offset 220, y 110 and rows going from 22 to 44 give
    // 330 / 22 * 44 - 110 = 550.
    viewport.pending_offset = std::max((base + y) / old_height * new_height - y, 0.0f);
    return new_height;
}

float zoom_pitch_rows_centered(CanvasViewport& viewport, float factor) {
    return zoom_pitch_rows(viewport, factor, std::max(viewport.view_height * 0.5f, 80.0f));
}

void reset_canvas_view(CanvasViewport& viewport) {
    viewport.time_zoom = 1.0;
    viewport.scroll_start = 0.0;
    viewport.row_height = 22.0f;
    viewport.pending_offset.reset();
    viewport.initial_scrolled = false;
}

bool fit_view_to_notes(CanvasViewport& viewport, std::span<const NoteBlob> notes, const NoteSelection& selection,
                       double duration) {
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    for (const NoteBlob& note : notes) {
        // An empty selection means all notes count.
        if (!selection.empty() && !selection.contains(note.id)) {
            continue;
        }
        earliest = std::min(earliest, note.start);
        latest = std::max(latest, note.end);
        // A note without a finite pitch still widens the time range.
        if (std::isfinite(note.pitch)) {
            lowest = std::min(lowest, note.pitch);
            highest = std::max(highest, note.pitch);
        }
    }
    // The infinities are still there when no note counted or none had a finite pitch. highest
    // needs no test, as it is set together with lowest.
    if (!std::isfinite(earliest) || !std::isfinite(latest) || !std::isfinite(lowest)) {
        reset_canvas_view(viewport);
        return false;
    }
    viewport.pending_offset.reset();
    const double d = clip_duration(duration);
    const double length = latest - earliest;
    // Notes from 4 to 6 s in a 20 s clip get 0.44 s on each side: span 2.88, zoom about 6.94,
    // start 3.56. Very short notes still get 0.25 s of padding.
    const double pad = std::max(0.22 * length, 0.25);
    const double span = std::min(d, std::max(length + 2.0 * pad, 0.4));
    viewport.time_zoom = clamp_time_zoom(viewport, duration, d / span);
    viewport.pending_centre = (lowest + highest) / 2.0f;
    const double start = earliest - pad;
    viewport.scroll_start =
        std::isfinite(start) ? std::clamp(start, 0.0, std::max(d - std::max(span, 0.15), 0.0)) : 0.0;
    return true;
}

void pan_time_axis(CanvasViewport& viewport, const CanvasLayout& layout, double duration, float delta) {
    const TimeWindow window = visible_time_window(viewport, duration);
    const double width = std::max(static_cast<double>(layout.notes_rect.width()), 1.0);
    // A positive delta shows earlier time, as if the content were pulled right: 80 points in an
    // 800-point plot with a 10 s span move the start back by 1 s.
    const double start = window.start - (static_cast<double>(delta) / width) * window.span;
    viewport.scroll_start =
        std::isfinite(start) ? std::clamp(start, 0.0, scroll_limit(duration, std::max(window.span, 0.15))) : 0.0;
}

bool is_interacting(const CanvasViewport& viewport) {
    // True during a drag, an active marquee or a stroke; a marquee in another state does not
    // count.
    return !std::holds_alternative<std::monostate>(viewport.drag) ||
           viewport.marquee.state == Marquee::State::Active || viewport.stroke.has_value();
}

}  // namespace kavri_pitch
