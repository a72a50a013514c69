// The blob painter: seam connectors, then per note its ghost, its shape and
// its retime indicators.
#include "components/canvas/blobs/blobs.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/canvas/blobs/note_shape.hpp"
#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/drag.hpp"
#include "components/canvas/shapes.hpp"

namespace kavri_pitch::canvas {

namespace {

// A NaN or infinite pitch becomes 60, so it cannot spread into the row positions and differences
// worked out from it.
float finite_pitch(float pitch) { return std::isfinite(pitch) ? pitch : 60.0f; }

// A note with the span and rectangle it shows under the current drag, worked out once so that
// seams, ghosts and shapes agree. `note` points into the scene's notes, so the list must not
// outlive them.
struct Placed {
    const NoteBlob* note;
    NoteSpan span;
    kavri::Rect blob;
};

// Keeps the order of scene.notes and includes notes out of view, because paint_seams pairs
// neighbours by index.
std::vector<Placed> placed_notes(const NotesScene& scene) {
    std::vector<Placed> placed;
    placed.reserve(scene.notes.size());
    for (const NoteBlob& note : scene.notes) {
        placed.push_back({&note, preview_note_span(note, scene.drag, scene.mask),
                          note_blob_rect(note, scene.layout, scene.drag, scene.mask)});
    }
    return placed;
}

kavri::Point left_centre(const kavri::Rect& r) { return {r.left, (r.top + r.bottom) / 2.0f}; }
kavri::Point right_centre(const kavri::Rect& r) { return {r.right, (r.top + r.bottom) / 2.0f}; }

void paint_seams(const kavri::Painter& painter, const NotesScene& scene, const std::vector<Placed>& placed) {
    const bool dark = scene.palette.dark;
    // Written as i + 1 < size so that an empty list does not wrap below zero.
    for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
        const Placed& prev = placed[i];
        const Placed& next = placed[i + 1];
        // A nanosecond of slack: 0.98 − 1.0 is a hair below −0.02 in doubles.
        const double gap = next.span.start - prev.span.end;
        // The negated range also skips a NaN gap. A note ending at 1.00 joins one starting at 1.20
        // (gap 0.20), but not one starting at 1.40 (gap 0.40).
        if (!(gap >= -0.02 - 1e-9 && gap <= 0.35 + 1e-9) || next.blob.left < scene.layout.notes_rect.left ||
            prev.blob.right > scene.layout.frame.right) {
            continue;
        }
        // The seam takes its colour from the earlier note, whose level may be changing under the
        // drag.
        const NoteColours colours = note_level_colours(note_level(*prev.note, scene.drag), dark);
        painter.line(right_centre(prev.blob), left_centre(next.blob),
                     {1.3f, scaled(colours.fill, dark ? 0.48f : 0.42f)});
    }
}

bool in_note_move(const CanvasDrag& drag, NoteId id) {
    const auto* move = std::get_if<NoteMoveDrag>(&drag);
    return move != nullptr &&
           std::any_of(move->notes.begin(), move->notes.end(), [id](const NotePitch& n) { return n.id == id; });
}

void paint_ghost(const kavri::Painter& painter, const NotesScene& scene, const Placed& p) {
    const CanvasLayout& layout = scene.layout;
    const float detected = finite_pitch(p.note->detected_pitch);
    const float apart = std::abs(detected - p.span.pitch);
    const float ghost_y = row_centre_y(layout, detected);
    const float blob_y = row_centre_y(layout, p.span.pitch);
    // A difference of 0.2 semitones shows no ghost at rest, but does while this note is being
    // moved, once the two centres lie more than 2 points apart.
    const bool shown = apart >= 0.35f || (in_note_move(scene.drag, p.note->id) && std::abs(ghost_y - blob_y) > 2.0f);
    if (!shown) {
        return;
    }
    const kavri::Color ghost = scene.palette.dark ? rgb_alpha(168, 178, 196, 132) : rgb_alpha(100, 116, 139, 138);
    // A row 20 points high gives a half height of 5.6. The box takes its left and right from the
    // blob, so it follows a drag in time.
    const float half = std::clamp(0.28f * layout.row_height, 4.0f, 9.0f);
    const kavri::Rect box{p.blob.left, ghost_y - half, p.blob.right, ghost_y + half};
    painter.fill_rect(box, kavri::CornerRadius::same(3), scaled(ghost, 0.14f));
    painter.stroke_rect(box, kavri::CornerRadius::same(3), {0.85f, scaled(ghost, 0.45f)}, kavri::StrokeSide::Inside);
    const float mid = (p.blob.left + p.blob.right) / 2.0f;
    painter.line({mid, ghost_y}, {mid, blob_y}, {1.0f, scaled(ghost, 0.75f)});
    painter.fill_circle({mid, ghost_y}, 2.1f, ghost);
}

void paint_retime_indicator(const kavri::Painter& painter, const NotesScene& scene, const Placed& p) {
    const auto* retime = std::get_if<RetimeDrag>(&scene.drag);
    // Only the note being retimed gets indicator lines.
    if (retime == nullptr || retime->note != p.note->id) {
        return;
    }
    for (const IndicatorLine& line : retime_indicator_lines(*retime, p.blob, scene.layout)) {
        painter.line(line.from, line.to, {line.width, indicator_colour(line.state, scene.palette.dark, line.alpha)});
    }
}

}  // namespace

void paint_note_blobs(const kavri::Painter& painter, const NotesScene& scene) {
    const CanvasLayout& layout = scene.layout;
    const std::vector<Placed> placed = placed_notes(scene);
    if (placed.size() >= 2) {
        // Seams go first, so the blobs are painted over their ends.
        paint_seams(painter, scene, placed);
    }
    const bool dark = scene.palette.dark;
    for (const Placed& p : placed) {
        const NoteBlob& note = *p.note;
        // The 24 points of slack keep a note whose rectangle lies just outside the clip, as glow
        // and outline can reach past it. A skipped note also goes without its ghost and
        // indicators.
        if (p.blob.right < layout.notes_rect.left || p.blob.left > layout.notes_rect.right ||
            !rects_meet(p.blob.expanded(24.0f), scene.clip)) {
            continue;
        }
        NoteShapeSpec spec;
        spec.blob = p.blob;
        spec.start = note.start;
        spec.end = note.end;
        spec.display_pitch = p.span.pitch;
        // Shifts the contour along with a dragged blob: a note stored at 60 and shown at 62 gives
        // 2, so a contour frame at 60.3 is drawn at 62.3.
        spec.pitch_offset = std::holds_alternative<std::monostate>(scene.drag) ? 0.0f : p.span.pitch - finite_pitch(note.pitch);
        spec.gain = lane_preview_value(note, LaneKind::Gain, scene.drag);
        spec.vibrato = lane_preview_value(note, LaneKind::Vibrato, scene.drag);
        spec.envelope = note.envelope;
        spec.level = note_level(note, scene.drag);
        spec.contour = scene.corrected_contour;
        spec.colours = note_level_colours(spec.level, dark);
        // Playing is tested on the stored span with both ends included, so two notes that meet
        // exactly at the playhead both count.
        spec.states = {scene.selection.contains(note.id), scene.hovered == note.id,
                       scene.playhead >= note.start && scene.playhead <= note.end};
        // The ghost lies under the shape and the retime lines lie over it.
        paint_ghost(painter, scene, p);
        paint_note_shape(painter, spec, layout, dark);
        paint_retime_indicator(painter, scene, p);
    }
}

}  // namespace kavri_pitch::canvas
