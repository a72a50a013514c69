#pragma once
// The contours over the note blobs (the detected one thin, the corrected one
// with a halo and glides across short gaps), and the time handles.

#include <optional>
#include <span>
#include <vector>

#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri_pitch/canvas_input.hpp"
#include "kavri_pitch/canvas_layout.hpp"
#include "kavri_pitch/canvas_viewport.hpp"

namespace kavri_pitch::canvas {

struct CurveStroke {
    float width = 1.0f;
    kavri::Color colour;
};

// A glide stroke turns bridging on.
struct CurveStyle {
    std::optional<CurveStroke> halo;
    CurveStroke main;
    std::optional<CurveStroke> glide;
};

// Frames between start and end (seconds) move by `delta` semitones.
struct PreviewOffset {
    double start = 0.0;
    double end = 0.0;
    float delta = 0.0f;
};

// The offsets of the notes a note move or a fine-lane drag is moving.
std::vector<PreviewOffset> preview_offsets(std::span<const NoteBlob> notes, const CanvasDrag& drag,
                                           const SnapMask& mask);

struct CurveScene {
    const CanvasLayout& layout;
    kavri::Rect clip;
    const CanvasDrag& drag;  // a retime moves the frames with it
    std::span<const PreviewOffset> offsets;
};

// One contour in one style: polylines split at unvoiced frames, jumps over
// 2.2 semitones and gaps over 0.085 s, glides over gaps up to 0.18 s.
void paint_contour(const kavri::Painter& painter, const CurveScene& scene, std::span<const ContourFrame> frames,
                   const CurveStyle& style);

struct ContoursScene {
    const CanvasLayout& layout;
    kavri::Rect clip;
    const kavri::ThemePalette& palette;
    std::span<const NoteBlob> notes;
    std::span<const ContourFrame> detected;
    std::span<const ContourFrame> corrected;
    const CanvasViewport& viewport;
    const SnapMask& mask;
};

// The detected contour (when the viewport shows curves), then the corrected one.
void paint_contours(const kavri::Painter& painter, const ContoursScene& scene);

struct HandlesScene {
    const CanvasLayout& layout;
    kavri::Rect clip;
    const kavri::ThemePalette& palette;
    std::span<const TimeHandle> handles;
    const CanvasViewport& viewport;  // the tool and a handle move
};

void paint_time_handles(const kavri::Painter& painter, const HandlesScene& scene);

}  // namespace kavri_pitch::canvas
