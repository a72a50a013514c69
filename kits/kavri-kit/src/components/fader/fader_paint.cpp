/*
 * Draws a fader from a filled-in look record, without reading input or changing the value. The
 * label and the value text share the top line, and the track with its marks, fill and thumb lies
 * near the bottom, painted from back to front. Items on the track are placed at its left edge plus
 * a fraction of its width, so they line up with each other. A look without a range puts the thumb
 * and the default mark at the middle.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kavri/color_mix.hpp"
#include "kavri/components/fader.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"

namespace kavri {

namespace {

constexpr TextFont kValueFont{FontFamily::Monospace, 11.0f};
constexpr TextFont kLabelFont{FontFamily::Proportional, 12.0f};

Rect grown(const Rect& r, float dx, float dy) { return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }

// Premultiplied grey `level` with all four channels equal: white at that alpha.
Color highlight(std::uint8_t level) { return {255, 255, 255, level}; }

}  // namespace

void paint_fader(const Painter& painter, const ThemePalette& palette, const FaderLook& look) {
    const Rect& rect = look.rect;
    // The thumb reaches 8.5 points below this line, so 10 points leave 1.5 free above the clipped
    // bottom edge.
    const float track_y = rect.bottom - 10.0f;
    const float tl = look.track_left;
    const float tw = look.track_width;
    const bool dark = palette.dark;
    ImDrawList& list = painter.draw_list();
    list.PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);

    const std::string value_text = format_numeric_value(look.shown, look.decimals, look.unit, look.bipolar,
                                                        look.formatter != nullptr ? *look.formatter : NumericFormatter{});
    // Laid out before the label, because its width decides how much room the label gets.
    const LaidOutText value = layout_plain_text(painter, value_text, kValueFont);
    paint_text_galley(painter, rect.right - value.width, rect.top + 8.0f - value.height / 2.0f, value,
                      look.dragged ? palette.accent_text : palette.text);
    // A 200-point fader with a 50-point value leaves 200 - 50 - 10 = 140 for the label. The floor
    // of 16 may let the label run into the value on very narrow faders.
    const ElidedText label =
        layout_elided_text(painter, look.label, kLabelFont, std::max(rect.width() - value.width - 10.0f, 16.0f));
    paint_text_galley(painter, rect.left, rect.top + 8.0f - label.text.height / 2.0f, label.text, palette.weak_text);

    const Rect track{tl, track_y - 2.2f, tl + tw, track_y + 2.2f};
    painter.fill_rect(track, CornerRadius::same(2), mix_color(palette.window, palette.edge, dark ? 0.42f : 0.58f));
    const Color tick = scale_linear(palette.weak_text, 0.32f);
    for (const float at : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const float x = tl + at * tw;
        // Ticks end 0.4 points above the track's top edge, so the fill never covers them, though
        // its glow may.
        painter.line({x, track_y - 4.2f}, {x, track_y - 2.6f}, {1.0f, tick});
    }
    if (look.default_value) {
        const float x = tl + (look.range ? range_to_normalized(*look.range, *look.default_value) : 0.5f) * tw;
        painter.line({x, track_y - 6.0f}, {x, track_y + 6.0f}, {1.1f, scale_linear(palette.weak_text, 0.6f)});
    }

    const float x = tl + (look.range ? range_to_normalized(*look.range, look.stored) : 0.5f) * tw;
    std::optional<Rect> fill;
    if (look.bipolar) {
        // The bipolar fill runs between zero and the thumb on either side: zero at 100 and the
        // thumb at 60 fill 60 to 100. Closer than 0.75 points nothing is filled.
        const float zero_x = tl + (look.range ? range_zero_position(*look.range) : 0.5f) * tw;
        if (std::abs(x - zero_x) > 0.75f) fill = Rect{std::min(x, zero_x), track.top, std::max(x, zero_x), track.bottom};
    } else if (x > tl + 1.0f) {
        fill = Rect{tl, track.top, x, track.bottom};
    }
    if (fill) {
        Color glow = palette.accent;
        glow.a = dark ? 36 : 22;
        // The glow grows only up and down and goes first, so the solid fill covers its middle.
        painter.fill_rect(grown(*fill, 0.0f, 1.5f), CornerRadius::same(3), glow);
        painter.fill_rect(*fill, CornerRadius::same(2), palette.accent);
    }

    const Rect thumb{x - 6.0f, track_y - 8.5f, x + 6.0f, track_y + 8.5f};
    const CornerRadius round = CornerRadius::same(4);
    const Color body = dark ? mix_color(palette.raised, palette.control, 0.6f) : palette.raised;
    const Color outline = look.hovered || look.dragged ? palette.accent : mix_color(body, palette.edge, 0.65f);
    // Shadow, body, highlight, outline and centre line are stacked in this order; each would be
    // hidden in part if a later one came first.
    paint_shadow(painter, thumb, round, elevation_shadow(dark, 0));
    painter.fill_rect(thumb, round, body);
    paint_inner_highlight(painter, thumb, round, highlight(dark ? 22 : 110));
    painter.stroke_rect(thumb, round, {1.0f, outline}, StrokeSide::Inside);
    painter.line({x, track_y - 5.0f}, {x, track_y + 5.0f}, {1.5f, look.dragged ? palette.accent : palette.text});
    list.PopClipRect();

    // Painted after the clip is popped, since the ring reaches 1.5 points outside the rectangle
    // and would be cut off.
    if (look.focused) {
        painter.stroke_rect(grown(rect, 1.5f, 1.5f), CornerRadius::same(6), {1.5f, palette.accent}, StrokeSide::Inside);
    }
}

}  // namespace kavri
