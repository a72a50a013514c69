// The figures of the dynamics, tone and modulation screens: compressor,
// tube preamp, vocal EQ, air exciter, formant, harmonizer, doubler, chorus.
#include <array>

#include "views/screens/figure_support.hpp"

namespace sorvint {

using detail::centre_x;
using detail::clampf;
using detail::control;
using detail::fraction;
using detail::lit_alpha;
using detail::middle;
using kavri::Point;
using rack::ModuleKind;

namespace {

// An ellipse of `n` points closed on its first.
std::vector<Point> ellipse(Point c, float rx, float ry, int n) {
    // The first point is repeated as the last, since dividing by n - 1 brings the final angle to a
    // full turn: n = 33 gives 32 sides. `n` must be at least 2, or the division is by zero.
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const float a = detail::kTau * static_cast<float>(k) / static_cast<float>(n - 1);
        points.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    return points;
}

}  // namespace

// Draws the transfer curve in the left 68% of the screen, with a dot at the present input, and a
// needle meter for the reduction on the right.
void paint_compressor_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float gw = 0.68f * r.width();
    // Both axes run from -48 to 0 dB, so -24 falls halfway along each. `x_of` and `y_of` serve the
    // curve and the dot alike, which keeps the dot on the curve.
    const auto x_of = [&](float db) { return r.left + (48.0f + db) / 48.0f * gw; };
    const auto y_of = [&](float db) { return r.bottom - (48.0f + db) / 48.0f * r.height(); };
    const std::array<Point, 2> unity{{{r.left, r.bottom}, {r.left + gw, r.top}}};
    paint_screen_polyline(in.painter, unity, detail::white_alpha(26), 1.0f, 1.0f);

    const float thr = clampf(control(in, ModuleKind::Comp, "threshold"), -42.0f, 0.0f);
    const float ratio = clampf(control(in, ModuleKind::Comp, "ratio"), 1.0f, 12.0f);
    const float blend = clampf(control(in, ModuleKind::Comp, "blend"), 0.0f, 1.0f);
    const float makeup = clampf(control(in, ModuleKind::Comp, "makeup"), 0.0f, 24.0f);
    // Above the threshold the excess is divided by the ratio, then blended with the dry input.
    // With threshold -24, ratio 4 and blend 0.5, an input of -12 compresses to -21 and blends to
    // -16.5; a makeup of 10 adds 3, giving -13.5. The clamp keeps the result on the graph.
    const auto out_of = [&](float x) {
        const float compressed = x <= thr ? x : thr + (x - thr) / ratio;
        return std::clamp(0.3f * makeup + x + blend * (compressed - x), -48.0f, 0.0f);
    };
    std::vector<Point> curve;
    curve.reserve(42);
    for (int i = 0; i < 42; ++i) {
        const float x = -48.0f + 48.0f * static_cast<float>(i) / 41.0f;
        curve.push_back({x_of(x), y_of(out_of(x))});
    }
    oled_trace(in.painter, curve, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.25f, 0.07f), 0.01f);
    oled_glow_trace(in.painter, curve, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.42f));

    // While lit the dot follows the level with a slow wobble of 4 dB: level 0 centres on -40 and
    // level 1 on -4. Unlit, it rests on the threshold, where the curve bends.
    const float input =
        in.lit ? std::clamp(36.0f * in.level - 40.0f + 4.0f * std::sin(2.5f * in.time), -48.0f, 0.0f) : thr;
    const OledScreenColours inks = screen_inks(in);
    oled_marker_dot(in.painter, inks, {x_of(input), y_of(out_of(input))}, 3.0f, in.primary);

    const Point c{r.right - 0.15f * r.width(), middle(r) + 6.0f};
    const float v = std::min(0.4f * r.height(), 24.0f);
    // Takes the larger of the supplied reduction and the one the curve implies, where 14 dB is
    // full scale and 7 dB gives 0.5. Makeup can lift the output above the input, hence the floor
    // at 0.
    const float shown = clampf(std::max(in.reduction, std::max(input - out_of(input), 0.0f) / 14.0f), 0.0f, 1.0f);
    if (in.lit) {
        oled_glow_dot(in.painter, {c.x, c.y - 4.0f}, 1.15f * v, in.primary, 0.3f + 0.65f * shown);
    }
    std::vector<Point> arc;
    arc.reserve(20);
    for (int k = 0; k < 20; ++k) {
        // Runs from -0.82 pi to -0.18 pi; the negative sines put the arc above the pivot, because
        // y grows downwards.
        const float a = detail::kPi * (-0.82f + 0.64f * static_cast<float>(k) / 19.0f);
        arc.push_back({c.x + v * std::cos(a), c.y + v * std::sin(a)});
    }
    paint_screen_polyline(in.painter, arc, detail::white_alpha(36), 2.2f, 1.0f);
    // Uses the same end angles as the arc: no reduction points to the right end at -0.18 pi, and
    // full reduction to the left end at -0.82 pi. Changing one range means changing the other.
    const float a = detail::kPi * ((1.0f - shown) * 0.64f - 0.82f);
    const std::array<Point, 2> needle{{c, {c.x + (v - 2.0f) * std::cos(a), c.y + (v - 2.0f) * std::sin(a)}}};
    paint_screen_polyline(in.painter, needle, in.secondary, 2.0f, 1.0f);
    // Painted last so that the hub covers the root of the needle.
    oled_marker_dot(in.painter, inks, c, 2.5f, in.primary);
}

// Draws a glowing ring on the left and, beside it, a sine wave that flattens as "gain" and
// "warmth" rise.
void paint_preamp_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    // Maps a gain of -12 to 20 onto 0 to 1, so a gain of 4 gives 0.5.
    const float drive =
        clampf((clampf(control(in, ModuleKind::Preamp, "gain"), -12.0f, 20.0f) + 12.0f) / 32.0f, 0.0f, 1.0f);
    const float warmth = clampf(control(in, ModuleKind::Preamp, "warmth"), 0.0f, 1.0f);
    const Point tube{r.left + 0.22f * r.width(), middle(r)};
    const float radius = std::min(0.36f * r.height(), 24.0f);
    if (in.lit) {
        oled_glow_dot(in.painter, tube, 1.75f * radius, in.primary,
                      (0.35f + 0.45f * drive + 0.25f * warmth) * (0.7f + 0.3f * std::abs(std::sin(2.0f * in.time))));
    }
    const std::vector<Point> ring = ellipse(tube, radius, radius, 33);
    paint_screen_polyline(in.painter, ring, in.primary, 1.4f, 0.65f);
    oled_marker_dot(in.painter, screen_inks(in), tube, 0.22f * radius, in.secondary);

    const float x0 = r.left + 0.4f * r.width();
    const float span = std::max(r.right - x0, 30.0f);
    // The steepness runs from 1, a gently rounded wave, to 7.5, where the tops are nearly flat.
    const float q = 1.0f + 4.5f * drive + 2.0f * warmth;
    std::vector<Point> wave;
    wave.reserve(48);
    for (int i = 0; i < 48; ++i) {
        const float t = static_cast<float>(i) / 47.0f;
        const float s = std::sin(5.0f * detail::kPi * t - 3.0f * in.time);
        // Dividing by tanh(q) holds the peaks near 1 at any steepness, so drive changes the shape
        // and not the height. Warmth shifts the sine before the tanh, which makes the upper and
        // lower halves unequal.
        const float value = std::tanh(q * (0.18f * warmth + s)) / std::max(std::tanh(q), 0.1f);
        wave.push_back({x0 + t * span, middle(r) - (0.3f + 0.14f * in.level) * r.height() * value});
    }
    oled_trace(in.painter, wave, middle(r), in.primary, in.secondary, lit_alpha(in, 0.24f, 0.06f), 0.01f);
    oled_glow_trace(in.painter, wave, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.42f));
}

// Draws a response curve from four gains and two roll-offs, over bars that the same response makes
// taller or shorter.
void paint_vocal_eq_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float h = r.height();
    // The order matters: `response` spreads these gains from left to right and the marker dots use
    // the same indices.
    const std::array<float, 4> gains{clampf(control(in, ModuleKind::Eq, "body"), -12.0f, 12.0f),
                                     clampf(control(in, ModuleKind::Eq, "mud"), -12.0f, 12.0f),
                                     clampf(control(in, ModuleKind::Eq, "presence"), -12.0f, 12.0f),
                                     clampf(control(in, ModuleKind::Eq, "air"), -12.0f, 12.0f)};
    // The low roll-off ends at 0 to 0.22 of the width: 20 gives 0, 160 gives 0.11 and 300 gives
    // 0.22. The high one below mirrors it, from 1 down to 0.78.
    const float hp = 0.22f * (clampf(control(in, ModuleKind::Eq, "hpf"), 20.0f, 300.0f) - 20.0f) / 280.0f;
    const float lp =
        1.0f - 0.22f * (20000.0f - clampf(control(in, ModuleKind::Eq, "lpf"), 5000.0f, 20000.0f)) / 15000.0f;
    // The gains sit at 0, 1/3, 2/3 and 1 of the width, joined by a smoothstep that is level at
    // each of them, so the curve has no kinks there.
    const auto response = [&](float a) {
        const float s = 3.0f * a;
        // At a = 1 the floor would be 3 and `gains[n + 1]` would lie past the end; the cap uses
        // the last segment with d = 1 instead.
        const int n = std::min(static_cast<int>(std::floor(s)), 2);
        const float d = s - static_cast<float>(n);
        float gain = gains[n] + d * d * (3.0f - 2.0f * d) * (gains[n + 1] - gains[n]);
        // Falls as a square, reaching -14 at the left edge: with `hp` at 0.22, the point 0.11
        // loses 3.5. With `hp` at 0 the test fails across the screen and nothing is cut.
        if (a < hp) gain += -14.0f * std::pow(1.0f - a / std::max(hp, 0.01f), 2.0f);
        if (a > lp) gain += -14.0f * std::pow((a - lp) / std::max(1.0f - lp, 0.01f), 2.0f);
        return gain;
    };
    const std::array<Point, 2> zero{{{r.left, middle(r)}, {r.right, middle(r)}}};
    paint_screen_polyline(in.painter, zero, detail::white_alpha(28), 1.0f, 1.0f);
    for (int i = 0; i < 28; ++i) {
        const float a = static_cast<float>(i) / 27.0f;
        // Lit bars ripple between 0.14 and 0.39; unlit ones keep one fixed value and so stand
        // still.
        const float k = in.lit ? 0.14f + 0.25f * (0.5f + 0.5f * std::sin(0.85f * i + 2.5f * in.time)) : 0.2275f;
        // A flat response leaves the bar as it is, and gains scale it between 0.2 and 1.8 times.
        // The outer clamp keeps each bar at least 2 high and below the top.
        const float height = std::clamp(
            h * k * (1.1f * in.level + 0.55f) * std::clamp(response(a) / 14.0f + 1.0f, 0.2f, 1.8f), 2.0f, 0.92f * h);
        detail::bar(in, r.left + a * r.width(), 0.56f * r.width() / 28.0f, r.bottom - height, r.bottom,
                    kavri::scale_opacity(in.primary, lit_alpha(in, 0.22f, 0.08f)));
    }
    const std::vector<Point> curve =
        detail::trace(r, 60, [&](float t, int) { return middle(r) - 0.44f * h * response(t) / 14.0f; });
    oled_trace(in.painter, curve, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.28f, 0.08f), 0.02f);
    oled_glow_trace(in.painter, curve, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.44f));
    // The dots take their height straight from the gains, without the roll-offs, and their place
    // from this table, so they need not lie on the curve.
    const std::array<float, 4> at{0.16f, 0.38f, 0.65f, 0.88f};
    for (std::size_t i = 0; i < 4; ++i) {
        oled_marker_dot(in.painter, screen_inks(in),
                        {r.left + at[i] * r.width(), middle(r) - 0.44f * h * gains[i] / 14.0f}, 2.8f, in.secondary);
    }
}

// Draws a curve that climbs towards the right as "amount" and "shimmer" rise, with drifting specks
// above it while lit.
void paint_exciter_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float drive = clampf(control(in, ModuleKind::Exciter, "amount"), 0.0f, 1.0f);
    const float sheen = clampf(control(in, ModuleKind::Exciter, "shimmer"), 0.0f, 1.0f);
    const float mix = clampf(control(in, ModuleKind::Exciter, "mix"), 0.0f, 1.0f);
    const std::vector<Point> curve = detail::trace(r, 50, [&](float t, int) {
        // The power of 2.1 keeps the left side low and puts the lift on the right. The ripple is
        // scaled by `sheen` and vanishes when that is 0; the clamp holds the curve within 0.06 to
        // 0.92 of the height.
        const float z =
            std::clamp((0.65f + 0.35f * in.level) * (0.28f + 0.42f * drive + 0.24f * sheen) * std::pow(t, 2.1f) +
                           0.14f + 0.04f * sheen * std::sin(6.0f * detail::kPi * t - 2.5f * in.time),
                       0.06f, 0.92f);
        return r.bottom - z * r.height();
    });
    oled_trace(in.painter, curve, r.bottom, in.primary, in.secondary, lit_alpha(in, 0.28f, 0.08f), 0.01f);
    oled_glow_trace(in.painter, curve, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.42f));
    if (!in.lit) return;
    for (int k = 0; k < 12; ++k) {
        // Steps of 0.083 spread twelve specks almost evenly over one cycle, and sheen raises their
        // speed from 2.2 to 4.2 cycles per unit of phase.
        const float p = fraction(0.083f * k + (2.0f * sheen + 2.2f) * in.phase);
        // The remainder gives fixed, scattered columns between 0.34 and 0.95 of the width, under
        // the rising part of the curve: k = 1, 2, 3 give 0.63, 0.92 and 0.59.
        const float x = r.left + (static_cast<float>((29 * k) % 62) / 100.0f + 0.34f) * r.width();
        const float y = r.bottom - (0.15f + 0.78f * (0.6f * mix + 0.4f) * p) * r.height();
        in.painter.fill_circle({x, y}, 2.6f - p,
                               kavri::scale_opacity(k % 2 == 1 ? in.secondary : in.primary,
                                                    std::clamp((0.35f + 0.65f * sheen) * (1.0f - p), 0.0f, 1.0f)));
    }
}

// Draws three nested rings whose centre moves sideways with "shift", by up to 0.16 of the width,
// and whose proportions follow "throat".
void paint_formant_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const Point c{
        centre_x(r) + 0.16f * r.width() * clampf(control(in, ModuleKind::Formant, "shift"), -12.0f, 12.0f) / 12.0f,
        middle(r)};
    const float throat = clampf(control(in, ModuleKind::Formant, "throat"), -1.0f, 1.0f);
    if (in.lit) {
        oled_glow_dot(in.painter, c, 0.56f * r.height(), in.primary, 0.45f + 0.4f * in.level);
    }
    constexpr std::array<float, 3> sizes{0.42f, 0.29f, 0.17f};
    for (int j = 0; j < 3; ++j) {
        // The rings pulse at rates of 1.8, 2.5 and 3.2, so they drift in and out of step; unlit,
        // the factor is 1 and they stand still.
        const float n = in.lit ? 1.0f + (0.06f + 0.08f * in.level) * std::sin((0.7f * j + 1.8f) * in.time) : 1.0f;
        // Throat widens a ring while flattening it: at 1 the factors are 1.22 and 0.85, at -1 they
        // are 0.78 and 1.15.
        const std::vector<Point> ring = ellipse(c, n * (1.0f + 0.22f * throat) * sizes[j] * r.width(),
                                                n * (1.0f - 0.15f * throat) * 1.02f * sizes[j] * r.height(), 33);
        paint_screen_polyline(in.painter, ring, j == 1 ? in.secondary : in.primary, j == 0 ? 1.7f : 1.3f,
                              lit_alpha(in, 0.88f - 0.15f * j, 0.35f));
    }
    oled_marker_dot(in.painter, screen_inks(in), c, 3.0f, in.secondary);
}

// Draws a white centre wave with one voice above it and, when "voice2" is on, another below.
void paint_harmonizer_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float mix = clampf(control(in, ModuleKind::Harmonizer, "mix"), 0.0f, 1.0f);
    const float side = 0.28f + 0.68f * mix;
    const float spread = clampf(control(in, ModuleKind::Harmonizer, "spread"), 0.0f, 1.0f);
    const bool second = std::round(control(in, ModuleKind::Harmonizer, "voice2")) >= 1.0f;
    struct Voice {
        float offset;
        kavri::Color colour;
        float alpha;
    };
    // The centre wave comes last so that it lies on top. A switched-off second voice gets alpha 0,
    // which the loop skips before building its wave.
    const std::array<Voice, 3> voices{{{-1.0f, in.primary, side},
                                       {1.0f, in.secondary, second ? side : 0.0f},
                                       {0.0f, kavri::Color::rgb(0xFFFFFF), 0.92f}}};
    for (const Voice& v : voices) {
        if (v.alpha <= 0.01f) continue;
        const std::vector<Point> wave = detail::trace(r, 52, [&](float t, int) {
            // The offset shifts height, phase and pitch together: the upper voice shows 1.75
            // cycles, the centre 2.2 and the lower 2.65.
            return middle(r) + v.offset * (0.14f + 0.18f * spread) * r.height() +
                   (0.14f + 0.12f * in.level) * r.height() *
                       std::sin(1.1f * v.offset + (2.2f + 0.45f * v.offset) * detail::kTau * t - 2.5f * in.time);
        });
        paint_screen_polyline(in.painter, wave, v.colour, v.offset == 0.0f ? 1.8f : 1.45f,
                              in.lit ? v.alpha : 0.4f * v.alpha);
        if (in.lit && v.offset != 0.0f) {
            // Picks one of the 52 wave points, so the dot rides on the line: phase 0.5 gives index
            // 25. The remainder wraps phases beyond the last point, but a negative phase would
            // give an index outside the vector.
            const auto at = static_cast<std::size_t>(static_cast<int>(std::floor(51.0f * in.phase)) % 52);
            oled_marker_dot(in.painter, screen_inks(in), wave[at], 2.4f, v.colour);
        }
    }
}

// Draws three strands tied together at both ends; "width" pulls the outer two apart and "mix" sets
// their opacity.
void paint_doubler_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    const float w = clampf(control(in, ModuleKind::Doubler, "width"), 0.0f, 1.0f);
    const float mix = clampf(control(in, ModuleKind::Doubler, "mix"), 0.0f, 1.0f);
    const std::array<std::pair<float, kavri::Color>, 3> voices{
        {{-1.0f, in.primary}, {1.0f, in.secondary}, {0.0f, kavri::Color::rgb(0xEBF0FF)}}};
    for (const auto& [offset, colour] : voices) {
        const std::vector<Point> wave = detail::trace(r, 52, [&, offset = offset](float t, int) {
            // This envelope is 0 at both edges and 1 in the middle, which brings the strands
            // together on the centre line at each end.
            const float e = std::sin(detail::kPi * t);
            // Offset 0 cancels the spread and the phase shift, so the centre strand ignores the
            // width. The outer two stay 0.45 out of phase with it even at width 0.
            return middle(r) + 7.5f * offset * w * e +
                   e * (0.2f + 0.14f * in.level) * r.height() *
                       std::sin(offset * (1.4f * w + 0.45f) + 4.8f * detail::kPi * t - 2.4f * in.time);
        });
        const float alpha = (offset == 0.0f ? 0.92f : 0.25f + 0.68f * mix) * (in.lit ? 1.0f : 0.4f);
        paint_screen_polyline(in.painter, wave, colour, offset == 0.0f ? 1.7f : 1.45f, alpha);
    }
}

// Draws three strands, the outer two swaying around the centre one, above a rail where a dot
// swings in the same rhythm.
void paint_chorus_screen(const ScreenPaintInput& in) {
    const kavri::Rect& r = in.rect;
    // Rounding gives whole numbers, so the motion changes speed in steps: a rate of 2 gives 2.4
    // and so 2.
    const float cycles = std::round(0.7f * clampf(control(in, ModuleKind::Chorus, "rate"), 0.05f, 5.0f) + 1.0f);
    const float depth = clampf(control(in, ModuleKind::Chorus, "depth"), 0.0f, 1.0f);
    const float mix = clampf(control(in, ModuleKind::Chorus, "mix"), 0.0f, 1.0f);
    // The centre strand comes last, so its glow lies over the two side strands.
    for (const float offset : {-1.0f, 1.0f, 0.0f}) {
        const std::vector<Point> wave = detail::trace(r, 48, [&](float t, int) {
            // Both the sway and the phase shift are multiplied by `offset`, so the centre strand
            // keeps its height and phase whatever the depth.
            return middle(r) - 3.0f + 5.0f * offset * depth * std::cos(cycles * in.time + 3.2f * t) +
                   (0.2f + 0.14f * in.level) * r.height() *
                       std::sin(offset * (1.4f * depth + 0.6f) + 4.8f * detail::kPi * t - 2.2f * in.time);
        });
        if (offset == 0.0f) {
            oled_glow_trace(in.painter, wave, in.primary, in.secondary, 1.7f, lit_alpha(in, 0.9f, 0.35f));
        } else {
            paint_screen_polyline(in.painter, wave, offset < 0.0f ? in.primary : in.secondary, 1.35f,
                                  lit_alpha(in, 0.28f + 0.64f * mix, 0.25f));
        }
    }
    const std::array<Point, 2> rail{{{r.left + 14.0f, r.bottom - 4.0f}, {r.right - 14.0f, r.bottom - 4.0f}}};
    paint_screen_polyline(in.painter, rail, detail::white_alpha(26), 1.0f, 1.0f);
    // Uses the same `cycles * in.time` as the sway. The swing reaches 0.095 of the width either
    // side at depth 0 and 0.38 at depth 1, so the dot still moves without depth.
    oled_marker_dot(
        in.painter, screen_inks(in),
        {centre_x(r) + 0.38f * r.width() * (0.25f + 0.75f * depth) * std::sin(cycles * in.time), r.bottom - 4.0f}, 2.5f,
        in.primary);
}

}  // namespace sorvint
