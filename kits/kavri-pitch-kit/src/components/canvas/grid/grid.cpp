// The grid painter.
//   1. Background   2. Semitone rows   3. Spectrum   4. Loop range   5. Time grid
#include "components/canvas/grid/grid.hpp"

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/grid/spectrum_overlay.hpp"
#include "components/canvas/grid/time_steps.hpp"
#include "components/canvas/shapes.hpp"

namespace kavri_pitch::canvas {

namespace {

// The colours are built on the first call and shared by the calls after it.
const Themed<kavri::Color>& background() {
    static const Themed<kavri::Color> c{argb(0xFF111318), argb(0xFFF5F6FA)};
    return c;
}

struct RowColours {
    kavri::Color black_key;
    kavri::Color white_key;
    kavri::Color outside_scale;
    kavri::Color tonic;
    kavri::Color hovered_fill;
    kavri::Color hovered_line;
    // octave_edge and row_edge are factors applied to the palette's edge colour, not colours of
    // their own.
    float octave_edge;
    float row_edge;
};

const RowColours& row_colours(bool dark) {
    static const Themed<RowColours> c{
        {argb(0xFF14161D), argb(0xFF181B22), argb(0xFF0E1015), rgb_alpha(232, 132, 62, 11),
         rgb_alpha(255, 255, 255, 10), rgb_alpha(255, 245, 235, 34), 0.85f, 0.34f},
        {argb(0xFFF5F7FC), argb(0xFFFFFFFF), argb(0xFFEAEDF4), rgb_alpha(204, 88, 24, 10), rgb_alpha(15, 23, 42, 10),
         rgb_alpha(15, 23, 42, 32), 0.95f, 0.45f}};
    return c.in(dark);
}

// Each visible row gets one opaque base fill, then the tonic and hover tints over it, then its
// bottom line. The tints must follow the base, which would otherwise hide them.
void paint_rows(const kavri::Painter& painter, const GridScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const RowColours& c = row_colours(scene.palette.dark);
    const float row = layout.row_height;
    const float left = layout.notes_rect.left;
    const float right = layout.frame.right;
    // No row is numbered -1: the rows run from pitch_low (24).
    const long hovered = scene.hovered_pitch && std::isfinite(*scene.hovered_pitch)
                             ? std::lround(std::clamp(*scene.hovered_pitch, -1000.0f, 1000.0f))
                             : -1;
    for (int pitch = layout.pitch_low; pitch <= layout.pitch_high; ++pitch) {
        // The highest pitch sits at the top, so the row for pitch_high starts exactly at
        // notes_rect.top. The middle of a band equals row_centre_y of its whole pitch, which keeps
        // the rows level with marks placed by that function.
        const float top = static_cast<float>(layout.pitch_high - pitch) * row + layout.notes_rect.top;
        const kavri::Rect band{left, top, right, top + row};
        if (!rects_meet(band, scene.clip)) {
            continue;
        }
        const int pc = pitch_class_of(pitch);
        // The tonic tint lies inside this branch, so a tonic that the mask leaves out is drawn
        // like any other row outside the scale.
        if (scene.mask.allowed[static_cast<std::size_t>(pc)]) {
            painter.fill_rect(band, {}, is_black_key(pc) ? c.black_key : c.white_key);
            if (pc == scene.mask.tonic) {
                painter.fill_rect(band, {}, c.tonic);
            }
        } else {
            painter.fill_rect(band, {}, c.outside_scale);
        }
        // The fractional pitch was rounded to the nearest row, so 60.4 lights row 60 and 60.6
        // lights row 61. Clamping it before lround keeps huge values within range, and they still
        // match no row.
        if (hovered == pitch) {
            painter.fill_rect(band, {}, c.hovered_fill);
            const float centre = top + row / 2.0f;
            painter.line({left, centre}, {right, centre}, {0.75f, c.hovered_line});
        }
        // Pitch class 0 is C, so the stronger line under it separates each octave from the B
        // below.
        const bool octave = pc == 0;
        const kavri::Color edge = scaled(scene.palette.edge, octave ? c.octave_edge : c.row_edge);
        painter.line({left, band.bottom}, {right, band.bottom}, {octave ? 1.0f : 0.6f, edge});
    }
}

void paint_loop_range(const kavri::Painter& painter, const GridScene& scene) {
    const CanvasLayout& layout = scene.layout;
    // The comparison is negated so that a NaN bound also returns here. Loops of 0.01 s or less are
    // not drawn.
    if (!scene.loop.present || !(scene.loop.end > scene.loop.start + 0.01)) {
        return;
    }
    // Clamping cuts the range at the keys column and at the frame's right edge. A loop wholly to
    // one side of the view has both ends on the same edge, so its width is 0 and the test below
    // drops it.
    const auto clamp_x = [&](double t) {
        return std::clamp(x_at_time(layout, t), layout.notes_rect.left, layout.frame.right);
    };
    const float from = clamp_x(scene.loop.start);
    const float to = clamp_x(scene.loop.end);
    if (to - from > 1.0f) {
        const kavri::Color colour = scaled(kavri::Color::rgb(0xE88E42), scene.palette.dark ? 0.05f : 0.04f);
        painter.fill_rect({from, layout.notes_rect.top, to, layout.notes_rect.bottom}, {}, colour);
    }
}

void paint_time_grid(const kavri::Painter& painter, const GridScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const bool dark = scene.palette.dark;
    // For example, a 900-point area showing 30 s wants 10 lines, or 3 s apart, and the first
    // listed step that is large enough is 5 s.
    const double step = time_grid_step(layout.notes_rect.width(), layout.time_span).step;
    const kavri::Stroke major{0.8f, scaled(scene.palette.edge, dark ? 0.48f : 0.58f)};
    const kavri::Stroke minor{0.6f, scaled(scene.palette.edge, dark ? 0.22f : 0.28f)};
    // The tick range is rounded outwards, so its first and last lines can fall outside the view;
    // this check keeps them off the keys column.
    const auto vertical = [&](double t, const kavri::Stroke& stroke) {
        const float x = x_at_time(layout, t);
        if (x >= layout.notes_rect.left && x <= layout.frame.right) {
            painter.line({x, layout.notes_rect.top}, {x, layout.notes_rect.bottom}, stroke);
        }
    };
    // A rejected window yields the default range 0 to -1, and the loop then draws nothing.
    const TickRange ticks = time_grid_ticks(layout.time_start, layout.time_span, step);
    for (std::int64_t k = ticks.first; k <= ticks.last; ++k) {
        // Each time is computed from k rather than by adding up steps, so rounding errors do not
        // build up. With a 5 s step, k = 3 gives a major line at 15 s and a minor one at 17.5 s.
        vertical(static_cast<double>(k) * step, major);
        vertical((static_cast<double>(k) + 0.5) * step, minor);
    }
}

}  // namespace

// The order matters: the row fills are opaque and would cover a spectrum, loop tint or time line
// painted before them.
void paint_canvas_grid(const kavri::Painter& painter, const GridScene& scene) {
    painter.fill_rect(scene.layout.frame, {}, background().in(scene.palette.dark));
    paint_rows(painter, scene);
    if (scene.show_spectrum && scene.spectrum != nullptr) {
        paint_spectrum_overlay(painter, scene, *scene.spectrum);
    }
    paint_loop_range(painter, scene);
    paint_time_grid(painter, scene);
}

}  // namespace kavri_pitch::canvas
