#pragma once
// The note canvas: one call per frame lays out, zooms and pans, paints and
// reports what the user asked for.

#include <optional>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_events.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch {

inline constexpr float kHeaderHeight = 26.0f;
inline constexpr float kScrollBarThickness = 13.0f;

// The ids the canvas keeps in the kit's UI memory and ImGui's state.
struct CanvasIds {
    kavri::KitId scroll;
    kavri::KitId grid;
    kavri::KitId vscroll;
    kavri::KitId hscroll;
};
CanvasIds canvas_ids(kavri::KitId canvas);

struct LaneIds {
    kavri::KitId plot;
    kavri::KitId active_lane_drag;
};
LaneIds lane_ids(kavri::KitId lanes);

// The frame's sizes from the available space: height H, body Hv, width W, content Wc.
struct CanvasSizes {
    float height = 0.0f;
    float body_height = 0.0f;
    float width = 0.0f;
    float content_width = 0.0f;
};
CanvasSizes canvas_sizes(float available_width, float available_height, float min_height);

// What the body's pointer handling found.
struct CanvasHover {
    std::optional<NoteId> hovered_note;
    std::optional<float> pointer_pitch;
    CanvasLayout layout;   // the body's, in window points
    kavri::Rect visible;   // the shown part of the body
};

CanvasOutput show_note_canvas(const CanvasInput& input, kavri::KitContext& ui, CanvasViewport& viewport);

// The scrolled body, inside the scroll area; events go to `events`.
CanvasHover show_canvas_body(const CanvasInput& input, kavri::KitContext& ui, float content_width,
                             float content_height, TimeWindow window, const kavri::ThemePalette& palette,
                             std::optional<float> playhead_pitch, CanvasViewport& viewport,
                             CanvasEventList& events);

}  // namespace kavri_pitch
