// Harmony ghosts, guide notes, the playhead line and the empty hint.
#include "components/canvas/overlays/overlays.hpp"

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_pitch::canvas {

namespace {

// Whether the span from `left` to `right` reaches into the note area.
bool in_note_area(const CanvasLayout& layout, float left, float right) {
    // Touching the border counts at both ends: a span that ends exactly on the left edge of the
    // note area is still painted.
    return right >= layout.notes_rect.left && left <= layout.notes_rect.right;
}

kavri::Color guide_colour(std::uint8_t kind) {
    static const kavri::Color kinds[] = {argb(0xFF34D399), argb(0xFFFBBF24), argb(0xFFA78BFA)};
    // Kinds 0 to 2 pick their own colour and any higher value falls back to the first, so the
    // index can't run past the array.
    return kinds[kind < 3 ? kind : 0];
}

// Red, green and blue × 0.95 (+ 0.5, truncated), alpha 242.
kavri::Color guide_outline(kavri::Color c) {
    const kavri::Color u = kavri::unmultiplied(c);
    // Adding 0.5 before the truncating cast rounds to the nearest step: 200 gives 190.5 and
    // becomes 190, 255 gives 242.75 and becomes 242.
    const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(static_cast<float>(v) * 0.95f + 0.5f); };
    return kavri::color_from_unmultiplied(dim(u.r), dim(u.g), dim(u.b), 242);
}

}  // namespace

void paint_harmony_ghosts(const kavri::Painter& painter, const OverlayScene& scene,
                          std::span<const HarmonyGhost> voices) {
    const CanvasLayout& layout = scene.layout;
    // This is half the bar's height, since the rect runs from y - h to y + h. A 20-point row gives
    // 5.2, so a bar of 10.4 points; the limits take over for rows below about 15.4 and above about
    // 34.6 points.
    const float h = std::clamp(0.26f * layout.row_height, 4.0f, 9.0f);
    // The clamp comes before the cast so that the value fits the byte. With h = 5.2 the product is
    // 4.16 and the radius 4.
    const auto radius = static_cast<std::uint8_t>(std::clamp(std::round(0.8f * h), 0.0f, 10.0f));
    for (const HarmonyGhost& voice : voices) {
        const float fill = voice.active ? (scene.palette.dark ? 0.2f : 0.16f) : 0.07f;
        const float outline = voice.active ? 0.65f : 0.24f;
        for (const HarmonySegment& s : voice.segments) {
            // A pitch that is NaN or infinite has no row, so the segment is dropped before any
            // coordinate is built from it.
            if (!std::isfinite(s.pitch)) {
                continue;
            }
            const float left = x_at_time(layout, s.start);
            // At least 5 points wide, so a very short segment stays visible; one whose end lies
            // before its start also gets this width.
            const float right = std::max(x_at_time(layout, s.end), left + 5.0f);
            const float y = row_centre_y(layout, s.pitch);
            const kavri::Rect r{left, y - h, right, y + h};
            // The first test covers the time axis only. The second compares the whole bar with the
            // visible part of the body, which also drops rows scrolled out of view.
            if (!in_note_area(layout, left, right) || !rects_meet(r, scene.clip)) {
                continue;
            }
            painter.fill_rect(r, kavri::CornerRadius::same(radius), scaled(voice.colour, fill));
            painter.stroke_rect(r, kavri::CornerRadius::same(radius), {1.1f, scaled(voice.colour, outline)},
                                kavri::StrokeSide::Inside);
        }
    }
}

void paint_guide_notes(const kavri::Painter& painter, const OverlayScene& scene, std::span<const GuideNote> notes) {
    const CanvasLayout& layout = scene.layout;
    const bool dark = scene.palette.dark;
    // Half the height again: a 25-point row gives 6, a bar of 12 points.
    const float h = std::clamp(0.24f * layout.row_height, 4.5f, 7.5f);
    for (const GuideNote& note : notes) {
        if (!std::isfinite(note.pitch)) {
            continue;
        }
        const float left = x_at_time(layout, note.start);
        const float right = std::max(x_at_time(layout, note.end), left + 8.0f);
        const float y = row_centre_y(layout, note.pitch);
        const kavri::Rect r{left, y - h, right, y + h};
        // The margin of 14 points keeps a note whose bar lies just outside the clip, because the
        // name chip takes its height from the text and can reach past the bar.
        if (!in_note_area(layout, left, right) || !rects_meet(r.expanded(14.0f), scene.clip)) {
            continue;
        }
        const kavri::Color colour = guide_colour(note.kind);
        painter.fill_rect(r, kavri::CornerRadius::same(3), scaled(colour, dark ? 0.3f : 0.24f));
        painter.stroke_rect(r, kavri::CornerRadius::same(3), {1.5f, guide_outline(colour)}, kavri::StrokeSide::Inside);
        painter.line({left + 2.0f, y}, {right - 2.0f, y}, {1.1f, colour});
        // Bars narrower than 34 points get no name. Leaving here also saves the text layout for
        // them.
        if (right - left < 34.0f) {
            continue;
        }
        const kavri::LaidOutText name = kavri::layout_plain_text(painter, format_pitch_label(note.pitch).name,
                                                                 {kavri::FontFamily::Monospace, 8.5f});
        const float chip_height = name.height + 2.0f;
        // The chip starts 3 points into the bar and leaves 2 points beside the text and 1 above
        // and below. A name of 16 × 10 points gives a chip from left + 3 to left + 23 and from y -
        // 6 to y + 6, with its text at left + 5.
        const kavri::Rect chip{left + 3.0f, y - chip_height / 2.0f, left + 3.0f + name.width + 4.0f,
                               y + chip_height / 2.0f};
        painter.fill_rect(chip, kavri::CornerRadius::same(2),
                          dark ? rgb_alpha(12, 24, 22, 220) : rgb_alpha(240, 253, 249, 232));
        kavri::paint_text_galley(painter, left + 5.0f, chip.top + 1.0f, name, colour);
    }
}

void paint_playhead_line(const kavri::Painter& painter, const OverlayScene& scene, double playhead) {
    const CanvasLayout& layout = scene.layout;
    const float x = x_at_time(layout, playhead);
    // Written as a negated range so that a NaN position, which fails both comparisons, also
    // returns. The right limit is the frame's edge, not that of the note area.
    if (!(x >= layout.notes_rect.left && x <= layout.frame.right)) {
        return;
    }
    const bool dark = scene.palette.dark;
    const kavri::Point top{x, layout.notes_rect.top};
    const kavri::Point bottom{x, layout.notes_rect.bottom};
    // The wide, faint line goes down first so that the thin one on top keeps its full colour.
    painter.line(top, bottom, {4.0f, scaled(dark ? kavri::Color::rgb(0xF1F5F9) : kavri::Color::rgb(0x1E293B), 0.16f)});
    painter.line(top, bottom, {1.5f, dark ? argb(0xFFF1F5F9) : argb(0xFF1E293B)});
}

kavri::Rect empty_hint_box(const OverlayScene& scene) {
    const kavri::Rect& notes = scene.layout.notes_rect;
    // Keeps 16 points free on each side: a note area of 300 points gives a box of 268, and from
    // 392 points on the width stays at 360.
    const float width = std::min(notes.width() - 32.0f, 360.0f);
    const float centre_x = (notes.left + notes.right) / 2.0f;
    // The vertical centre comes from the clip, not from the note area, so the hint sits in the
    // middle of what is visible at any scroll position.
    const float centre_y = (scene.clip.top + scene.clip.bottom) / 2.0f;
    return {centre_x - width / 2.0f, centre_y - 17.0f, centre_x + width / 2.0f, centre_y + 17.0f};
}

void paint_empty_hint(const kavri::Painter& painter, const OverlayScene& scene, std::string_view text) {
    const kavri::ThemePalette& p = scene.palette;
    // Taking the rect from empty_hint_box keeps the painted box equal to the one other callers are
    // given.
    const kavri::Rect box = empty_hint_box(scene);
    painter.fill_rect(box, kavri::CornerRadius::same(8),
                      p.dark ? rgb_alpha(21, 23, 30, 224) : rgb_alpha(255, 255, 255, 236));
    painter.stroke_rect(box, kavri::CornerRadius::same(8), {1.0f, p.edge}, kavri::StrokeSide::Inside);
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, {kavri::FontFamily::Proportional, 12.5f});
    kavri::paint_text_galley(painter, box.left + (box.width() - laid.width) / 2.0f,
                             box.top + (box.height() - laid.height) / 2.0f, laid, p.weak_text);
}

}  // namespace kavri_pitch::canvas
