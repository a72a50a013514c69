// The blob shape of one note.
//   1. Points   2. Painting
#include "components/canvas/blobs/note_shape.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"

namespace kavri_pitch::canvas {

namespace {

// ---- 1. Points --------------------------------------------------------------

struct Voiced {
    double time;
    float pitch;
};

// The voiced frames with a finite pitch inside the note's span.
std::vector<Voiced> voiced_frames(std::span<const ContourFrame> contour, double start, double end) {
    // The binary search, and the loop that stops at the first frame past the end, both need the
    // contour sorted by time.
    const auto first = std::partition_point(contour.begin(), contour.end(),
                                            [start](const ContourFrame& f) { return f.time < start; });
    std::vector<Voiced> frames;
    for (auto it = first; it != contour.end() && it->time <= end; ++it) {
        if (it->voiced != 0 && std::isfinite(it->pitch)) {
            frames.push_back({it->time, it->pitch});
        }
    }
    return frames;
}

// The contour's pitch at `t`: between close neighbours interpolated, else the
// earlier frame, else the later one.
std::optional<float> contour_pitch_at(const std::vector<Voiced>& frames, double t) {
    // Finds the first frame at or after t, so `frames` must be in time order, as voiced_frames
    // leaves them.
    const auto later = std::lower_bound(frames.begin(), frames.end(), t,
                                        [](const Voiced& f, double at) { return f.time < at; });
    const Voiced* after = later == frames.end() ? nullptr : &*later;
    const Voiced* before = nullptr;
    if (after != nullptr && after->time <= t) {
        // On an exact hit both pointers name the same frame. The gap is then 0, interpolation is
        // skipped and that frame's own pitch is returned.
        before = after;
    } else if (later != frames.begin()) {
        before = &*(later - 1);
    }
    if (before != nullptr && after != nullptr) {
        const double gap = after->time - before->time;
        // The lower limit avoids dividing by almost zero; the upper one keeps the band from
        // sliding across a long unvoiced stretch. Frames at 1.00 (pitch 60) and 1.10 (pitch 62)
        // give 61 at 1.05; were the second at 1.30, the result would be 60.
        if (gap < 0.12 && gap > 0.000001) {
            const double u = (t - before->time) / gap;
            return static_cast<float>(before->pitch + (after->pitch - before->pitch) * u);
        }
    }
    if (before != nullptr) {
        return before->pitch;
    }
    if (after != nullptr) {
        return after->pitch;
    }
    // With no voiced frame at all, note_shape keeps the centre on the note's own row.
    return std::nullopt;
}

// Limits a value to floor..1 and turns a non-finite one into the floor, so silence still leaves
// some thickness.
float envelope_value(float v, float floor) { return std::isfinite(v) ? std::min(std::max(v, floor), 1.0f) : floor; }

// The loudness envelope at fraction f of the note.
float envelope_at(std::span<const float> envelope, float f) {
    if (envelope.empty()) {
        return 0.72f;
    }
    if (envelope.size() == 1) {
        return envelope_value(envelope[0], 0.16f);
    }
    // f must not be negative, since the position is cast to an unsigned index. With 5 values, f =
    // 0.6 gives position 2.4, which lies 0.4 of the way from value 2 to value 3.
    const float position = std::min(f, 1.0f) * static_cast<float>(envelope.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(position));
    // At f = 1 the lower index is already the last one, so the upper must not step past it.
    const std::size_t high = std::min(low + 1, envelope.size() - 1);
    const float a = envelope_value(envelope[low], 0.14f);
    const float b = envelope_value(envelope[high], 0.14f);
    return a + (b - a) * (position - static_cast<float>(low));
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// ---- 2. Painting ------------------------------------------------------------

struct Along {
    float centre;
    float thickness;
};

// The centre y and the thickness at position u (0..n−1) of the point lists.
Along along(const NoteShape& shape, float u) {
    // The lists must not be empty, or the subtraction wraps; note_shape yields at least 10 points.
    const std::size_t last = shape.centre.size() - 1;
    const auto i = std::min(static_cast<std::size_t>(std::max(u, 0.0f)), last);
    const std::size_t j = std::min(i + 1, last);
    const float w = std::clamp(u - static_cast<float>(i), 0.0f, 1.0f);
    const auto mix = [w](float a, float b) { return a + (b - a) * w; };
    return {mix(shape.centre[i].y, shape.centre[j].y),
            mix(shape.bottom[i].y - shape.top[i].y, shape.bottom[j].y - shape.top[j].y)};
}

// The corners must run round the quad, clockwise on screen as the callers pass them, because ImGui
// fills convex outlines and expects that winding for its smooth edges.
void fill_quad(ImDrawList& list, kavri::Point a, kavri::Point b, kavri::Point c, kavri::Point d, kavri::Color colour) {
    const ImVec2 points[] = {{a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}};
    list.AddConvexPolyFilled(points, 4, kavri::to_imgui_color(colour));
}

// The first matching state wins: selected, then playing, then hovered.
float body_opacity(const NoteStates& s, bool dark) {
    if (s.selected) {
        return dark ? 0.82f : 0.72f;
    }
    if (s.playing) {
        return dark ? 0.76f : 0.66f;
    }
    if (s.hovered) {
        return dark ? 0.7f : 0.6f;
    }
    return dark ? 0.6f : 0.52f;
}

// Walks the top from left to right and the bottom back from right to left, so the path goes once
// round the band without crossing itself. PathStroke then clears the path for the next user of the
// list.
void paint_outline(ImDrawList& list, const NoteShape& shape, const NoteShapeSpec& spec, bool dark) {
    for (const kavri::Point& p : shape.top) {
        list.PathLineTo({p.x, p.y});
    }
    for (auto it = shape.bottom.rbegin(); it != shape.bottom.rend(); ++it) {
        list.PathLineTo({it->x, it->y});
    }
    list.PathLineTo({shape.top.front().x, shape.top.front().y});
    kavri::Stroke stroke{1.15f, scaled(spec.colours.edge,
                                       spec.states.hovered || spec.states.playing ? 0.95f : 0.8f)};
    // Selection replaces the level's edge colour, whether or not the note is hovered or playing.
    if (spec.states.selected) {
        stroke = {1.65f, dark ? argb(0xFFFFFAF0) : argb(0xFF0F172A)};
    }
    list.PathStroke(kavri::to_imgui_color(stroke.color), ImDrawFlags_Closed, stroke.width);
}

void paint_centre_line_and_grips(const kavri::Painter& painter, const NoteShapeSpec& spec, float base_y, float row,
                                 bool dark) {
    const kavri::Rect& b = spec.blob;
    const bool selected = spec.states.selected;
    const kavri::Color line = dark ? rgb_alpha(255, 250, 240, selected ? 115 : 68)
                                   : rgb_alpha(24, 24, 30, selected ? 95 : 55);
    painter.line({b.left + 3.0f, base_y}, {b.right - 3.0f, base_y}, {0.85f, line});
    // On a narrower blob the two grips would crowd each other, so only the line is drawn.
    if (b.width() < 24.0f) {
        return;
    }
    // A row of 20 gives 10.8 × 1.15 = 12.42, so each grip reaches 6.21 points above and below the
    // line.
    const float half = std::clamp(std::max(0.54f * row, 9.0f) * 1.15f, 7.0f, 16.0f) / 2.0f;
    const kavri::Color grip = scaled(dark ? argb(0xFFF8FAFC) : argb(0xFF0F172A), selected ? 0.85f : 0.45f);
    for (const float x : {b.left + 1.5f, b.right - 1.5f}) {
        painter.line({x, base_y - half}, {x, base_y + half}, {2.0f, grip});
    }
}

}  // namespace

int texture_stroke_count(float width) {
    // One stroke per 2.5 points: a width of 100 gives 40 strokes, and from 450 on the count stays
    // at 180.
    const auto m = static_cast<int>(std::floor(std::max(width, 8.0f) / 2.5f));
    return m < 4 ? 3 : std::min(m, 180);
}

// Samples the note at n evenly spaced places. Each takes its centre from the contour and its half
// thickness from level, gain, envelope and end taper. The three lists stay equally long and share
// their x values, which the painters rely on when they index them together.
NoteShape note_shape(const NoteShapeSpec& spec, const CanvasLayout& layout) {
    const float row = layout.row_height;
    const float width = std::max(spec.blob.width(), 8.0f);
    const float base_y = row_centre_y(layout, spec.display_pitch);
    const auto wanted = static_cast<int>(std::lround(width / 4.0f));
    // One point per 4 of width, within limits: 100 wide gives 25 points, 20 wide gives 10 and 400
    // wide gives 64.
    const int n = wanted <= 10 ? 10 : std::min(wanted, 64);
    const std::vector<Voiced> frames = voiced_frames(spec.contour, spec.start, spec.end);
    // A zero or reversed span gets a tiny positive length, so the sample times never run
    // backwards.
    const double length = std::max(spec.end - spec.start, 0.0001);
    // Vibrato sets how far the band follows the contour: 0 leaves it flat, 1 follows by 0.35 and 2
    // by 0.7.
    const float follow = std::min(0.35f * std::clamp(finite_or(spec.vibrato, 0.0f), 0.0f, 2.0f), 0.72f);

    const float level = finite_or(spec.level, 1.0f);
    // Level 0 gives 0.58 and level 1 gives 1.06; levels above 1.2 add nothing more.
    const float a = std::min(std::max(std::min(level, 1.2f) * 0.48f + 0.58f, 0.45f), 1.22f);
    // A gain of 0 dB gives 1 and −12 dB about 0.32. At +6 dB the power is about 1.78, so the cap
    // of 1.65 already applies.
    const float g = std::min(std::max(std::pow(10.0f, std::clamp(finite_or(spec.gain, 0.0f), -24.0f, 12.0f) / 24.0f),
                                      0.16f),
                             1.65f);
    // With a row of 20, level 1 and no gain this is 0.6 × 20 × 1.06 = 12.72, below the cap of
    // 21.2.
    const float base_half = std::min(1.06f * row, std::max(0.6f * row * a * g, 2.4f));

    NoteShape shape;
    shape.centre.reserve(static_cast<std::size_t>(n));
    shape.top.reserve(static_cast<std::size_t>(n));
    shape.bottom.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // n is at least 10, so the divisor is never zero, and the end points fall exactly on f = 0
        // and f = 1.
        const float f = static_cast<float>(i) / static_cast<float>(n - 1);
        const float x = spec.blob.left + f * width;
        float centre = base_y;
        if (const std::optional<float> pitch = contour_pitch_at(frames, spec.start + f * length)) {
            const float contour_y = row_centre_y(layout, *pitch + spec.pitch_offset);
            // The deviation is limited before it is scaled, so a stray frame cannot throw the band
            // off its row. With a row of 20 and vibrato 1, a contour 30 points away counts as 9
            // and moves the centre by 3.15.
            centre = base_y + follow * std::clamp(contour_y - base_y, -0.45f * row, 0.45f * row);
        }
        const float e = envelope_at(spec.envelope, f);
        // Thickness rises over the first 8% and falls over the last 10%, never below 0.38: f =
        // 0.04 gives 0.5 to the power 0.36, about 0.78. The inner max keeps the base from going
        // negative, where pow would return NaN.
        const float taper =
            std::max(std::pow(std::min(1.0f, f / 0.08f) * std::min(1.0f, std::max((1.0f - f) / 0.1f, 0.0f)), 0.36f),
                     0.38f);
        // The envelope drives 66% of the thickness and the rest is constant, so quiet passages
        // stay visible. The minimum of 2.2 keeps the top above the bottom.
        const float half = std::max(std::min(1.0f, taper) * base_half * (0.66f * e + 0.34f), 2.2f);
        shape.centre.push_back({x, centre});
        shape.top.push_back({x, centre - half});
        shape.bottom.push_back({x, centre + half});
    }
    return shape;
}

void paint_note_shape(const kavri::Painter& painter, const NoteShapeSpec& spec, const CanvasLayout& layout,
                      bool dark) {
    const NoteShape shape = note_shape(spec, layout);
    ImDrawList& list = painter.draw_list();
    const std::size_t n = shape.centre.size();
    const NoteColours& c = spec.colours;

    // The glow is the same band widened by 2.5 points up and down, painted first so that the body
    // lies over it.
    if (spec.states.selected) {
        const kavri::Color glow = scaled(c.fill, dark ? 0.32f : 0.22f);
        const auto up = [](kavri::Point p) { return kavri::Point{p.x, p.y - 2.5f}; };
        const auto down = [](kavri::Point p) { return kavri::Point{p.x, p.y + 2.5f}; };
        for (std::size_t i = 0; i + 1 < n; ++i) {
            fill_quad(list, up(shape.top[i]), up(shape.top[i + 1]), down(shape.bottom[i + 1]), down(shape.bottom[i]),
                      glow);
        }
    }
    const kavri::Color body = scaled(c.fill, body_opacity(spec.states, dark));
    // The band is filled piece by piece because as a whole it is usually not convex.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        fill_quad(list, shape.top[i], shape.top[i + 1], shape.bottom[i + 1], shape.bottom[i], body);
    }

    // The same minimum width as in note_shape, so the strokes line up with the points of a very
    // narrow blob.
    const float width = std::max(spec.blob.width(), 8.0f);
    const int m = texture_stroke_count(spec.blob.width());
    const bool selected = spec.states.selected;
    const kavri::Color texture = dark ? scaled(c.highlight, selected ? 0.62f : 0.44f)
                                      : rgb_alpha(255, 255, 255, selected ? 165 : 125);
    const float p = spec.display_pitch;
    for (int k = 0; k < m; ++k) {
        // Strokes sit in the middle of m equal slots, so none falls on the blob's ends.
        const float s = (static_cast<float>(k) + 0.5f) / static_cast<float>(m);
        const Along at = along(shape, s * static_cast<float>(n - 1));
        // 0.48 of the thickness is just under half, and the factors below stay at or under 1,
        // which keeps the strokes within the band.
        const float a = std::max(0.48f * at.thickness, 1.8f);
        const auto kf = static_cast<float>(k);
        const float x = spec.blob.left + s * width;
        // Stroke lengths vary with the stroke number and pitch instead of a random source, so the
        // texture looks uneven yet does not flicker between frames.
        painter.line({x, at.centre - a * (0.52f + 0.48f * std::abs(std::sin(1.73f * kf + p)))},
                     {x, at.centre + a * (0.48f + 0.52f * std::abs(std::cos(0.5f * p + 2.11f * kf)))},
                     {1.1f, texture});
    }

    paint_outline(list, shape, spec, dark);
    if (spec.states.hovered || selected) {
        paint_centre_line_and_grips(painter, spec, row_centre_y(layout, spec.display_pitch), layout.row_height, dark);
    }
}

}  // namespace kavri_pitch::canvas
