// The ruler's painting and its tick labels.
#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/grid/time_steps.hpp"
#include "components/canvas/lanes_values.hpp"
#include "components/canvas/ruler/ruler.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_pitch::canvas {

// Paints the ruler from a scene of layout, palette, loop range and pending stretches, and formats
// its tick labels. The label formatter serves twice: its text is measured to choose a tick step
// that suits the width, then drawn at each tick. The colour functions share one fill and one loop
// tint, so the label contrast is worked out against the very colours that are painted. Times go
// through the layout to x positions, and whatever falls outside the note area is clamped or left
// out.
std::string ruler_tick_label(double seconds, double step) {
    const double minutes = std::floor(seconds / 60.0);
    if (minutes > 0.0) {
        const double rest = seconds - 60.0 * minutes;
        std::string s = number_text(rest, 1);
        // Pads the seconds to two whole digits: 65 s leaves "5.0", three characters, which becomes
        // "05.0", while "12.5" is long enough already.
        if (s.size() < 4) {
            s.insert(0, 4 - s.size(), '0');
        }
        return number_text(minutes, 0) + ":" + s;
    }
    const int decimals = step < 0.5 ? 2 : step < 1.0 ? 1 : 0;
    return number_text(seconds, decimals) + "s";
}

namespace {

// 10-point labels: their thin strokes show lighter than their colour, so
// the colour itself reads at 7:1 for the strokes to reach 4.5:1.
constexpr float kSmallTextContrast = 7.0f;

kavri::Color loop_colour(bool dark) { return dark ? argb(0xFFE88E42) : argb(0xFFCC5818); }
// Used both for the painted band and for the blended colour the labels are measured against; the
// two must stay equal or the contrast no longer holds on the band.
float loop_band_opacity(bool dark) { return dark ? 0.22f : 0.16f; }

}  // namespace

kavri::Color ruler_fill(const kavri::ThemePalette& palette) {
    return palette.dark ? argb(0xFF12141B) : argb(0xFFF1F3F8);
}

// The painter lays a translucent tint over the fill, but contrast needs one solid colour, so the
// same blend is computed here.
kavri::Color ruler_loop_band(const kavri::ThemePalette& palette) {
    return kavri::blend_over(scaled(loop_colour(palette.dark), loop_band_opacity(palette.dark)), ruler_fill(palette));
}

kavri::Color ruler_label_colour(const kavri::ThemePalette& palette) {
    // The weak text may be translucent: measured as it shows on the fill.
    const kavri::Color fill = ruler_fill(palette);
    const kavri::Color on_fill = kavri::ensure_contrast(kavri::blend_over(palette.weak_text, fill), fill, kSmallTextContrast);
    // The orange lightens the dark fill and darkens the light one, so the band lies nearer to the
    // text than the bare fill does. Contrast reached on the fill alone could therefore fall short
    // inside a loop.
    return kavri::ensure_contrast(on_fill, ruler_loop_band(palette), kSmallTextContrast);
}

// Drawn from back to front: the fill must come first and the playhead last, so that the marker
// stays visible over the band, the pending bars and the ticks.
void paint_ruler(const kavri::Painter& painter, const RulerScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const kavri::Rect& r = scene.rect;
    const kavri::ThemePalette& p = scene.palette;
    const bool dark = p.dark;
    const kavri::Color label_colour = ruler_label_colour(p);
    painter.fill_rect(r, {}, ruler_fill(p));
    painter.line({r.left, r.bottom - 0.5f}, {r.right, r.bottom - 0.5f}, {1.0f, p.edge});
    const float divider = layout.keys_rect.right;
    painter.line({divider, r.top}, {divider, r.bottom}, {1.0f, p.edge});

    const kavri::LaidOutText label =
        kavri::layout_plain_text(painter, scene.label, {kavri::FontFamily::Proportional, 10.0f});
    // Centred both ways in the key column; a label wider than the column overhangs its two sides
    // equally.
    kavri::paint_text_galley(painter, r.left + (divider - r.left - label.width) / 2.0f,
                             r.top + (r.height() - label.height) / 2.0f, label, label_colour);

    const float note_left = layout.notes_rect.left;
    if (scene.loop.present && scene.loop.end > scene.loop.start + 0.01) {
        // Clamping keeps the band out of the key column. A loop wholly out of view has both ends
        // land on the same edge, so the width test below drops it.
        const auto clamp_x = [&](double t) { return std::clamp(x_at_time(layout, t), note_left, r.right); };
        const float from = clamp_x(scene.loop.start);
        const float to = clamp_x(scene.loop.end);
        if (to - from > 1.0f) {
            const kavri::Color range = loop_colour(dark);
            painter.fill_rect({from, r.top + 2.0f, to, r.bottom - 2.0f}, kavri::CornerRadius::same(3),
                              scaled(range, loop_band_opacity(dark)));
            painter.line({from, r.top + 2.5f}, {to, r.top + 2.5f}, {2.0f, range});
        }
    }

    // Stretches not heard yet: a bar along the ruler's foot, at least 3 points wide.
    const kavri::Color pending = dark ? argb(0xFF38BDF8) : argb(0xFF0284C7);
    for (const TimeStretch& stretch : scene.pending) {
        const float from = std::clamp(x_at_time(layout, stretch.start), note_left, r.right);
        // The 3-point minimum is added to the unclamped start, before clamping. A stretch that
        // lies well left of the notes thus collapses to nothing instead of showing as a false bar
        // at the edge.
        const float to = std::clamp(std::max(x_at_time(layout, stretch.end), x_at_time(layout, stretch.start) + 3.0f),
                                    note_left, r.right);
        if (to > from) painter.fill_rect({from, r.bottom - 5.0f, to, r.bottom - 1.0f}, {}, pending);
    }

    // Must use the same font and size as the tick text drawn below, or the chosen step would not
    // match the real label widths.
    const auto label_width = [&](double seconds, double s) {
        return kavri::layout_plain_text(painter, ruler_tick_label(seconds, s), {kavri::FontFamily::Monospace, 10.0f})
            .width;
    };
    const double step = ruler_label_step(layout.notes_rect.width(), layout.time_start, layout.time_span, label_width);
    const TickRange ticks = time_grid_ticks(layout.time_start, layout.time_span, step);
    const kavri::Stroke major{1.0f, scaled(p.edge, 0.95f)};
    const kavri::Stroke minor{1.0f, scaled(p.edge, 0.55f)};
    for (std::int64_t k = ticks.first; k <= ticks.last; ++k) {
        // Multiplying the index instead of adding the step up keeps rounding errors from growing
        // along the ruler. With a step of 0.5, k = 3 gives a tick at 1.5 s and a minor one at 1.75
        // s.
        const double t = static_cast<double>(k) * step;
        const float x = x_at_time(layout, t);
        // The 2 points of slack keep a tick that sits on an edge from vanishing through rounding.
        if (x >= note_left - 2.0f && x <= r.right + 2.0f) {
            painter.line({x, r.bottom - 8.0f}, {x, r.bottom - 1.0f}, major);
            painter.text({x + 4.0f, r.top + 5.0f}, kavri::FontFamily::Monospace, 10.0f, label_colour,
                         ruler_tick_label(t, step));
        }
        const float mx = x_at_time(layout, (static_cast<double>(k) + 0.5) * step);
        if (mx > note_left && mx < r.right) {
            painter.line({mx, r.bottom - 4.0f}, {mx, r.bottom - 1.0f}, minor);
        }
    }

    const float px = x_at_time(layout, scene.playhead);
    // Hidden rather than clamped when out of view, since a marker pinned to the edge would show a
    // wrong time.
    if (px >= note_left && px <= r.right) {
        const kavri::Color colour = dark ? argb(0xFFF1F5F9) : argb(0xFF1E293B);
        const kavri::MeshVertex triangle[] = {
            {{px - 5.5f, r.bottom - 10.0f}, colour}, {{px + 5.5f, r.bottom - 10.0f}, colour},
            {{px, r.bottom - 1.0f}, colour}};
        const std::uint32_t indices[] = {0, 1, 2};
        painter.mesh(triangle, indices);
    }
}

}  // namespace kavri_pitch::canvas
