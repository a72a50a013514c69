#pragma once
// The piano-key column at the body's left edge: the scale's bars, the note
// names, the highlighted row (the pointer, or a note move's target) and the
// active row (a note move's target, else the note under the playhead).

#include <optional>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct KeysScene {
    const CanvasLayout& layout;
    kavri::Rect clip;  // the visible part of the body
    const kavri::ThemePalette& palette;
    const SnapMask& mask;
    std::optional<float> highlighted;  // rounded to a whole row
    std::optional<float> active;
};

void paint_piano_keys(const kavri::Painter& painter, const KeysScene& scene);

// The grabbed note's pitch where a note move has it; none outside note moves.
std::optional<float> note_move_target(const CanvasViewport& viewport, const SnapMask& mask);

}  // namespace kavri_pitch::canvas
