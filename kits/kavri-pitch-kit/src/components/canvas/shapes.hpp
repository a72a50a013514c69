#pragma once
// Where a note is drawn and hit: its span and pitch after the drag in
// progress, its loudness level, its colours and its blob rectangle.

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

// Whether two rectangles meet, edges included.
inline bool rects_meet(const kavri::Rect& a, const kavri::Rect& b) {
    return a.right >= b.left && a.left <= b.right && a.bottom >= b.top && a.top <= b.bottom;
}

// A note move's pitch: start + delta within 24..96, snapped to the mask when
// `snap`, within 24..96 again. A non-finite start pitch reads as 60.
float moved_pitch(float start_pitch, float delta, bool snap, const SnapMask& mask);

// The semitones a fine-lane drag moves a note: the dragged cents (start
// value + offset, rounded, within ±100) less the note's own, over 100.
float fine_lane_delta(float start_value, float offset, float fine);

// The note's start, end and pitch as the running drag would leave them; the
// stored ones (a non-finite pitch reading as 60) outside drags.
NoteSpan preview_note_span(const NoteBlob& note, const CanvasDrag& drag, const SnapMask& mask);

// The note's value of `lane`, or the value a lane drag of that lane previews.
float lane_preview_value(const NoteBlob& note, LaneKind lane, const CanvasDrag& drag);

// The note's loudness level, 0.04..1.55, from its (previewed) gain and loudness.
float note_level(const NoteBlob& note, const CanvasDrag& drag);

// A note's colours for its loudness level.
struct NoteColours {
    kavri::Color fill;       // from the loudness ramp
    kavri::Color highlight;  // texture strokes
    kavri::Color edge;       // outline
};
NoteColours note_level_colours(float level, bool dark);

// The blob's rectangle in the layout: at least 10 points wide, centred on the
// row of the previewed pitch.
kavri::Rect note_blob_rect(const NoteBlob& note, const CanvasLayout& layout, const CanvasDrag& drag,
                           const SnapMask& mask);

}  // namespace kavri_pitch::canvas
