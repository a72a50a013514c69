// The figures of the gate, pitch, de-esser and de-harsh screens.
#include <array>

#include "views/screens/figure_support.hpp"

namespace sorvint {

using detail::clampf;
using detail::control;
using detail::lit_alpha;
using kavri::Point;
using rack::ModuleKind;

OledScreenColours screen_inks(const ScreenPaintInput& in) { return {in.primary, in.secondary, in.lit}; }

// The opacity scales the given colour, so a caller can fade an ink without building a new colour
// first.
void paint_screen_polyline(const kavri::Painter& painter, std::span<const Point> points, kavri::Color colour,
                           float width, float opacity) {
    painter.polyline(points, {width, kavri::scale_opacity(colour, opacity)});
}

// Level runs up the screen from -84 at the bottom to -16 at the top, and the threshold line and
// the moving trace share that scale.
void paint_gate_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float h = r.height();
    const float threshold = clampf(control(in, ModuleKind::Gate, "threshold"), -80.0f, -18.0f);
    // The 68 is the span from -16 down to -84. A threshold of -50 gives 34 / 68 = 0.5, the middle.
    // The clamp to -80..-18 keeps the line off both edges.
    const float y_t = r.top + clampf((-16.0f - threshold) / 68.0f, 0.0f, 1.0f) * h;
    in.painter.fill_rect({r.left, y_t, r.right, r.bottom}, kavri::CornerRadius::same(2),
                         kavri::scale_opacity(in.primary, lit_alpha(in, 0.08f, 0.03f)));

    // Release sets the width of the middle bump: 20 gives 0.05, 260 gives 0.09 and 500 gives 0.13.
    const float m = (clampf(control(in, ModuleKind::Gate, "release"), 20.0f, 500.0f) - 20.0f) / 480.0f * 0.08f + 0.05f;
    const float lift = in.level * 14.0f;
    const float s = in.lit ? 2.0f * in.phase : 0.15f;
    // A Gaussian that is 1 at its centre c and has dropped to about 0.37 one width away.
    const auto bump = [](float u, float c, float width) { return std::exp(-((u - c) / width) * ((u - c) / width)); };
    const std::vector<Point> points = detail::trace(r, 56, [&](float o, int) {
        // The wrap makes the pattern scroll endlessly. The bumps have faded to almost nothing at
        // both ends of 0..1, so no step shows where it wraps.
        const float u = std::fmod(s + o, 1.0f);
        // The bumps rise from a floor of -80, so with no lift the first peaks near 44 - 80 = -36.
        // A level of 1 raises the whole trace by 14, to about -22.
        const float e = std::max(
            44.0f * bump(u, 0.22f, 0.065f) + 36.0f * bump(u, 0.58f, m) + 14.0f * bump(u, 0.84f, 0.045f) - 80.0f + lift,
            -84.0f);
        // This must stay the same mapping as the one for y_t, or the trace would cross the
        // threshold line at the wrong level.
        return r.top + clampf((-16.0f - std::min(e, -16.0f)) / 68.0f, 0.0f, 1.0f) * h;
    });
    oled_trace(in.painter, points, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.26f, 0.08f), 0.01f);
    oled_glow_trace(in.painter, points, in.primary, in.secondary, 1.9f, lit_alpha(in, 0.96f, 0.42f));

    // Drawn after the trace so that the threshold stays visible on top of it.
    const std::array<Point, 2> line{{{r.left, y_t}, {r.right, y_t}}};
    paint_screen_polyline(in.painter, line, in.secondary, 1.2f, lit_alpha(in, 0.72f, 0.35f));
    oled_marker_dot(in.painter, screen_inks(in), {r.right - 6.0f, y_t}, 2.8f, in.secondary);
}

// Draws a wandering pitch line twice over five lanes, once as it is and once pulled towards the
// lane steps by the retune and shift controls.
void paint_pitch_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float h = r.height();
    // Lanes 0 to 4 fall between 0.14 and 0.86 of the height, with lane 2 exactly in the middle.
    const auto lane_y = [&](float value) { return r.top + (clampf(value, 0.0f, 4.0f) * 0.18f + 0.14f) * h; };
    for (int k = 0; k < 5; ++k) {
        const float y = lane_y(static_cast<float>(k));
        const std::array<Point, 2> lane{{{r.left, y}, {r.right, y}}};
        paint_screen_polyline(in.painter, lane, detail::white_alpha(k == 2 ? 0x22 : 0x0E), 1.0f, 1.0f);
    }
    const float g = in.lit ? 1.4f * in.time : 0.4f;
    // The share of the correction that is applied: retune 0 gives 1, a full snap, 50 gives 0.61
    // and 100 gives 0.22, so some pull remains.
    const float b = 1.0f - 0.78f * clampf(control(in, ModuleKind::Pitch, "retune"), 0.0f, 100.0f) / 100.0f;
    // Twelve steps of shift move the target by one and a half lanes.
    const float d = clampf(control(in, ModuleKind::Pitch, "shift"), -12.0f, 12.0f) / 12.0f * 1.5f;
    std::vector<Point> raw;
    std::vector<Point> corrected;
    raw.reserve(54);
    corrected.reserve(54);
    for (int j = 0; j < 54; ++j) {
        const float t = static_cast<float>(j) / 53.0f;
        const float q = std::clamp(1.5f * std::sin(3.0f * t + 0.18f * g), -1.8f, 1.8f);
        // The slow glide q plus a faster wobble. It swings at most 1.86 around lane 2, so the
        // limits in lane_y don't flatten it.
        const float lane = q + 2.0f + 0.36f * std::sin(detail::kTau * 4.0f * t + 2.0f * g);
        // Snapping uses q without the wobble, so a full correction removes the wobble as well.
        // With q at 0.6 and no shift the target is lane 3.
        const float snapped = std::clamp(d + std::round(q), -2.0f, 2.0f) + 2.0f;
        const float x = r.left + t * r.width();
        raw.push_back({x, lane_y(lane)});
        // For a lane of 2.8 and a target of 3, b = 0.22 gives 2.844 and b = 1 gives 3.
        corrected.push_back({x, lane_y(lane + (snapped - lane) * b)});
    }
    paint_screen_polyline(in.painter, raw, detail::white_alpha(0x50), 1.1f, 0.55f);
    oled_trace(in.painter, corrected, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.22f, 0.06f), 0.01f);
    oled_glow_trace(in.painter, corrected, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.42f));
    const Point last = corrected.back();
    oled_marker_dot(in.painter, screen_inks(in), {last.x - 4.0f, last.y}, 3.2f, in.secondary);
}

// The bars and the reduction curve share one hump, so the tallest part of the bars and the dip of
// the curve stay at the same place.
void paint_deesser_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float w = r.width();
    const float h = r.height();
    // The frequency maps linearly to 0.24..0.88 of the width: 2500 gives 0.24, 7250 gives 0.56.
    const float c =
        clampf((clampf(control(in, ModuleKind::Deesser, "freq"), 2500.0f, 12000.0f) - 2500.0f) / 9500.0f, 0.0f, 1.0f) *
            0.64f +
        0.24f;
    // A setting of 1 gives 0.18 and 4 gives 0.09, while settings below 0.81 stop at the cap of
    // 0.2. The lower limit of 0.5 also keeps the divisor above zero.
    const float sigma =
        std::clamp(0.18f / std::sqrt(clampf(control(in, ModuleKind::Deesser, "width"), 0.5f, 4.0f)), 0.05f, 0.2f);
    const float depth = clampf(control(in, ModuleKind::Deesser, "range"), 0.0f, 20.0f) / 20.0f;
    // While lit the pulse moves between 0.35 and 1, and a louder level holds it up.
    const float p = in.lit ? std::max(std::abs(std::sin(2.6f * in.time)) * 0.65f + 0.35f, in.level) : 0.35f;
    const float bar_alpha = lit_alpha(in, 0.3f, 0.11f);
    const auto hump = [&](float u) { return std::exp(-((u - c) / sigma) * ((u - c) / sigma)); };
    for (int i = 0; i < 26; ++i) {
        const float u = static_cast<float>(i) / 25.0f;
        const float g = hump(u);
        const float height =
            std::clamp(std::abs(std::sin(0.8f * i + 2.0f * in.time)) * 0.14f + g * 0.42f * p + 0.22f, 0.08f, 0.88f) * h;
        // Bars within about 0.9 sigma of the centre, where the hump exceeds 0.45, take the primary
        // ink.
        detail::bar(in, r.left + u * w, 0.58f * w / 26.0f, r.bottom - height, r.bottom,
                    kavri::scale_opacity(g > 0.45f ? in.primary : in.secondary, bar_alpha));
    }
    // The curve hangs from 0.22 of the height and dips where the hump is. A range of 0 leaves it
    // flat.
    const std::vector<Point> curve = detail::trace(
        r, 52, [&](float u, int) { return r.top + 0.22f * h + hump(u) * depth * (0.55f * p + 0.45f) * 0.68f * h; });
    oled_glow_trace_mono(in.painter, curve, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.44f));
    // The curve's formula with the hump at 1, its lowest point. Change both together or the dot
    // leaves the curve.
    const float deepest = r.top + 0.22f * h + depth * (0.55f * p + 0.45f) * 0.68f * h;
    oled_marker_dot(in.painter, screen_inks(in), {r.left + c * w, deepest}, 3.0f, in.primary);
}

void paint_deharsh_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float h = r.height();
    const float c =
        clampf((clampf(control(in, ModuleKind::Deharsh, "freq"), 1400.0f, 5500.0f) - 1400.0f) / 4100.0f, 0.0f, 1.0f) *
            0.6f +
        0.2f;
    // Normalised against 15, so a depth of 7.5 gives 0.5.
    const float depth = clampf(control(in, ModuleKind::Deharsh, "depth") / 15.0f, 0.0f, 1.0f);
    const float p = in.lit ? (std::max(std::abs(std::sin(2.0f * in.time)), in.level) * 0.5f + 0.5f) * 0.55f : 0.2475f;
    std::vector<Point> raw;
    std::vector<Point> reduced;
    raw.reserve(52);
    reduced.reserve(52);
    for (int j = 0; j < 52; ++j) {
        const float t = static_cast<float>(j) / 51.0f;
        const float x = r.left + t * r.width();
        const float g = std::exp(-((t - c) / 0.11f) * ((t - c) / 0.11f)) * p;
        const float value = std::clamp(g + 0.1f * std::sin(detail::kTau * 1.5f * t + in.time) + 0.28f, 0.08f, 0.92f);
        raw.push_back({x, r.bottom - value * h});
        // The cut is a share of the bump itself, so away from it both lines coincide. At full
        // depth a bump of 0.55 on a base of 0.28 drops from 0.83 to about 0.36.
        reduced.push_back({x, r.bottom - std::clamp(value - 0.85f * depth * g, 0.08f, 0.92f) * h});
    }
    paint_screen_polyline(in.painter, raw, kavri::scale_opacity(in.primary, 0.55f), 1.2f, 0.65f);
    oled_trace(in.painter, reduced, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.24f, 0.08f), 0.01f);
    oled_glow_trace(in.painter, reduced, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.42f));
}

}  // namespace sorvint
