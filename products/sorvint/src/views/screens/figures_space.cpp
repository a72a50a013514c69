// The figures of the space, output and analysis screens: radio, delay,
// reverb, limiter, dynamic EQ, expander, resonance suppressor and stereo detune.
#include <array>
#include <string>

#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"
#include "rack/domain/preset/editor_services.hpp"
#include "rack/service/modules/graph_modules.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "views/screens/figure_support.hpp"

namespace sorvint {

using detail::centre_x;
using detail::clampf;
using detail::control;
using detail::fraction;
using detail::lit_alpha;
using detail::middle;
using kavri::Point;
using kavri::Rect;
using rack::ModuleKind;

namespace {

// Says which point of the text `at` stands for. `label` turns each choice into the top-left origin
// that the painter call takes.
enum class Anchor { LeftCentre, RightCentre, TopLeft, TopRight, TopCentre, BottomRight };

// Measures the text for the horizontal shift but takes the font size as its height, so vertical
// placement follows the nominal size and not the real glyph box. With size 8 and a measured width
// of 20, RightCentre at (100, 50) gives the origin (80, 46).
void label(const kavri::Painter& painter, Point at, Anchor anchor, float size, kavri::Color colour,
           const std::string& text) {
    const kavri::TextFont font{kavri::FontFamily::Proportional, size};
    const float w = kavri::measure_text_width(painter, text, font);
    Point origin = at;
    switch (anchor) {
        case Anchor::LeftCentre:
            origin = {at.x, at.y - 0.5f * size};
            break;
        case Anchor::RightCentre:
            origin = {at.x - w, at.y - 0.5f * size};
            break;
        case Anchor::TopLeft:
            break;
        case Anchor::TopRight:
            origin = {at.x - w, at.y};
            break;
        case Anchor::TopCentre:
            origin = {at.x - 0.5f * w, at.y};
            break;
        case Anchor::BottomRight:
            origin = {at.x - w, at.y - size};
            break;
    }
    painter.text(origin, font.family, size, colour, text);
}

// `r` supplies the left and right ends alone; `y` is used as given and is not held inside the
// rectangle.
void hline(const ScreenPaintInput& in, const Rect& r, float y, kavri::Color colour, float width, float alpha) {
    const std::array<Point, 2> line{{{r.left, y}, {r.right, y}}};
    paint_screen_polyline(in.painter, line, colour, width, alpha);
}

void vline(const ScreenPaintInput& in, float x, float top, float bottom, kavri::Color colour, float width,
           float alpha) {
    const std::array<Point, 2> line{{{x, top}, {x, bottom}}};
    paint_screen_polyline(in.painter, line, colour, width, alpha);
}

// Dashes of `dash` points with gaps of `gap` along the polyline.
void dashed(const ScreenPaintInput& in, std::span<const Point> points, kavri::Color colour, float width, float alpha,
            float dash, float gap) {
    // Kept across segments, so the pattern runs on round the corners of the polyline instead of
    // restarting at each point.
    float along = 0.0f;  // distance into the current dash-and-gap period
    // Holds the dash being built, including the polyline points it crosses, so a dash that bends
    // round a corner is painted as one stroke.
    std::vector<Point> piece;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1];
        const Point b = points[i];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        float done = 0.0f;
        while (done < length) {
            const bool drawing = along < dash;
            // Each step ends at whichever comes first, the end of the segment or the end of the
            // current dash or gap. With dash 4 and gap 3, a segment of length 10 takes steps of 4,
            // 3 and 3; the next segment starts with `along` at 3 and draws the last 1 of that
            // dash.
            const float step = std::min(length - done, drawing ? dash - along : dash + gap - along);
            const float t0 = length > 0.0f ? done / length : 0.0f;
            const float t1 = length > 0.0f ? (done + step) / length : 1.0f;
            if (drawing) {
                // The start point is needed just for a fresh dash; one carried over from the
                // previous segment already ends here.
                if (piece.empty()) piece.push_back({a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0});
                piece.push_back({a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1});
            }
            done += step;
            along += step;
            // A dash is painted and emptied as soon as it reaches full length, so the gap that
            // follows cannot be bridged by the next piece.
            if (along >= dash && piece.size() >= 2) {
                paint_screen_polyline(in.painter, piece, colour, width, alpha);
                piece.clear();
            }
            if (along >= dash + gap) along = 0.0f;
            // With `dash` and `gap` both zero the step is 0 and `done` would never reach `length`;
            // leaving the segment here ends the loop.
            if (step <= 0.0f) break;
        }
    }
    // The polyline may end in the middle of a dash, which is still waiting in `piece`.
    if (piece.size() >= 2) paint_screen_polyline(in.painter, piece, colour, width, alpha);
}

}  // namespace

// Draws a sine burst under a bell-shaped envelope: "focus" moves the bell, "crunch" packs in more
// cycles and "flutter" makes the height pulse.
void paint_radio_screen(const ScreenPaintInput& in) {
    const Rect& r = in.rect;
    // A focus of 600 to 3800 becomes a centre from 0.24 to 0.76 of the width, so the bell stays
    // clear of both edges; 2200 lands at 0.5. A NaN reads as 600.
    const float c =
        0.24f + 0.52f * clampf((clampf(control(in, ModuleKind::Radio, "focus"), 600.0f, 3800.0f) - 600.0f) / 3200.0f,
                               0.0f, 1.0f);
    const float v = 7.0f + 6.0f * clampf(control(in, ModuleKind::Radio, "crunch"), 0.0f, 1.0f);
    const float f = clampf(control(in, ModuleKind::Radio, "flutter"), 0.0f, 1.0f);
    // At full flutter the height swings between 75% and 100%; at zero the factor stays 1 and time
    // has no effect on it.
    const float flutter = 1.0f - 0.25f * f * std::abs(std::sin(3.0f * in.time));
    // The envelope falls to about 37% at 0.16 of the width either side of `c`. Subtracting the
    // time term makes the wave travel to the right, and the 0.42 factor keeps it inside the
    // rectangle.
    const std::vector<Point> wave = detail::trace(r, 56, [&](float t, int) {
        return middle(r) - 0.42f * r.height() * flutter * std::exp(-((t - c) / 0.16f) * ((t - c) / 0.16f)) *
                               std::sin(detail::kTau * v * t - 4.0f * in.time);
    });
    oled_glow_trace(in.painter, wave, in.primary, in.secondary, 1.8f, lit_alpha(in, 0.96f, 0.42f));
    oled_marker_dot(in.painter, screen_inks(in), {r.left + c * r.width(), middle(r)}, 2.8f, in.secondary);
}

// Draws the direct sound and its echoes as stems on a time axis 1350 wide, each stem's height and
// opacity following its strength.
void paint_delay_screen(const ScreenPaintInput& in) {
    const Rect& r = in.rect;
    hline(in, r, middle(r), detail::white_alpha(22), 1.0f, 1.0f);
    const float period = clampf(control(in, ModuleKind::Delay, "time"), 40.0f, 1200.0f);
    const float feedback = clampf(control(in, ModuleKind::Delay, "feedback"), 0.0f, 0.88f);
    const float mix = clampf(control(in, ModuleKind::Delay, "mix"), 0.0f, 1.0f);
    // The control is rounded first, so any value that does not round to 0 selects the alternating
    // layout.
    const bool alternate = std::round(control(in, ModuleKind::Delay, "routing")) != 0.0f;
    const float base = 0.65f + 0.35f * in.level;
    const OledScreenColours inks = screen_inks(in);
    const OledScreenColours unlit_dots{in.primary, in.secondary, false};
    // Stops at the right edge or after nine echoes. A time of 300 gives stems at 0, 300, 600, 900
    // and 1200; a time of 40 gives all ten, the last at 360.
    for (int i = 0; i <= 9 && static_cast<float>(i) * period < 1350.0f; ++i) {
        // The first echo is scaled by `mix` alone, since its feedback power is 0 and the result 1
        // even for zero feedback. With level 1, mix 0.5 and feedback 0.5 the strengths run 1, 0.5,
        // 0.25, 0.125.
        const float strength = i == 0 ? base : base * mix * std::pow(feedback, static_cast<float>(i - 1));
        const float x = r.left + static_cast<float>(i) * period / 1350.0f * r.width();
        // The minimum of 3 keeps a stem visible when mix or feedback is zero.
        const float length = std::max(0.42f * r.height() * strength, 3.0f);
        // y grows downwards, so a positive length points down: in the alternating layout odd stems
        // hang below the centre line, otherwise all stand above it.
        const float tip = middle(r) + (alternate && i % 2 == 1 ? length : -length);
        const kavri::Color colour = i % 2 == 0 ? in.primary : in.secondary;
        vline(in, x, middle(r), tip, colour, 2.8f, std::clamp(strength, 0.22f, 0.95f));
        // From the seventh stem on the dots take the unlit inks even on a lit screen.
        oled_marker_dot(in.painter, in.lit && i < 6 ? inks : unlit_dots, {x, tip}, 2.3f, colour);
    }
    if (in.lit) {
        // The sweep line crosses the screen twice for each unit of `phase`; `fraction` sends it
        // back to the left edge.
        vline(in, r.left + fraction(2.0f * in.phase) * r.width(), r.top + 2.0f, r.bottom - 2.0f,
              detail::white_alpha(85), 1.2f, 1.0f);
    }
}

// Draws half-rings that grow from a point near the bottom centre over a floor of converging lines.
// "decay" sets how far they spread, "damping" how fast they fade, and "shimmer" adds glow and
// rising specks.
void paint_reverb_screen(const ScreenPaintInput& in) {
    const Rect& r = in.rect;
    const float decay = clampf(control(in, ModuleKind::Reverb, "decay"), 0.0f, 1.0f);
    const float damping = clampf(control(in, ModuleKind::Reverb, "damping"), 0.0f, 1.0f);
    const float shimmer = clampf(control(in, ModuleKind::Reverb, "shimmer"), 0.0f, 1.0f);
    const float mix = clampf(control(in, ModuleKind::Reverb, "mix"), 0.0f, 1.0f);
    const float y0 = r.bottom - 6.0f;
    const float c = centre_x(r);
    if (in.lit) {
        oled_glow_dot(in.painter, {c, y0 - 4.0f}, 0.72f * r.height(), in.secondary, 0.25f + 0.45f * shimmer);
    }
    // The seven lines are 8 apart at the top and 0.15 of the width apart at the bottom, which
    // gives the look of depth. The outermost end 0.45 of the width from the centre, just inside
    // the edge.
    for (int i = -3; i <= 3; ++i) {
        const std::array<Point, 2> floor{{{c + 8.0f * i, r.bottom - 20.0f}, {c + 0.15f * r.width() * i, r.bottom}}};
        paint_screen_polyline(in.painter, floor, detail::white_alpha(18), 1.0f, 1.0f);
    }
    for (int j = 0; j < 6; ++j) {
        // The rings are a sixth of a cycle apart, so as one reaches full size and restarts at 0
        // the others still fill the space between.
        const float f = fraction(static_cast<float>(j) / 6.0f + 1.8f * in.phase);
        const float radius = f * (22.0f + 0.78f * r.height() * decay);
        std::vector<Point> arc;
        arc.reserve(22);
        for (int k = 0; k <= 21; ++k) {
            // Angles from pi to two pi have a negative sine, which with y growing downwards gives
            // the upper half of the ellipse.
            const float a = detail::kPi * (1.0f + static_cast<float>(k) / 21.0f);
            // The added 8 and 6 give a newborn ring a small size instead of collapsing it to a
            // point.
            arc.push_back({c + std::cos(a) * (1.85f * radius + 8.0f), y0 + std::sin(a) * (0.88f * radius + 6.0f)});
        }
        // A ring fades as it grows, and damping raises the exponent from 0.75 to 2.75: halfway
        // out, the fade factor is about 0.59 without damping and 0.15 with full damping.
        const float alpha =
            std::clamp(std::pow(1.0f - f, 2.0f * damping + 0.75f) * (0.6f + 0.4f * in.level) * (0.28f + 0.66f * mix),
                       0.04f, 0.95f);
        paint_screen_polyline(in.painter, arc, j % 2 == 0 ? in.primary : in.secondary, 1.45f, alpha);
    }
    if (in.lit && shimmer > 0.08f) {
        for (int k = 0; k < 8; ++k) {
            const float n = fraction(0.125f * k + 2.5f * in.phase);
            // The remainder scatters the columns without random numbers, so each speck keeps its
            // column from frame to frame: k = 0, 1, 2, 3 give 0.14, 0.51, 0.16 and 0.53 of the
            // width. Specks fade out as they rise.
            in.painter.fill_circle({r.left + (static_cast<float>((37 * k) % 72) / 100.0f + 0.14f) * r.width(),
                                    y0 - 0.82f * r.height() * n},
                                   1.5f, kavri::scale_opacity(in.secondary, (1.0f - n) * shimmer));
        }
    }
}

// Draws 24 moving bars cut off at the ceiling line. Their shape is a sine of time scaled by
// `in.level`, not a record of the signal.
void paint_limiter_screen(const ScreenPaintInput& in) {
    const Rect& r = in.rect;
    const float ceiling = clampf(control(in, ModuleKind::Limiter, "ceiling"), -12.0f, 0.0f);
    // 16 units of ceiling span the height, held between 0.08 and 0.65 of it: a ceiling of -8 sits
    // halfway down, and -1 would give 0.0625 but is moved to 0.08.
    const float yc = r.top + clampf(-std::min(ceiling, 0.0f) / 16.0f, 0.08f, 0.65f) * r.height();
    const float threshold = clampf(control(in, ModuleKind::Limiter, "threshold"), -24.0f, 0.0f);
    // This line uses its own scale of 28 units, so equal threshold and ceiling values do not land
    // at the same height.
    hline(in, r, r.top + clampf(threshold / -28.0f, 0.15f, 0.85f) * r.height(), detail::white_alpha(28), 1.0f, 1.0f);
    std::vector<Point> tops;
    tops.reserve(24);
    for (int i = 0; i < 24; ++i) {
        const float x = r.left + static_cast<float>(i) / 23.0f * r.width();
        const float level = std::clamp(
            0.28f + 0.62f * std::abs(std::sin(9.0f * i / 23.0f + 2.4f * in.time)) * (0.55f + 0.65f * in.level), 0.1f,
            0.96f);
        const float peak_y = r.bottom - level * r.height();
        // The larger y is the lower one on screen, so this cuts a peak flat at the ceiling; the
        // bar's colour then tells whether it was cut.
        const float top = std::max(yc, peak_y);
        detail::bar(in, x, 0.6f * r.width() / 24.0f, top, r.bottom,
                    kavri::scale_opacity(peak_y < yc ? in.primary : in.secondary, lit_alpha(in, 0.36f, 0.12f)));
        tops.push_back({x, top});
    }
    oled_trace(in.painter, tops, r.bottom, in.secondary, in.primary, lit_alpha(in, 0.16f, 0.05f), 0.01f);
    const std::array<Point, 2> line{{{r.left, yc}, {r.right, yc}}};
    oled_glow_trace(in.painter, line, in.primary, in.secondary, 2.0f, lit_alpha(in, 0.96f, 0.45f));
}

// Plots the static and the dynamic gain over a logarithmic frequency axis and fills the space
// between them. `freq_hz` is sampled exactly and sets the vertical scale.
void paint_dynamic_eq_screen(const ScreenPaintInput& in, float freq_hz, std::uint32_t sample_rate) {
    const Rect r = in.rect.expanded(-3.0f);
    // The negated test also turns away a NaN size, which a plain "less than" would let through.
    if (!(r.width() >= 2.0f && r.height() >= 2.0f)) return;
    // Bounding the rate keeps `fmax` between 3920 and 24000, so the logarithms below never divide
    // by zero; a rate of 48000 gives 23520.
    const float rate = std::clamp(static_cast<float>(sample_rate), 8000.0f, 384000.0f);
    const float fmax = std::min(0.49f * rate, 24000.0f);
    const float f0 = std::min(clampf(freq_hz, 20.0f, 0.45f * rate), fmax);
    // 49 logarithmic steps plus one slot for `f0`, so that a narrow peak lying between two steps
    // still shows its tip.
    std::array<float, 50> frequencies{};
    for (int k = 0; k <= 48; ++k) {
        frequencies[static_cast<std::size_t>(k)] = 20.0f * std::pow(fmax / 20.0f, static_cast<float>(k) / 48.0f);
    }
    frequencies[49] = f0;
    // Moves `f0` into its place; the curves and the mesh need points that run from left to right.
    std::sort(frequencies.begin(), frequencies.end());
    const rack::CurveValue at_f0 = rack::module_curve_value(in.values, rate, f0);
    const float peak = std::max(std::abs(at_f0.static_db), std::abs(at_f0.dynamic_db));
    // The scale grows in steps of 12 dB: a peak of 7 gives 12 and a peak of 13 gives 24. It is
    // judged at `f0` alone, so values elsewhere may exceed it and are clamped by `y_of`.
    const float scale = 12.0f * std::max(std::ceil(std::isfinite(peak) ? peak / 12.0f : 1.0f), 1.0f);
    const auto x_of = [&](float f) { return r.left + std::log(f / 20.0f) / std::log(fmax / 20.0f) * r.width(); };
    const auto y_of = [&](float db) {
        return std::clamp(middle(r) - (std::isfinite(db) ? db : 0.0f) / scale * r.height() / 2.0f, r.top, r.bottom);
    };
    std::vector<Point> fixed;
    std::vector<Point> moving;
    fixed.reserve(50);
    moving.reserve(50);
    for (const float f : frequencies) {
        const rack::CurveValue v = rack::module_curve_value(in.values, rate, f);
        fixed.push_back({x_of(f), y_of(v.static_db)});
        moving.push_back({x_of(f), y_of(v.dynamic_db)});
    }
    hline(in, r, middle(r), in.secondary, 1.0f, 0.23f);
    const kavri::Color fill = kavri::scale_opacity(in.primary, lit_alpha(in, 0.25f, 0.1f));
    std::vector<kavri::MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(100);
    indices.reserve(49 * 6);
    // Vertices alternate between the fixed and the moving curve, so step i owns 2i and 2i + 1.
    // Each step after the first joins its pair to the one before with two triangles: for i = 1
    // they are 0, 1, 2 and 1, 3, 2.
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        vertices.push_back({fixed[i], fill});
        vertices.push_back({moving[i], fill});
        if (i > 0) {
            const auto a = static_cast<std::uint32_t>(2 * i - 2);
            indices.insert(indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        }
    }
    in.painter.mesh(vertices, indices);
    paint_screen_polyline(in.painter, fixed, in.secondary, 1.15f, 0.72f);
    paint_screen_polyline(in.painter, moving, in.primary, 1.6f, lit_alpha(in, 0.9f, 0.48f));
}

// Draws the opening and closing curves of the expander, with axis labels when the inset area is
// large enough.
void paint_expander_screen(const ScreenPaintInput& in, float range_db, const kavri::TextCatalog& catalog) {
    const Rect inset = in.rect.expanded(-3.0f);
    if (!(inset.width() >= 6.0f && inset.height() >= 6.0f)) return;
    const bool room = inset.width() >= 120.0f && inset.height() >= 42.0f;
    const Rect plot = room ? Rect{inset.left + 14.0f, inset.top + 2.0f, inset.right, inset.bottom - 12.0f} : inset;
    // Rounds the range up to a multiple of 12, at least 12: 40 becomes 48. The value feeds just
    // the lower left label; the curve heights come from `expander_curve_point`.
    const float axis = 12.0f * std::max(std::ceil(clampf(range_db, 0.0f, 96.0f) / 12.0f), 1.0f);
    for (const float y : {plot.top, middle(plot), plot.bottom}) {
        hline(in, plot, y, in.secondary, 1.0f, 0.34f);
    }
    std::vector<Point> opening;
    std::vector<Point> closing;
    opening.reserve(65);
    closing.reserve(65);
    for (int i = 0; i <= 64; ++i) {
        const std::array<Point, 2> at = expander_curve_point(i, plot, in.values);
        opening.push_back({at[0].x, std::clamp(at[0].y, plot.top, plot.bottom)});
        closing.push_back({at[1].x, std::clamp(at[1].y, plot.top, plot.bottom)});
    }
    const float alpha = lit_alpha(in, 0.92f, 0.48f);
    paint_screen_polyline(in.painter, closing, in.primary, 1.7f, alpha);
    // When both curves are equal the solid one stands for both; otherwise the dashed opening curve
    // goes on top.
    if (opening != closing) {
        dashed(in, opening, in.secondary, 1.35f, alpha, 4.0f, 3.0f);
    }
    if (!room) return;
    const kavri::Color ink = kavri::scale_opacity(in.secondary, 0.8f);
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // 96 would become part of the last escape.
    label(in.painter, {plot.left, plot.bottom + 2.0f}, Anchor::TopLeft, 8.0f, ink,
          localize_text(catalog,
                        "\xE2\x88\x92"
                        "96"));
    label(in.painter, {plot.right, plot.bottom + 2.0f}, Anchor::TopRight, 8.0f, ink, localize_text(catalog, "0"));
    label(in.painter, {plot.left - 3.0f, plot.top}, Anchor::TopRight, 8.0f, ink, localize_text(catalog, "0"));
    label(in.painter, {plot.left - 3.0f, plot.bottom}, Anchor::BottomRight, 8.0f, ink,
          localize_text(catalog, std::to_string(static_cast<int>(axis))));
}

// Shows the band being worked on as a shaded region and each cut as a stem hanging from the top,
// longer for a deeper cut.
void paint_suppressor_screen(const ScreenPaintInput& in, std::uint32_t sample_rate, const rack::BandLevels& peaks,
                             const kavri::TextCatalog& catalog) {
    const Rect& r = in.rect;
    const bool room = r.width() >= 140.0f && r.height() >= 43.0f;
    const Rect plot = room ? Rect{r.left + 20.0f, r.top + 8.0f, r.right - 8.0f, r.bottom - 13.0f} : r.expanded(-3.0f);
    const float rate = std::max(static_cast<float>(sample_rate), 8000.0f);
    // Caps the axis at 12500 and below the rate's upper limit: 44100 gives 12500, 8000 gives 3360.
    // It stays above 90, which the logarithm in `x_of` needs.
    const float fmax = std::min(0.42f * rate, 12500.0f);
    const auto x_of = [&](float f) {
        // Frequencies off the axis are held at its edges and a non-finite one goes to the left
        // edge.
        const float clamped = std::min(std::max(std::isfinite(f) ? f : 90.0f, 90.0f), fmax);
        return plot.left + std::log(clamped / 90.0f) / std::log(fmax / 90.0f) * plot.width();
    };
    const auto y_of = [&](float cut_db) { return plot.top + clampf(cut_db, 0.0f, 18.0f) / 18.0f * plot.height(); };
    const auto [low, high] =
        rack::band_split_frequencies(rate, in.values, rack::module_spec_of(ModuleKind::ResonanceSuppressor));
    in.painter.fill_rect({x_of(low), plot.top, x_of(high), plot.bottom}, kavri::CornerRadius::same(1),
                         kavri::scale_opacity(in.primary, lit_alpha(in, 0.19f, 0.08f)));
    vline(in, x_of(low), plot.top, plot.bottom, in.secondary, 1.0f, 0.6f);
    vline(in, x_of(high), plot.top, plot.bottom, in.secondary, 1.0f, 0.6f);
    for (const float db : {0.0f, 9.0f, 18.0f}) {
        hline(in, plot, y_of(db), in.secondary, 1.0f, 0.33f);
    }
    for (const rack::BandLevel& peak : peaks) {
        // Skips entries without a positive centre, cuts too small to see, and NaN in either field,
        // which fails both comparisons.
        if (!(peak.centre_hz > 0.0f && peak.cut_db > 0.05f)) continue;
        const float x = x_of(peak.centre_hz);
        const float y = y_of(peak.cut_db);
        vline(in, x, plot.top, y, in.primary, 2.0f, 1.0f);
        in.painter.fill_circle({x, y}, 2.6f, in.secondary);
    }
    if (!room) return;
    const kavri::Color ink = oled_highlight_colour(screen_inks(in), in.secondary);
    const std::array<std::pair<float, const char*>, 3> cuts{{{0.0f, "0"},
                                                             {9.0f,
                                                              "\xE2\x88\x92"
                                                              "9"},
                                                             {18.0f,
                                                              "\xE2\x88\x92"
                                                              "18"}}};
    for (const auto& [db, text] : cuts) {
        label(in.painter, {plot.left - 4.0f, y_of(db)}, Anchor::RightCentre, 8.0f, ink, localize_text(catalog, text));
    }
    const std::array<std::pair<float, const char*>, 4> marks{
        {{250.0f, "250"}, {1000.0f, "1k"}, {4000.0f, "4k"}, {10000.0f, "10k"}}};
    for (const auto& [f, text] : marks) {
        // Drops marks that would crowd or pass the right edge. With `fmax` 3360 the limit is about
        // 3158, leaving 250 and 1k; with 12500 all four appear.
        if (f < 0.94f * fmax) {
            label(in.painter, {x_of(f), plot.bottom + 2.0f}, Anchor::TopCentre, 8.0f, ink,
                  localize_text(catalog, text));
        }
    }
}

// Gives each of the two voices a lane, where a dot's position shows its pan and its size and
// opacity show its level.
void paint_detune_screen(const ScreenPaintInput& in, bool labels, const kavri::TextCatalog& catalog) {
    const Rect r = labels ? Rect{in.rect.left + 6.0f, in.rect.top + 3.0f, in.rect.right - 6.0f, in.rect.bottom - 3.0f}
                          : Rect{in.rect.left + 3.0f, in.rect.top + 2.0f, in.rect.right - 3.0f, in.rect.bottom - 2.0f};
    const float brightness = in.lit ? 1.0f : 0.85f;
    const float wet = control(in, ModuleKind::StereoDetune, "wet", 1.0f);
    // The strings are control ids, which let one loop serve both voices. An id that the module
    // lacks reads as 0 without an error, giving a centred, silent voice.
    struct Voice {
        const char* name;
        const char* pan;
        const char* level;
        const char* delay;
        kavri::Color colour;
    };
    const std::array<Voice, 2> voices{{{"Voice A", "pan_a", "level_a", "delay_a", in.primary},
                                       {"Voice B", "pan_b", "level_b", "delay_b", in.secondary}}};
    const float lane_height = 0.5f * r.height();
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const Voice& voice = voices[i];
        const float lane_top = r.top + static_cast<float>(i) * lane_height;
        // With labels the line drops to 0.78 of the lane, leaving the upper part to the text
        // centred at 0.28.
        const float y = lane_top + (labels ? 0.78f : 0.5f) * lane_height;
        const std::array<Point, 2> line{{{r.left + 3.0f, y}, {r.right - 3.0f, y}}};
        paint_screen_polyline(in.painter, line, voice.colour, 1.0f, 0.26f * brightness);
        vline(in, centre_x(r), y - 2.0f, y + 2.0f, voice.colour, 1.0f, 0.26f * brightness);
        const float pan = clampf(control(in, ModuleKind::StereoDetune, voice.pan), -1.0f, 1.0f);
        const float v = clampf(control(in, ModuleKind::StereoDetune, voice.level) * wet, 0.0f, 1.0f);
        const float x = (r.left + 3.0f) + ((r.right - 3.0f) - (r.left + 3.0f)) * (pan + 1.0f) / 2.0f;
        // The square root lets quiet voices show: level 0.25 already gives radius 3.25 out of 4.5,
        // and silence keeps a dot of radius 2.
        in.painter.fill_circle({x, y}, 2.0f + 2.5f * std::sqrt(v),
                               kavri::scale_opacity(voice.colour, (0.48f + 0.52f * v) * brightness));
        if (!labels) continue;
        const kavri::Color ink = oled_highlight_colour(screen_inks(in), voice.colour);
        const float text_y = lane_top + 0.28f * lane_height;
        label(in.painter, {r.left, text_y}, Anchor::LeftCentre, 10.0f, ink,
              std::string(kavri::translate_text(catalog, voice.name)));
        // `std::lround` has no defined result for NaN or infinity, so these are shown as 0; 12.6
        // is shown as 13.
        const float delay = control(in, ModuleKind::StereoDetune, voice.delay);
        label(in.painter, {r.right, text_y}, Anchor::RightCentre, 10.0f, ink,
              localize_text(catalog, std::to_string(std::lround(std::isfinite(delay) ? delay : 0.0f)) + " ms"));
    }
}

}  // namespace sorvint
