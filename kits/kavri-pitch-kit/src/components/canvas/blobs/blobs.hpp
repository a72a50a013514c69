#pragma once
// The note painters of the body: the blobs (seam connectors, detected-pitch
// ghosts, shapes and retime indicators) and the text chips above them.

#include <optional>
#include <span>
#include <string>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct NotesScene {
    const CanvasLayout& layout;
    kavri::Rect clip;  // the visible part of the body
    const kavri::ThemePalette& palette;
    std::span<const NoteBlob> notes;
    std::span<const ContourFrame> corrected_contour;
    const NoteSelection& selection;
    std::optional<NoteId> hovered;
    double playhead = 0.0;
    const CanvasDrag& drag;
    const SnapMask& mask;
};

void paint_note_blobs(const kavri::Painter& painter, const NotesScene& scene);

// Pitch, gain and formant chips; selected notes first, crowded unselected
// notes go without.
void paint_note_labels(const kavri::Painter& painter, const NotesScene& scene);

// "A4", or "A4 +12¢" when the cents matter at this blob width.
std::string pitch_chip_text(float pitch, bool selected, float blob_width);
// That text laid out in the chip's font.
kavri::LaidOutText layout_pitch_chip_text(const kavri::Painter& painter, float pitch, bool selected, float blob_width);
// The pitch chip of the note drawn as `blob`: at its left, just above it
// (inside the note area). The gain and formant chips share its rows.
kavri::Rect pitch_chip_rect(const kavri::Rect& blob, const kavri::LaidOutText& text, const CanvasLayout& layout);

}  // namespace kavri_pitch::canvas
