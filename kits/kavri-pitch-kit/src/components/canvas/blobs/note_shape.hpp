#pragma once
// One note's blob: a band along the sung contour, thick where the note is
// loud, tapered at its ends, with its glow, body, texture, outline, centre
// line and grips.

#include <span>
#include <vector>

#include "components/canvas/shapes.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"

namespace kavri_pitch::canvas {

struct NoteStates {
    bool selected = false;
    bool hovered = false;
    bool playing = false;
};

struct NoteShapeSpec {
    kavri::Rect blob;
    double start = 0.0;  // the stored span: a moved or stretched blob keeps its contour
    double end = 0.0;
    float display_pitch = 60.0f;
    float pitch_offset = 0.0f;  // display pitch − stored pitch
    float gain = 0.0f;
    float vibrato = 0.0f;
    std::span<const float> envelope;
    float level = 1.0f;
    std::span<const ContourFrame> contour;  // the corrected contour
    NoteColours colours;
    NoteStates states;
};

// The blob's centre, top and bottom points, 10 to 64 of each.
struct NoteShape {
    std::vector<kavri::Point> centre;
    std::vector<kavri::Point> top;
    std::vector<kavri::Point> bottom;
};
NoteShape note_shape(const NoteShapeSpec& spec, const CanvasLayout& layout);

// The number of texture strokes over a blob `width` points wide: 3 to 180.
int texture_stroke_count(float width);

void paint_note_shape(const kavri::Painter& painter, const NoteShapeSpec& spec, const CanvasLayout& layout,
                      bool dark);

}  // namespace kavri_pitch::canvas
