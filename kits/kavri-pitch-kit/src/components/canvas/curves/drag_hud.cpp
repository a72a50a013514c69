// The drag display, in its order: stroke, hover hints, split cursor, rubber
// band, pitch guide line, label.
#include "components/canvas/curves/drag_hud.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "components/canvas/blobs/blobs.hpp"
#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/drag.hpp"
#include "components/canvas/keys/keys.hpp"
#include "components/canvas/lanes_values.hpp"
#include "components/canvas/shapes.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace kavri_pitch::canvas {

namespace {

// Draws the feedback shown over the canvas during a gesture and, when idle, the hover hints.
// paint_drag_hud runs the painters in a fixed order, each checking the viewport's tool, drag or
// marquee and returning early when it has nothing to show. The label comes last: drag_label_text
// picks the wording from the kind of drag, dragged_note_rows finds the rows the dragged note
// covers, and drag_label_box places the box clear of them where it can. An empty text means no
// label, which is how a grabbed note absent from its drag is handled.
std::string note_move_label(const NoteMoveDrag& move, const SnapMask& mask) {
    const auto grabbed = std::find_if(move.notes.begin(), move.notes.end(),
                                      [&move](const NotePitch& n) { return n.id == move.grabbed; });
    if (grabbed == move.notes.end()) {
        return {};
    }
    const float start = std::isfinite(grabbed->pitch) ? grabbed->pitch : 60.0f;
    const float pitch = moved_pitch(grabbed->pitch, move.delta, move.snap, mask);
    const PitchLabel label = format_pitch_label(pitch);
    // The change is in whole cents from the pitch stored in the drag: from 60 to 61.25 gives 125.
    // A stored pitch that is not finite counts as 60 here.
    const double change = std::round((static_cast<double>(pitch) - start) * 100.0);
    // Fine takes precedence, so a move with both flags set reads FINE.
    const char* mode = move.fine ? "FINE" : move.snap ? "SNAP" : "FREE";
    return label.name + " " + signed_text(label.cents, 0) + "\u00a2  (" + signed_text(change, 0) + "\u00a2 \u00b7 " +
           mode + ")";
}

// Returns a reference into labels, so the result is valid only as long as they are.
const std::string& lane_name(const CanvasLabels& labels, LaneKind lane) {
    switch (lane) {
        case LaneKind::Gain:
            return labels.lane_gain;
        case LaneKind::Formant:
            return labels.lane_formant;
        case LaneKind::Vibrato:
            return labels.lane_vibrato;
        case LaneKind::Drift:
            return labels.lane_drift;
        case LaneKind::Fine:
            return labels.lane_fine;
    }
    // Reached only by a value outside the enumerators above; it keeps the function from ending
    // without a return.
    return labels.lane_gain;
}

std::string lane_label(const LaneOffsetDrag& lane, const CanvasLabels& labels) {
    const auto grabbed = std::find_if(lane.notes.begin(), lane.notes.end(),
                                      [&lane](const NoteValue& n) { return n.id == lane.grabbed; });
    if (grabbed == lane.notes.end()) {
        return {};
    }
    std::string text = lane_name(labels, lane.lane) + " " +
                       format_lane_value(lane.lane, clamp_lane_value(lane.lane, grabbed->value + lane.offset));
    const std::string count = number_text(static_cast<double>(lane.notes.size()), 0);
    // With three notes a quick drag appends "(Ctrl · ×3)" and an ordinary one "(×3)". With one
    // note the quick drag appends "(Ctrl)" and the ordinary one nothing.
    if (lane.quick) {
        text += lane.notes.size() > 1 ? " (Ctrl \u00b7 \u00d7" + count + ")" : std::string(" (Ctrl)");
    } else if (lane.notes.size() > 1) {
        text += " (\u00d7" + count + ")";
    }
    return text;
}

std::string seconds_text(double t) { return number_text(t, 2) + "s"; }

std::string retime_label(const RetimeDrag& d) {
    const std::string span = seconds_text(d.current_start) + " \u2013 " + seconds_text(d.current_end);
    // A ripple reports how far the note's end has moved, the other retimes how long the note now
    // is. An end going from 2.00 to 2.25 s gives a shift of 250 ms; a note then spanning 1.50 to
    // 2.25 s has a length of 750 ms.
    if (d.ripple) {
        constexpr double kMin = std::numeric_limits<std::int32_t>::min();
        constexpr double kMax = std::numeric_limits<std::int32_t>::max();
        const double shift = std::round((d.current_end - d.initial_end) * 1000.0);
        // The finite test comes first because std::clamp would hand NaN on to the text. Infinite
        // shifts also read as 0 rather than as a limit.
        const double ms = std::isfinite(shift) ? std::clamp(shift, kMin, kMax) : 0.0;
        return "RIPPLE " + signed_text(ms, 0) + " ms \u00b7 " + span;
    }
    const double length = std::round((d.current_end - d.current_start) * 1000.0);
    // A length below zero, with the end before the start, reads as 0 ms.
    const double ms = std::isfinite(length) ? std::clamp(length, 0.0, 4294967295.0) : 0.0;
    const std::string text = span + "  (" + number_text(ms, 0) + " ms)";
    // The condition covers both neighbours, since || binds tighter than ?:, so either one being
    // set adds the prefix.
    return d.prev || d.next ? "SEAM \u00b7 " + text : text;
}

std::string zoom_label(const CanvasViewport& v) {
    return "Zoom " + number_text(v.time_zoom, 1) + "\u00d7 \u00b7 " + number_text(std::round(v.row_height), 0) + "px";
}

void stroke_open(ImDrawList& list, std::span<const kavri::Point> points, float width, kavri::Color colour) {
    for (const kavri::Point& p : points) {
        list.PathLineTo({p.x, p.y});
    }
    list.PathStroke(kavri::to_imgui_color(colour), ImDrawFlags_None, width);
}

void paint_stroke(const kavri::Painter& painter, const HudScene& scene) {
    const std::optional<PitchStroke>& stroke = scene.viewport.stroke;
    // The stroke shows only while the Draw tool is active, and a line needs two points.
    if (scene.viewport.tool != CanvasTool::Draw || !stroke || stroke->points.size() < 2) {
        return;
    }
    std::vector<kavri::Point> points;
    points.reserve(stroke->points.size());
    for (const PitchPoint& p : stroke->points) {
        points.push_back({x_at_time(scene.layout, p.time), row_centre_y(scene.layout, p.pitch)});
    }
    stroke_open(painter.draw_list(), points, 2.4f, scene.palette.dark ? argb(0xFFF8984A) : argb(0xFFCC4E12));
}

void paint_edge_hover_hints(const kavri::Painter& painter, const HudScene& scene) {
    // Hints appear only when no drag is running. The remaining tests also guard the dereferences
    // of pointer, hovered and hovered_rect below.
    if (!std::holds_alternative<std::monostate>(scene.viewport.drag) || !scene.pointer || !scene.hovered ||
        !scene.hovered_rect) {
        return;
    }
    const auto note = std::find_if(scene.notes.begin(), scene.notes.end(),
                                   [&](const NoteBlob& n) { return n.id == *scene.hovered; });
    if (note == scene.notes.end()) {
        return;
    }
    for (const IndicatorLine& line :
         edge_hover_hints(scene.viewport.tool, scene.notes, *note, *scene.hovered_rect, scene.pointer->x, scene.ripple)) {
        painter.line(line.from, line.to, {line.width, indicator_colour(line.state, scene.palette.dark, line.alpha)});
    }
}

void paint_split_cursor(const kavri::Painter& painter, const HudScene& scene) {
    if (scene.viewport.tool != CanvasTool::Split || !scene.pointer || !scene.hovered_rect) {
        return;
    }
    const kavri::Rect& note = *scene.hovered_rect;
    const kavri::Point p = *scene.pointer;
    if (p.x < note.left || p.x > note.right || p.y < note.top || p.y > note.bottom) {
        return;
    }
    const float middle = (note.top + note.bottom) / 2.0f;
    // Within 9 units of the right edge the vertical cut line gives way to a bar across that edge
    // with a dot on it. For a note ending at x = 200, that is a pointer from 191 to 200.
    if (note.right - p.x <= 9.0f) {
        painter.line({note.right - 8.0f, middle}, {note.right + 8.0f, middle}, {2.2f, scene.palette.accent});
        painter.fill_circle({note.right, middle}, 3.6f, scene.palette.accent);
    } else {
        painter.line({p.x, note.top - 5.0f}, {p.x, note.bottom + 5.0f}, {1.8f, argb(0xFFF43F5E)});
    }
}

void paint_rubber_band(const kavri::Painter& painter, const HudScene& scene) {
    const Marquee& m = scene.viewport.marquee;
    if (m.state != Marquee::State::Active) {
        return;
    }
    // The marquee can be pulled in any direction, so its corners are sorted first. A start of
    // (100, 80) and a current point of (40, 120) give a band from (40, 80) to (100, 120).
    const kavri::Rect band{std::min(m.start.x, m.current.x), std::min(m.start.y, m.current.y),
                           std::max(m.start.x, m.current.x), std::max(m.start.y, m.current.y)};
    const kavri::Color accent = scene.palette.accent;
    painter.fill_rect(band, kavri::CornerRadius::same(3), scaled(accent, 0.14f));
    painter.stroke_rect(band, kavri::CornerRadius::same(3), {1.2f, accent}, kavri::StrokeSide::Inside);
}

void paint_pitch_guide(const kavri::Painter& painter, const HudScene& scene) {
    const std::optional<float> target = note_move_target(scene.viewport, scene.mask);
    if (!target) {
        return;
    }
    const float y = row_centre_y(scene.layout, *target);
    painter.line({scene.layout.notes_rect.left, y}, {scene.layout.frame.right, y},
                 {1.0f, scaled(scene.palette.accent, scene.palette.dark ? 0.68f : 0.58f)});
}

std::optional<NoteId> dragged_note(const CanvasDrag& drag) {
    if (const auto* move = std::get_if<NoteMoveDrag>(&drag)) {
        return move->grabbed;
    }
    if (const auto* lane = std::get_if<LaneOffsetDrag>(&drag)) {
        return lane->grabbed;
    }
    if (const auto* retime = std::get_if<RetimeDrag>(&drag)) {
        return retime->note;
    }
    // Other drags, such as a zoom, have no grabbed note, so their label has no rows to avoid.
    return std::nullopt;
}

// The rows of the dragged note's blob and chips where this frame draws them.
std::optional<RowSpan> dragged_note_rows(const kavri::Painter& painter, const HudScene& scene) {
    const std::optional<NoteId> id = dragged_note(scene.viewport.drag);
    const auto note =
        std::find_if(scene.notes.begin(), scene.notes.end(), [&](const NoteBlob& n) { return id && n.id == *id; });
    if (note == scene.notes.end()) {
        return std::nullopt;
    }
    // Blob and pitch are both taken with the drag applied, so the rows match the note's previewed
    // place and not the one it started from.
    const kavri::Rect blob = note_blob_rect(*note, scene.layout, scene.viewport.drag, scene.mask);
    const float pitch = preview_note_span(*note, scene.viewport.drag, scene.mask).pitch;
    // The chip's rows do not depend on its text, whether the note is selected or not.
    const kavri::Rect chip =
        pitch_chip_rect(blob, layout_pitch_chip_text(painter, pitch, true, blob.width()), scene.layout);
    // The union of both rectangles works whether the chip lies above or below the blob.
    return RowSpan{std::min(chip.top, blob.top), std::max(chip.bottom, blob.bottom)};
}

void paint_label(const kavri::Painter& painter, const HudScene& scene) {
    if (!scene.pointer) {
        return;
    }
    const std::string text = drag_label_text(scene.viewport, scene.labels, scene.mask);
    if (text.empty()) {
        return;
    }
    const kavri::ThemePalette& p = scene.palette;
    const kavri::LaidOutText laid = kavri::layout_plain_text(painter, text, {kavri::FontFamily::Monospace, 11.0f});
    // The added 14 and 8 units leave a padding of 7 at each side and 4 above and below once the
    // text is centred.
    const kavri::Rect box = drag_label_box(*scene.pointer, {laid.width + 14.0f, laid.height + 8.0f}, scene.clip,
                                           dragged_note_rows(painter, scene));
    painter.fill_rect(box, kavri::CornerRadius::same(6),
                      p.dark ? rgb_alpha(18, 20, 28, 238) : rgb_alpha(255, 255, 255, 242));
    painter.stroke_rect(box, kavri::CornerRadius::same(6), {1.0f, p.accent}, kavri::StrokeSide::Inside);
    kavri::paint_text_galley(painter, box.left + (box.width() - laid.width) / 2.0f,
                             box.top + (box.height() - laid.height) / 2.0f, laid, p.text);
}

}  // namespace

// No drag, or one without wording here such as a handle move, gives an empty string, and
// paint_label then draws nothing.
std::string drag_label_text(const CanvasViewport& viewport, const CanvasLabels& labels, const SnapMask& mask) {
    const CanvasDrag& drag = viewport.drag;
    if (const auto* move = std::get_if<NoteMoveDrag>(&drag)) {
        return note_move_label(*move, mask);
    }
    if (const auto* lane = std::get_if<LaneOffsetDrag>(&drag)) {
        return lane_label(*lane, labels);
    }
    if (const auto* retime = std::get_if<RetimeDrag>(&drag)) {
        return retime_label(*retime);
    }
    if (std::holds_alternative<ZoomDrag>(drag)) {
        // The zoom label reads the viewport's current zoom and row height; the drag only selects
        // this branch.
        return zoom_label(viewport);
    }
    return {};
}

// Tries above the pointer, then below it, then falls back to the top of the clip. With the pointer
// at y = 200 and a height of 20, the box starts at 164. If rows 170 to 210 must stay clear, it
// would cross them, so it moves up to 146 and ends at 166, 4 above the rows.
kavri::Rect drag_label_box(kavri::Point pointer, kavri::Point size, const kavri::Rect& clip,
                           std::optional<RowSpan> keep_clear) {
    constexpr float kAbovePointer = 16.0f;
    constexpr float kBelowPointer = 24.0f;  // the arrow cursor hangs about 20 points below its tip
    constexpr float kRowsGap = 4.0f;
    constexpr float kClipMargin = 6.0f;  // from the clip's top and bottom
    const float low = clip.left + 8.0f;
    const float high = clip.right - size.x - 8.0f;
    // std::clamp is undefined when its bounds are reversed, which happens when the box is wider
    // than the clip allows. The left margin wins then and the box runs over on the right.
    const float left = high < low ? low : std::clamp(pointer.x - size.x / 2.0f, low, high);
    const auto box_at = [&](float top) { return kavri::Rect{left, top, left + size.x, top + size.y}; };
    const auto crosses_rows = [&](float top) {
        // Both comparisons are strict, so a box exactly 4 units away does not count as crossing.
        // Without rows to keep clear the result is false, which makes reading keep_clear after a
        // true result valid.
        return keep_clear && top < keep_clear->bottom + kRowsGap && top + size.y > keep_clear->top - kRowsGap;
    };
    float above = pointer.y - kAbovePointer - size.y;
    if (crosses_rows(above)) {
        // Rounding goes away from the rows, down here and up for the box below, so it cannot eat
        // into the gap.
        above = std::floor(keep_clear->top - kRowsGap - size.y);  // on whole points, as the pointer is
    }
    if (above >= clip.top + kClipMargin) {
        return box_at(above);
    }
    float below = pointer.y + kBelowPointer;
    if (crosses_rows(below)) {
        below = std::ceil(keep_clear->bottom + kRowsGap);
    }
    if (below + size.y <= clip.bottom - kClipMargin) {
        return box_at(below);
    }
    // Neither side fits, so staying inside the top margin takes priority, and the box may cover
    // the rows or the pointer.
    return box_at(clip.top + kClipMargin);
}

// Later painters draw over earlier ones, so the label has to stay last to remain readable above
// the guide line and the band.
void paint_drag_hud(const kavri::Painter& painter, const HudScene& scene) {
    paint_stroke(painter, scene);
    paint_edge_hover_hints(painter, scene);
    paint_split_cursor(painter, scene);
    paint_rubber_band(painter, scene);
    paint_pitch_guide(painter, scene);
    paint_label(painter, scene);
}

}  // namespace kavri_pitch::canvas
