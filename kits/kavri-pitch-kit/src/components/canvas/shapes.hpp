#pragma once
// Where a note is drawn and hit: its span and pitch after the drag in
// progress, its loudness level and its blob rectangle.

#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct NoteSpan {
    double start = 0.0;  // seconds
    double end = 0.0;
    float pitch = 60.0f;  // MIDI, always finite
};

// A note move's pitch: start + delta within 24..96, snapped to the mask when
// `snap`, within 24..96 again. A non-finite start pitch reads as 60.
float moved_pitch(float start_pitch, float delta, bool snap, const SnapMask& mask);

// The note's start, end and pitch as the running drag would leave them; the
// stored ones (a non-finite pitch reading as 60) outside drags.
NoteSpan preview_note_span(const NoteBlob& note, const CanvasDrag& drag, const SnapMask& mask);

// The note's value of `lane`, or the value a lane drag of that lane previews.
float lane_preview_value(const NoteBlob& note, LaneKind lane, const CanvasDrag& drag);

// The note's loudness level, 0.04..1.55, from its (previewed) gain and loudness.
float note_level(const NoteBlob& note, const CanvasDrag& drag);

// The blob's rectangle in the layout: at least 10 points wide, centred on the
// row of the previewed pitch.
kavri::Rect note_blob_rect(const NoteBlob& note, const CanvasLayout& layout, const CanvasDrag& drag,
                           const SnapMask& mask);

}  // namespace kavri_pitch::canvas
