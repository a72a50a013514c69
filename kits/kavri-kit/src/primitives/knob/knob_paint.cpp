/*
 * Draws a knob from a KnobLook without reading input or keeping state between frames. paint_knob
 * derives the radii from the diameter, then paints from back to front: label, ticks, track, value
 * arc, body, pointer, value text and focus frame. Later layers cover parts of earlier ones, so the
 * order matters. knob_angle turns normalised positions into angles for the ticks, arcs and
 * pointer, which keeps them aligned.
 */
#include "knob_paint.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "kavri/color_mix.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{255, 255, 255, 255};
constexpr TextFont kLabelFont{FontFamily::Proportional, 11.0f};
constexpr TextFont kValueFont{FontFamily::Proportional, 10.5f};

Point on_circle(Point centre, float radius, float angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// Clamped before the cast, because converting a float outside the byte's range is undefined.
std::uint8_t radius_byte(float r) { return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)); }

// Byte offsets where each Unicode scalar value of `text` ends.
std::vector<std::size_t> scalar_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length, and the min below keeps a truncated last
        // sequence inside the text. For "é1" the ends are 2 and 3.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        i = std::min(i + n, text.size());
        ends.push_back(i);
    }
    return ends;
}

// The label in at most two rows of `width`: the first row breaks after the
// last space that fits, else inside the word; the second is cut with "…".
struct WrappedLabel {
    std::vector<LaidOutText> rows;
    bool cut = false;
};
// The half point of slack keeps rounding in the measured width from breaking a label that just
// fits. Only the second row can be elided, so `cut` stays false for a label that fits in one or
// two rows.
WrappedLabel wrap_label(const Painter& painter, std::string_view label, float width) {
    WrappedLabel out;
    if (measure_text_width(painter, label, kLabelFont) <= width + 0.5f) {
        out.rows.push_back(layout_plain_text(painter, label, kLabelFont));
        return out;
    }
    std::size_t fit = 0;
    std::size_t space = 0;
    for (const std::size_t end : scalar_ends(label)) {
        if (measure_text_width(painter, label.substr(0, end), kLabelFont) > width + 0.5f) {
            break;
        }
        fit = end;
        if (label[end - 1] == ' ') {
            space = end;
        }
    }
    // At least one character goes into the first row, even when none fits. front() has an element
    // here, since an empty label measures zero and returned above.
    const std::size_t first_end = space > 0 ? space : std::max<std::size_t>(fit, scalar_ends(label).front());
    std::string_view first = label.substr(0, first_end);
    // Spaces at the break are dropped from both rows; left in, they would shift the centred text.
    while (!first.empty() && first.back() == ' ') {
        first.remove_suffix(1);
    }
    std::string_view rest = label.substr(first_end);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    out.rows.push_back(layout_plain_text(painter, first, kLabelFont));
    if (!rest.empty()) {
        const ElidedText second = layout_elided_text(painter, rest, kLabelFont, width);
        out.rows.push_back(second.text);
        out.cut = second.elided;
    }
    return out;
}

}  // namespace

// Position 0 gives -225 degrees, 0.5 gives -90 (straight up) and 1 gives 45, a sweep of 270
// degrees.
float knob_angle(float position) { return -1.25f * kPi + position * 1.5f * kPi; }

void stroke_knob_arc(const Painter& painter, Point centre, float radius, float start, float end, const Stroke& stroke) {
    const float sweep = std::abs(end - start);
    // Written as a negation so that a NaN sweep is rejected too.
    if (!(sweep >= 0.01f)) {
        return;
    }
    // At radius 21, half the knob's sweep (2.36 rad) needs 28 segments; the full sweep would need
    // 55 and is capped at 42.
    const int n = std::clamp(static_cast<int>(std::ceil(radius * sweep * 0.55f)), 6, 42);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        points.push_back(on_circle(centre, radius, start + (end - start) * static_cast<float>(i) / static_cast<float>(n)));
    }
    painter.polyline(points, stroke);
}

bool paint_knob(const Painter& painter, const ThemePalette& p, const KnobLook& look) {
    // The extra dimming is for a knob that is off inside an enabled region; in a disabled region
    // it is not applied on top of `faded`.
    const bool dim = !look.enabled && look.ui_enabled;
    const auto col = [dim](Color c) { return faded(dim ? scale_opacity(c, 0.45f) : c); };
    const Rect& cell = look.cell;
    const float cx = (cell.left + cell.right) * 0.5f;
    const float r = look.diameter * 0.5f;
    // The centre lies below the label. A diameter of 46 gives r = 23, a track radius of 21 and a
    // body of 15.6; under a diameter of about 33 the body stays at 9.
    const Point c{cx, cell.top + look.label_height + r + 2.0f};
    const float track = r - 2.0f;
    const float body = std::max(track - 5.4f, 9.0f);
    const bool hot = look.hovered || look.dragged;
    const float text_width = look.text_width;

    // Label.
    bool cut = false;
    if (!look.label.empty()) {
        const Color label_color = col(look.enabled ? p.weak_text : p.text);
        const float width = std::max(text_width - 2.0f, 1.0f);
        const float middle = cell.top + look.label_height * 0.5f - 1.0f;
        std::vector<LaidOutText> rows;
        if (look.tall_label) {
            WrappedLabel wrapped = wrap_label(painter, look.label, width);
            rows = std::move(wrapped.rows);
            cut = wrapped.cut;
        } else {
            const ElidedText one = layout_elided_text(painter, look.label, kLabelFont, width);
            rows.push_back(one.text);
            cut = one.elided;
        }
        float total = 0.0f;
        for (const LaidOutText& row : rows) {
            total += row.height;
        }
        // Starts half the total height above the middle, so one row and two rows are both centred.
        float y = middle - total * 0.5f;
        for (const LaidOutText& row : rows) {
            paint_text_galley(painter, cx - row.width * 0.5f, y, row, label_color);
            y += row.height;
        }
    }

    // The lit arc and whether there is one.
    const float from = look.bipolar ? knob_angle(look.anchor) : knob_angle(0.0f);
    const float to = knob_angle(look.position);
    const bool lit = look.bipolar ? std::abs(to - from) > 0.02f : look.position > 0.003f;
    // The 0.02 rad margin lights a tick right at the arc's end despite rounding. At position 0.5,
    // a knob that is not bipolar lights ticks 0 to 5.
    const float lit_low = std::min(from, to) - 0.02f;
    const float lit_high = std::max(from, to) + 0.02f;

    // Ticks.
    const Color tick_lit = col(mix_color(p.accent_text, p.accent, 0.35f));
    // Eleven ticks, 27 degrees apart; 0, 5 and 10 are the major ones.
    for (int k = 0; k <= 10; ++k) {
        const bool major = k % 5 == 0;
        const float angle = knob_angle(static_cast<float>(k) / 10.0f);
        const bool on_lit = lit && angle >= lit_low && angle <= lit_high;
        const Color color = on_lit ? tick_lit : col(scale_channels(p.weak_text, major ? 0.65f : 0.38f));
        const float inner = track + (major ? 2.2f : 2.6f);
        const float outer = track + (major ? 5.0f : 4.1f);
        painter.line(on_circle(c, inner, angle), on_circle(c, outer, angle), {major ? 1.3f : 1.0f, color});
    }

    // Track and value arc.
    stroke_knob_arc(painter, c, track, knob_angle(0.0f), knob_angle(1.0f),
                    {2.2f, col(mix_color(p.window, p.edge, p.dark ? 0.58f : 0.72f))});
    if (lit) {
        const Color v = hot ? mix_color(p.accent, kWhite, p.dark ? 0.16f : 0.08f) : p.accent;
        // A wide, faint stroke goes under the narrower solid one and shows as a glow on both
        // sides.
        stroke_knob_arc(painter, c, track, from, to, {4.8f, col(with_alpha(v, p.dark ? 44 : 24))});
        stroke_knob_arc(painter, c, track, from, to, {2.6f, col(v)});
    }

    // Body.
    Color b = p.dark ? mix_color(p.raised, p.control, 0.45f) : p.raised;
    if (p.dark) {
        // Painted before the body, which covers all but a thin rim and the lower edge of the
        // offset disc.
        painter.fill_circle(c, body + 1.4f, col(Color{0, 0, 0, 95}));
        painter.fill_circle({c.x, c.y + 1.5f}, body, col(Color{0, 0, 0, 85}));
    } else {
        painter.fill_circle(c, body + 1.4f, col(mix_color(p.surface, p.edge, 0.5f)));
        painter.fill_circle({c.x, c.y + 1.5f}, body, col(Color{0, 0, 0, 24}));
    }
    if (hot) {
        // Changed before the fill because the outline and the inner ring are also mixed from b.
        b = mix_color(b, p.accent_tint, 0.35f);
    }
    painter.fill_circle(c, body, col(b));
    const Rect disc{c.x - body, c.y - body, c.x + body, c.y + body};
    const std::uint8_t highlight = p.dark ? 22 : 110;
    paint_inner_highlight(painter, disc, CornerRadius::same(radius_byte(body)),
                          col(Color{highlight, highlight, highlight, highlight}));
    const Color outline = look.dragged ? p.accent : mix_color(b, p.edge, p.dark ? 0.65f : 0.55f);
    stroke_knob_arc(painter, c, body - 0.5f, 0.0f, 2.0f * kPi, {1.0f, col(outline)});
    // The inner ring is left out on small knobs, those under a diameter of about 41.
    if (body >= 13.0f) {
        stroke_knob_arc(painter, c, 0.66f * body, 0.0f, 2.0f * kPi,
                        {0.85f, col(mix_color(b, p.window, p.dark ? 0.35f : 0.1f))});
    }

    // Pointer.
    const Point tip = on_circle(c, body - 2.0f, to);
    painter.line(on_circle(c, 0.3f * body, to), tip, {2.0f, col(hot ? p.accent_text : p.text)});
    painter.fill_circle(tip, 1.35f, col(look.dragged ? p.accent : look.hovered ? p.accent_text : p.text));

    // Value text, clipped to a band centred on the cell.
    const LaidOutText value = layout_plain_text(painter, look.value_text, kValueFont);
    // A text width larger than the cell widens the band, so the value may reach past the cell's
    // sides. The clip is still intersected with the current one, and each push needs its pop.
    const float band = std::max(cell.width(), text_width) * 0.5f;
    painter.draw_list().PushClipRect({cx - band, cell.top}, {cx + band, cell.bottom}, true);
    paint_text_galley(painter, cx - value.width * 0.5f, cell.bottom - 7.0f - value.height * 0.5f, value,
                      col(look.dragged ? p.accent_text : p.text));
    painter.draw_list().PopClipRect();

    if (look.focused) {
        painter.stroke_rect(cell.expanded(-1.0f), CornerRadius::same(6), {1.5f, col(p.accent)}, StrokeSide::Inside);
    }
    return cut;
}

}  // namespace kavri::detail
