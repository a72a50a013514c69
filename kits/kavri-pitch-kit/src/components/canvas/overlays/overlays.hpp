#pragma once
// Four small layers of the body: other voices' notes (harmony ghosts), a
// reference melody's notes (guide notes), the playhead line and the hint
// shown when the take has no notes.

#include <span>
#include <string_view>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"

namespace kavri_pitch::canvas {

struct OverlayScene {
    const CanvasLayout& layout;
    kavri::Rect clip;  // the visible part of the body
    const kavri::ThemePalette& palette;
};

void paint_harmony_ghosts(const kavri::Painter& painter, const OverlayScene& scene,
                          std::span<const HarmonyGhost> voices);
void paint_guide_notes(const kavri::Painter& painter, const OverlayScene& scene, std::span<const GuideNote> notes);
void paint_playhead_line(const kavri::Painter& painter, const OverlayScene& scene, double playhead);

// The hint box: centred on the note area and the clip, at most 360 wide.
kavri::Rect empty_hint_box(const OverlayScene& scene);
void paint_empty_hint(const kavri::Painter& painter, const OverlayScene& scene, std::string_view text);

}  // namespace kavri_pitch::canvas
