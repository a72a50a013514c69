// The contour painter.
#include "components/canvas/curves/curves.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/drag.hpp"
#include "components/canvas/shapes.hpp"

namespace kavri_pitch::canvas {

namespace {

// Paints pitch contours and time handles over the notes. paint_contours draws the detected curve
// first and the corrected one over it, giving the latter the offsets that preview_offsets derives
// from the drag in progress. paint_contour shifts, clamps and splits the frames, then feeds screen
// points to a ContourWalk, which thins them, strokes each polyline on flush and bridges short
// gaps. Frames are expected in time order, because the walk stops at the first one beyond the
// right edge.
constexpr float kLow = static_cast<float>(kPitchLow);
constexpr float kHigh = static_cast<float>(kPitchHigh);

float finite_pitch(float pitch) { return std::isfinite(pitch) ? pitch : 60.0f; }

// PathStroke also clears the list's path, so each call starts from an empty one.
void stroke_path(ImDrawList& list, std::span<const kavri::Point> points, const CurveStroke& stroke) {
    for (const kavri::Point& p : points) {
        list.PathLineTo({p.x, p.y});
    }
    list.PathStroke(kavri::to_imgui_color(stroke.colour), ImDrawFlags_None, stroke.width);
}

// Walks one contour, drawing each finished polyline and the glides between them.
class ContourWalk {
public:
    // Keeps references to both arguments, so the list and the style must outlive the walk.
    ContourWalk(ImDrawList& list, const CurveStyle& style) : list_(list), style_(style) {}

    // A point of the current polyline; a new polyline may first get a glide.
    void add(kavri::Point p, double time) {
        if (!points_.empty()) {
            const kavri::Point& last = points_.back();
            // Points are compared with the last one kept, not the last one seen, so a slow drift
            // still adds up until a point is stored. A dropped point leaves last_time_ alone too,
            // so the time kept for a glide belongs to the point it starts from.
            if (std::abs(p.x - last.x) < 1.0f && std::abs(p.y - last.y) < 0.6f) {
                return;
            }
        } else if (style_.glide && has_previous_end_) {
            const double gap = time - previous_end_.time;
            // After a polyline ending at 1.00 s, one starting at 1.10 s gets a glide and one
            // starting at 1.25 s does not. A negative gap, from frames out of order, gets none.
            if (gap >= 0.0 && gap <= 0.18) {
                glide(previous_end_.point, p);
            }
        }
        points_.push_back(p);
        last_time_ = time;
    }

    void flush() {
        // A single point makes no line. It also leaves previous_end_ unchanged, so a later glide
        // still starts from the last polyline that was stroked.
        if (points_.size() >= 2) {
            if (style_.halo) {
                stroke_path(list_, points_, *style_.halo);
            }
            stroke_path(list_, points_, style_.main);
            previous_end_ = End{points_.back(), last_time_};
            has_previous_end_ = true;
        }
        points_.clear();
    }

private:
    struct End {
        kavri::Point point{};
        double time = 0.0;
    };

    void glide(kavri::Point from, kavri::Point to) {
        kavri::Point points[9];
        for (int i = 0; i < 9; ++i) {
            const float s = static_cast<float>(i) * 0.125f;
            // The height follows a smoothstep, level at both ends: s = 0.25 covers about 16% of
            // the rise and s = 0.5 half of it. The width is at least one unit, so x keeps
            // advancing even when the two ends share a column.
            points[i] = {from.x + std::max(to.x - from.x, 1.0f) * s, from.y + (to.y - from.y) * s * s * (3.0f - 2.0f * s)};
        }
        stroke_path(list_, points, *style_.glide);
    }

    ImDrawList& list_;
    const CurveStyle& style_;
    std::vector<kavri::Point> points_;
    double last_time_ = 0.0;
    End previous_end_;  // of the last polyline drawn, once there is one
    bool has_previous_end_ = false;
};

}  // namespace

std::vector<PreviewOffset> preview_offsets(std::span<const NoteBlob> notes, const CanvasDrag& drag,
                                           const SnapMask& mask) {
    std::vector<PreviewOffset> offsets;
    const auto note_of = [&](NoteId id) -> const NoteBlob* {
        const auto it = std::find_if(notes.begin(), notes.end(), [id](const NoteBlob& n) { return n.id == id; });
        return it == notes.end() ? nullptr : &*it;
    };
    const auto add = [&](const NoteBlob& note, float delta) {
        if (std::abs(delta) > 0.0001f) {
            offsets.push_back({note.start, note.end, delta});
        }
    };
    if (const auto* move = std::get_if<NoteMoveDrag>(&drag)) {
        for (const NotePitch& n : move->notes) {
            if (const NoteBlob* note = note_of(n.id)) {
                // The target comes from the pitch stored in the drag, but the delta is measured
                // from the note's pitch in the current list. Once the list itself holds the moved
                // pitch, the delta drops to zero and the contour is not shifted twice.
                add(*note, moved_pitch(n.pitch, move->delta, move->snap, mask) - finite_pitch(note->pitch));
            }
        }
    } else if (const auto* lane = std::get_if<LaneOffsetDrag>(&drag); lane && lane->lane == LaneKind::Fine) {
        for (const NoteValue& v : lane->notes) {
            if (const NoteBlob* note = note_of(v.id)) {
                add(*note, fine_lane_delta(v.value, lane->offset, note->fine));
            }
        }
    }
    return offsets;
}

void paint_contour(const kavri::Painter& painter, const CurveScene& scene, std::span<const ContourFrame> frames,
                   const CurveStyle& style) {
    const CanvasLayout& layout = scene.layout;
    const auto* retime = std::get_if<RetimeDrag>(&scene.drag);
    ContourWalk walk(painter.draw_list(), style);
    std::optional<ContourFrame> previous;  // the previous voiced frame, its pitch offset
    for (const ContourFrame& frame : frames) {
        if (frame.voiced == 0 || !std::isfinite(frame.pitch) || !std::isfinite(frame.time)) {
            walk.flush();
            previous.reset();
            continue;
        }
        float pitch = frame.pitch;
        // The 4 ms margin catches frames lying just outside a note's bounds. Where two moved notes
        // touch, a frame can match both, and the first in the list wins.
        const auto offset = std::find_if(scene.offsets.begin(), scene.offsets.end(), [&](const PreviewOffset& o) {
            return frame.time >= o.start - 0.004 && frame.time <= o.end + 0.004;
        });
        if (offset != scene.offsets.end()) {
            pitch += offset->delta;
        }
        pitch = std::clamp(pitch, kLow, kHigh);
        // The jump is measured on shifted pitches, so a moved note's curve can part from its
        // neighbour's. Pitches 60 and 63 split, 60 and 62 do not. A split only ends the polyline;
        // a style with a glide may still bridge it.
        if (previous && (std::abs(pitch - previous->pitch) > 2.2f || frame.time - previous->time > 0.085)) {
            walk.flush();
        }
        // Stored before the clipping test, so the first visible frame is still compared with its
        // true predecessor off screen.
        previous = ContourFrame{1, pitch, frame.time};

        // Retiming changes only where the point is drawn. Splits, offsets and glide gaps keep
        // using the frame's own time.
        const double shown = retime != nullptr ? retime_map_time(*retime, frame.time) : frame.time;
        const kavri::Point p{x_at_time(layout, shown), row_centre_y(layout, pitch)};
        if (p.x < scene.clip.left - 12.0f) {
            continue;
        }
        // The point past the right margin is added before the loop ends, so the line runs out of
        // view instead of stopping short of the edge.
        walk.add(p, frame.time);
        if (p.x > scene.clip.right + 12.0f) {
            break;
        }
    }
    // The last polyline has no break after it to trigger a flush and would otherwise be lost.
    walk.flush();
}

void paint_contours(const kavri::Painter& painter, const ContoursScene& scene) {
    const bool dark = scene.palette.dark;
    const CanvasDrag& drag = scene.viewport.drag;
    if (scene.viewport.show_curves && !scene.detected.empty()) {
        const CurveStyle detected{std::nullopt,
                                  {1.05f, dark ? rgb_alpha(148, 163, 184, 115) : rgb_alpha(100, 116, 139, 125)},
                                  std::nullopt};
        // Empty offsets keep the detected curve in place during a pitch drag, while a retime still
        // moves it through the drag passed here.
        paint_contour(painter, {scene.layout, scene.clip, drag, {}}, scene.detected, detected);
    }
    if (scene.corrected.empty()) {
        return;
    }
    // CurveScene holds only a span of these offsets, so the vector has to live until the corrected
    // contour is painted.
    const std::vector<PreviewOffset> offsets = preview_offsets(scene.notes, drag, scene.mask);
    const CurveStyle corrected{
        CurveStroke{2.6f, dark ? rgb_alpha(12, 14, 20, 128) : rgb_alpha(255, 255, 255, 128)},
        {1.35f, dark ? rgb_alpha(255, 246, 236, 242) : argb(0xFFA82A18)},
        CurveStroke{1.15f, dark ? rgb_alpha(246, 168, 104, 148) : rgb_alpha(194, 72, 28, 126)}};
    paint_contour(painter, {scene.layout, scene.clip, drag, offsets}, scene.corrected, corrected);
}

void paint_time_handles(const kavri::Painter& painter, const HandlesScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const auto* moving = std::get_if<HandleMoveDrag>(&scene.viewport.drag);
    const bool warp = scene.viewport.tool == CanvasTool::Warp;
    const kavri::Color colour = scene.palette.dark ? kavri::Color::rgb(0xFBBF24) : kavri::Color::rgb(0xD97706);
    ImDrawList& list = painter.draw_list();
    for (const TimeHandle& handle : scene.handles) {
        const bool moved = moving != nullptr && moving->key == handle.key;
        const float x = x_at_time(layout, moved ? moving->time : handle.time);
        // Written as a negated range test so that a NaN position is skipped as well.
        if (!(x >= layout.notes_rect.left && x <= layout.notes_rect.right)) {
            continue;
        }
        const bool emphasised = moved || warp;
        painter.line({x, scene.clip.top + 15.0f}, {x, layout.notes_rect.bottom},
                     {1.0f, scaled(colour, emphasised ? 0.45f : 0.22f)});
        const float half = emphasised ? 5.5f : 4.2f;
        const float y = scene.clip.top + 10.0f;
        // The corners run clockwise on screen, the winding ImGui expects for the anti-aliased edge
        // of a filled convex shape.
        const ImVec2 diamond[] = {{x, y - half}, {x + half, y}, {x, y + half}, {x - half, y}};
        list.AddConvexPolyFilled(diamond, 4, kavri::to_imgui_color(scaled(colour, emphasised ? 0.92f : 0.65f)));
        list.AddPolyline(diamond, 4, kavri::to_imgui_color(scene.palette.surface), ImDrawFlags_Closed, 1.0f);
    }
}

}  // namespace kavri_pitch::canvas
