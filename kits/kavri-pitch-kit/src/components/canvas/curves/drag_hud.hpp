#pragma once
// The live feedback of the tools and drags: the freehand stroke, edge hover
// hints, the split cursor, the rubber band, the pitch guide line and the
// drag label ("SNAP", "FINE", "FREE", "RIPPLE", "SEAM", "Zoom").

#include <optional>
#include <span>
#include <string>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

// The label of the running drag, empty for drags without one.
std::string drag_label_text(const CanvasViewport& viewport, const CanvasLabels& labels, const SnapMask& mask);

struct HudScene {
    const CanvasLayout& layout;
    kavri::Rect clip;
    const kavri::ThemePalette& palette;
    const CanvasLabels& labels;
    std::span<const NoteBlob> notes;
    const CanvasViewport& viewport;
    const SnapMask& mask;
    std::optional<kavri::Point> pointer;
    std::optional<NoteId> hovered;
    std::optional<kavri::Rect> hovered_rect;
    bool ripple = false;  // in effect with this frame's modifiers
};

// The rows the dragged note takes with its chips.
struct RowSpan {
    float top = 0.0f;
    float bottom = 0.0f;
};

// Where the label box of `size` goes for the pointer at `pointer`: centred
// on it, 16 points above it and clear of `keep_clear` (above those rows
// when it would cross them); where the clip has no room above, below the
// pointer's cursor and those rows; when neither fits, at the clip's top.
kavri::Rect drag_label_box(kavri::Point pointer, kavri::Point size, const kavri::Rect& clip,
                           std::optional<RowSpan> keep_clear = std::nullopt);

void paint_drag_hud(const kavri::Painter& painter, const HudScene& scene);

}  // namespace kavri_pitch::canvas
