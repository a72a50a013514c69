// The note chips: pitch, then gain and formant, placed where they fit: no
// chip covers another, and selected notes place theirs first.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/canvas/blobs/blobs.hpp"
#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/lanes_values.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_pitch::canvas {

namespace {

// Whether `chip`, grown by 2 points sideways and 1 up and down, overlaps a placed chip.
bool crowded(const kavri::Rect& chip, const std::vector<kavri::Rect>& placed) {
    // The comparisons are strict, so a chip that only touches after growing still fits: beside a
    // chip ending at x = 100, one starting at 102 is free and one starting at 101 is crowded.
    const kavri::Rect grown{chip.left - 2.0f, chip.top - 1.0f, chip.right + 2.0f, chip.bottom + 1.0f};
    return std::any_of(placed.begin(), placed.end(), [&](const kavri::Rect& r) {
        return grown.left < r.right && grown.right > r.left && grown.top < r.bottom && grown.bottom > r.top;
    });
}

kavri::Color chip_fill(bool dark) { return dark ? rgb_alpha(15, 17, 23, 214) : rgb_alpha(255, 255, 255, 232); }

// One row of the table in paint_note_labels. The colour pair is unmultiplied, dark form first, and
// goes through argb when painted.
struct ValueChip {
    float value;
    float least;        // the smallest magnitude shown
    float shown_width;  // unselected blobs need this width
    const char* unit;
    Themed<std::uint32_t> colour;
};

}  // namespace

std::string pitch_chip_text(float pitch, bool selected, float blob_width) {
    const PitchLabel label = format_pitch_label(pitch);
    const int cents = std::abs(label.cents);
    // The size of the offset counts, not its sign. At 4 cents a selected note shows them, an
    // unselected one only from a width of 76; at 12 cents a width of 42 is enough. One cent is
    // left out even when selected.
    const bool with_cents =
        (selected && cents > 1) || (blob_width >= 42.0f && cents > 5) || (blob_width >= 76.0f && cents > 2);
    return with_cents ? label.name + " " + signed_text(label.cents, 0) + "\u00a2" : label.name;
}

kavri::LaidOutText layout_pitch_chip_text(const kavri::Painter& painter, float pitch, bool selected, float blob_width) {
    // The text is laid out before the chip is placed, because pitch_chip_rect takes the chip's
    // size from it.
    return kavri::layout_plain_text(painter, pitch_chip_text(pitch, selected, blob_width),
                                    {kavri::FontFamily::Proportional, 9.5f});
}

kavri::Rect pitch_chip_rect(const kavri::Rect& blob, const kavri::LaidOutText& text, const CanvasLayout& layout) {
    // The 7 points are 3.5 on each side, matching the text inset in paint_note_labels; change both
    // together.
    const float w = text.width + 7.0f;
    const float h = text.height + 2.0f;
    // The left limit is applied last, so it wins when the area is too narrow for the chip.
    const float left = std::max(std::min(blob.left, layout.frame.right - w - 4.0f), layout.notes_rect.left + 2.0f);
    // Text 12 high over a blob with its top at 100 gives a chip 14 high from 84.5. Near the top of
    // the note area the chip is pushed down and may cover its blob.
    const float top = std::max(blob.top - h - 1.5f, layout.notes_rect.top + 2.0f);
    return {left, top, left + w, top + h};
}

void paint_note_labels(const kavri::Painter& painter, const NotesScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const kavri::ThemePalette& p = scene.palette;
    const bool dark = p.dark;
    std::vector<const NoteBlob*> order;
    order.reserve(scene.notes.size());
    for (const NoteBlob& note : scene.notes) {
        order.push_back(&note);
    }
    // Being stable, the partition keeps scene order within both groups, so the same notes win
    // their places from frame to frame.
    std::stable_partition(order.begin(), order.end(),
                          [&](const NoteBlob* n) { return scene.selection.contains(n->id); });

    std::vector<kavri::Rect> placed;
    for (const NoteBlob* note : order) {
        const bool selected = scene.selection.contains(note->id);
        const kavri::Rect blob = note_blob_rect(*note, layout, scene.drag, scene.mask);
        // A selected note is exempt from the width limit of 26 points, but not from the visibility
        // tests.
        if (blob.right < layout.notes_rect.left || blob.left > layout.notes_rect.right ||
            !rects_meet(blob.expanded(18.0f), scene.clip) || (!selected && blob.width() < 26.0f)) {
            continue;
        }
        // The previewed pitch is used, so the text changes during a drag.
        const float pitch = preview_note_span(*note, scene.drag, scene.mask).pitch;
        const kavri::LaidOutText text = layout_pitch_chip_text(painter, pitch, selected, blob.width());
        const kavri::Rect chip = pitch_chip_rect(blob, text, layout);
        const float left = chip.left;
        const float top = chip.top;
        const float h = chip.height();
        // Selected notes place theirs first; no chip covers another.
        if (crowded(chip, placed)) {
            // Leaving here also drops the note's gain and formant chips, which hang on the pitch
            // chip's position.
            continue;
        }
        painter.fill_rect(chip, kavri::CornerRadius::same(3), chip_fill(dark));
        painter.stroke_rect(chip, kavri::CornerRadius::same(3), {0.8f, selected ? p.accent : scaled(p.edge, 0.7f)},
                            kavri::StrokeSide::Inside);
        kavri::paint_text_galley(painter, left + 3.5f, top + (h - text.height) / 2.0f, text,
                                 dark ? argb(0xFFF1F5F9) : argb(0xFF0F172A));
        placed.push_back(chip);

        // The step of 3 points is wider than the 2 that crowded adds, so a note's own chips do not
        // block one another.
        float next_left = chip.right + 3.0f;
        const ValueChip values[] = {
            {lane_preview_value(*note, LaneKind::Gain, scene.drag), 0.25f, 68.0f, "dB", {0xFFFBBF24, 0xFFB45309}},
            {lane_preview_value(*note, LaneKind::Formant, scene.drag), 0.15f, 90.0f, "st", {0xFFC4B5FD, 0xFF6D28D9}},
        };
        for (const ValueChip& v : values) {
            // A gain of 0.2 dB stays hidden and −0.3 dB is shown. An unselected blob 80 wide has
            // room for gain but not for formant.
            if (!std::isfinite(v.value) || std::abs(v.value) < v.least || (!selected && blob.width() < v.shown_width)) {
                continue;
            }
            const kavri::LaidOutText value = kavri::layout_plain_text(
                painter, signed_text(v.value, 1) + v.unit, {kavri::FontFamily::Monospace, 8.5f});
            // Takes the pitch chip's top and height, so the chips form one row whatever the
            // smaller font measures.
            const kavri::Rect box{next_left, top, next_left + value.width + 5.0f, top + h};
            if (crowded(box, placed)) {
                // next_left stays put, so the formant chip may still try the place that the gain
                // chip could not take.
                continue;
            }
            painter.fill_rect(box, kavri::CornerRadius::same(3), chip_fill(dark));
            kavri::paint_text_galley(painter, box.left + 2.5f, top + (h - value.height) / 2.0f, value,
                                     argb(v.colour.in(dark)));
            placed.push_back(box);
            next_left = box.right + 3.0f;
        }
    }
}

}  // namespace kavri_pitch::canvas
