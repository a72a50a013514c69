// Drag updates and commits.
//   1. Lengths, neighbours and limits
//   2. Retime start and update
//   3. continue_canvas_drag and apply_note_drag
//   4. Time mapping and indicator geometry
#include "components/canvas/drag.hpp"

#include <algorithm>
#include <cmath>

#include "components/canvas/lanes_values.hpp"
#include "components/canvas/shapes.hpp"

namespace kavri_pitch::canvas {

namespace {

// std::clamp without its precondition: the lower bound wins when they cross.
double bounded(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The seam data is held by value, so a drag can outlive the note span of the frame it started in.
RetimeNeighbour neighbour_of(const NoteBlob& note) { return {note.id, note.start, note.end, length_reference(note)}; }

LengthLimits limits_of(const RetimeNeighbour& n) { return length_limits(n.length_reference); }

}  // namespace

// ---- 1. Lengths, neighbours and limits ------------------------------------

double length_reference(const NoteBlob& note) {
    // The finite test is needed because infinity passes the comparison and would make both length
    // limits infinite.
    if (std::isfinite(note.natural_length) && note.natural_length > 0.0001) {
        return note.natural_length;
    }
    const double length = note.end - note.start;
    // A NaN length has to be caught here: std::max(NaN, 0.001) returns the NaN. Reversed or empty
    // notes end up at 1 ms.
    return std::isfinite(length) ? std::max(length, 0.001) : 0.001;
}

// A reference of 0.4 s gives 0.1 to 1.6 s. For a very short one, such as 0.0005 s, the 4 ms floor
// exceeds four times the reference, so both limits become 4 ms and the range never turns inside
// out.
LengthLimits length_limits(double reference) {
    const double minimum = std::max(0.25 * reference, 0.004);
    return {minimum, std::max(4.0 * reference, minimum)};
}

std::optional<RetimeNeighbour> previous_neighbour(std::span<const NoteBlob> notes, const NoteBlob& note) {
    const NoteBlob* best = nullptr;
    for (const NoteBlob& other : notes) {
        // The comparisons are written negated so that NaN times skip the note. The seam may be a
        // gap or an overlap of up to 8 ms, and a note starting together with this one does not
        // count as previous.
        if (other.id == note.id || !(other.start < note.start) || !(std::abs(other.end - note.start) <= 0.008)) {
            continue;
        }
        // Of several candidates the one ending last wins, and on equal ends the later one in the
        // span. next_neighbour keeps the first on a tie.
        if (best == nullptr || other.end >= best->end) {
            best = &other;
        }
    }
    return best ? std::optional(neighbour_of(*best)) : std::nullopt;
}

std::optional<RetimeNeighbour> next_neighbour(std::span<const NoteBlob> notes, const NoteBlob& note) {
    const NoteBlob* best = nullptr;
    for (const NoteBlob& other : notes) {
        if (other.id == note.id || !(other.end > note.end) || !(std::abs(other.start - note.end) <= 0.008)) {
            continue;
        }
        if (best == nullptr || other.start < best->start) {
            best = &other;
        }
    }
    return best ? std::optional(neighbour_of(*best)) : std::nullopt;
}

// Notes may overlap by up to 1 ms and still count, so the limit can lie slightly after the note's
// own start. A note overlapping by more is ignored and does not stop the drag.
double left_limit(std::span<const NoteBlob> notes, const NoteBlob& note) {
    double limit = 0.0;
    for (const NoteBlob& other : notes) {
        if (other.id != note.id && other.start < note.start && other.end <= note.start + 0.001) {
            limit = std::max(limit, other.end);
        }
    }
    return limit;
}

// Empty when no note follows. The retime functions then derive their upper bound from the duration
// instead.
std::optional<double> right_limit(std::span<const NoteBlob> notes, const NoteBlob& note) {
    std::optional<double> limit;
    for (const NoteBlob& other : notes) {
        if (other.id != note.id && other.end > note.end && other.start >= note.end - 0.001) {
            limit = limit ? std::min(*limit, other.start) : other.start;
        }
    }
    return limit;
}

// ---- 2. Retime start and update -------------------------------------------

namespace {

// Limits and initial times are taken once, at the press. Each later update computes from these
// values and not from the previous frame, so rounding and clamping do not build up.
RetimeDrag retime_of(std::span<const NoteBlob> notes, const NoteBlob& note, kavri::Point p) {
    RetimeDrag drag;
    drag.left_limit = left_limit(notes, note);
    drag.right_limit = right_limit(notes, note);
    drag.note = note.id;
    drag.length_reference = length_reference(note);
    drag.press = p;
    drag.initial_start = drag.current_start = note.start;
    drag.initial_end = drag.current_end = note.end;
    return drag;
}

}  // namespace

RetimeDrag begin_retime(std::span<const NoteBlob> notes, const NoteBlob& note, const kavri::Rect& blob, kavri::Point p,
                        bool ripple) {
    RetimeDrag drag = retime_of(notes, note, p);
    const float zone = warp_edge_zone(blob);
    // The left edge is tested first and so wins where the two zones overlap. It takes no ripple,
    // since moving the start leaves the note's end, and all that follows it, in place.
    if (p.x - blob.left <= zone) {
        drag.left_edge = true;
        drag.prev = previous_neighbour(notes, note);
    } else if (blob.right - p.x <= zone) {
        drag.next = next_neighbour(notes, note);
        drag.ripple = ripple;
    } else {
        drag.whole_note = true;
        drag.prev = previous_neighbour(notes, note);
        drag.next = next_neighbour(notes, note);
        drag.ripple = ripple;
    }
    // The lock keeps continue_canvas_drag from turning this retime into a pitch move when the
    // pointer goes vertical.
    drag.time_locked = true;
    return drag;
}

// No neighbours are stored, so the edge stops at left_limit or right_limit instead of moving a
// shared seam. The time lock is left to update_retime, which sets it once the motion is clearly
// horizontal.
RetimeDrag begin_edge_retime(std::span<const NoteBlob> notes, const NoteBlob& note, bool left_edge, kavri::Point p,
                             std::vector<NotePitch> dragged, bool ripple) {
    RetimeDrag drag = retime_of(notes, note, p);
    drag.notes = std::move(dragged);
    drag.left_edge = left_edge;
    drag.ripple = !left_edge && ripple;
    return drag;
}

namespace {

void retime_whole_note(RetimeDrag& d, double s, double len, double m, double duration) {
    // Both bounds apply to the note's start. The previous note keeps its own start and must retain
    // its minimum length: if it starts at 1.0 s with a 0.4 s reference, this note can start no
    // earlier than 1.1 s.
    double lower = d.prev ? d.prev->start + limits_of(*d.prev).minimum : d.left_limit;
    double upper = 0.0;
    if (d.ripple) {
        upper = std::max(2.0 * duration, d.initial_start + 4.0);
    } else if (d.next) {
        // The next note's end stays fixed, so this note must leave room for its minimum. With that
        // end at 3.0 s, a minimum of 0.1 s and a length of 0.5 s, the latest start is 2.4 s. The
        // outer max keeps the range from crossing.
        upper = std::max(lower, d.next->end - limits_of(*d.next).minimum - len);
    } else if (d.right_limit) {
        upper = std::max(lower, *d.right_limit - len);
    } else {
        upper = duration + len;
    }
    if (d.prev) {
        // Moving right stretches the previous note, which may not pass its maximum: from 1.0 s
        // with a 1.6 s maximum, the start is held at 2.6 s.
        upper = std::max(lower, std::min(upper, d.prev->start + limits_of(*d.prev).maximum));
    }
    if (d.next && !d.ripple) {
        // Moving left stretches the next note in the same way: 3.0 - 1.6 - 0.5 puts the earliest
        // start at 0.9 s. If this conflicts with the upper bound, the upper bound wins.
        lower = std::min(upper, std::max(lower, d.next->end - limits_of(*d.next).maximum - len));
    }
    const double w = bounded(s, lower, upper);
    double start = w;
    // The magnets work on sides without a neighbour, because a shared seam has no fixed edge to
    // rest on. The left limit must also be inside the range, or snapping would undo the bound just
    // raised for the next note.
    if (!d.prev && d.left_limit >= lower && std::abs(w - d.left_limit) <= m) {
        start = d.left_limit;
    } else if (!d.ripple && !d.next && d.right_limit && std::abs(w + len - *d.right_limit) <= m) {
        start = bounded(*d.right_limit - len, lower, upper);
    }
    d.current_start = start;
    d.current_end = start + len;
}

void retime_left_edge(RetimeDrag& d, double s, double m) {
    const LengthLimits own = length_limits(d.length_reference);
    double earliest = d.initial_end - own.maximum;
    double latest = d.initial_end - own.minimum;
    const double candidate = std::max(s, 0.0);
    if (d.prev) {
        const LengthLimits prev = limits_of(*d.prev);
        earliest = std::max(earliest, d.prev->start + prev.minimum);
        latest = std::min(latest, d.prev->start + prev.maximum);
        d.current_start = bounded(candidate, earliest, latest);
    } else {
        earliest = std::max(d.left_limit, earliest);
        // The magnet is skipped when the limit is so far left that reaching it would exceed the
        // note's maximum length.
        const bool magnet = std::abs(candidate - d.left_limit) <= m && d.left_limit >= earliest;
        d.current_start = bounded(magnet ? d.left_limit : candidate, earliest, latest);
    }
    d.current_end = d.initial_end;
}

void retime_right_edge(RetimeDrag& d, double dt, double len, double m, double duration) {
    const LengthLimits own = length_limits(d.length_reference);
    const double start = d.initial_start;
    double e = std::max(d.initial_end + dt, 0.0);
    double shortest = start + own.minimum;
    double longest = start + own.maximum;
    if (d.ripple) {
        // Only the note's own lengths bound it: the following notes move along.
    } else if (d.next) {
        const LengthLimits next = limits_of(*d.next);
        // The next note gives or takes the time, since its end is fixed. With this start at 1.0 s,
        // the next end at 3.0 s and both references 0.4 s, the end may lie between 1.4 s, where
        // the next note is longest, and 2.6 s, where this one is.
        shortest = std::max(shortest, d.next->end - next.maximum);
        longest = std::max(shortest, std::min(longest, d.next->end - next.minimum));
    } else {
        const double cap = d.right_limit ? *d.right_limit : duration + 2.0 * len;
        // The cap outranks the note's own minimum: where less room than that is left before the
        // following note, the end goes to the cap instead of overlapping.
        shortest = std::min(shortest, cap);
        longest = std::max(shortest, std::min(longest, cap));
        if (d.right_limit && std::abs(e - *d.right_limit) <= m && *d.right_limit <= longest) {
            e = *d.right_limit;
        }
    }
    d.current_start = start;
    d.current_end = bounded(e, shortest, longest);
}

// The neighbours' entries carry only the seam as a new value; their outer ends repeat the stored
// ones. Under ripple the next note has no entry, because it is to move and not to be resized.
Retime retime_event(const RetimeDrag& d, bool commit) {
    Retime event;
    if (d.prev) {
        event.previous = RetimePrevious{d.prev->id, d.prev->start, d.current_start};
    }
    if (d.next && !d.ripple) {
        event.next = RetimeNext{d.next->id, d.current_end, d.next->end};
    }
    event.id = d.note;
    event.new_start = d.current_start;
    event.new_end = d.current_end;
    event.ripple = d.ripple;
    event.commit = commit;
    return event;
}

}  // namespace

void update_retime(RetimeDrag& d, kavri::Point p, const CanvasLayout& layout, double duration, bool shift, bool ripple,
                   CanvasEventList& events) {
    // Ripple is read anew each frame, so a modifier changed during the drag takes effect at once.
    // A plain left edge drag drops it.
    d.ripple = ripple && (!d.left_edge || d.whole_note);
    const float dx = p.x - d.press.x;
    // Time wins only when the motion is mostly horizontal: 10 across and 6 down locks, as 10
    // exceeds 7.8, while 10 across and 8 down does not. Nothing here clears the lock again.
    if (std::abs(dx) >= 5.0f && std::abs(dx) > 1.3f * std::abs(p.y - d.press.y)) {
        d.time_locked = true;
    }
    // The two floors prevent a division by zero on an empty time span or a collapsed view. A width
    // of 1000 showing 10 s gives 100 per second, which makes the magnet reach 0.08 s.
    const double px_per_s =
        std::max(static_cast<double>(layout.notes_rect.width()) / std::max(layout.time_span, 0.000001), 1.0);
    const double magnet = shift ? 0.0 : 8.0 / px_per_s;
    const double dt = dx / px_per_s;
    // The offset counts from the press, so a drag that ran into a bound returns to its initial
    // times when the pointer does.
    const double s = d.initial_start + dt;
    const double len = std::max(d.initial_end - d.initial_start, 0.001);
    if (d.whole_note) {
        retime_whole_note(d, s, len, magnet, duration);
    } else if (d.left_edge) {
        retime_left_edge(d, s, magnet);
    } else {
        retime_right_edge(d, dt, len, magnet, duration);
    }
    events.push_back(retime_event(d, false));
}

// ---- 3. continue_canvas_drag and apply_note_drag --------------------------

namespace {

// Screen y grows downwards, so moving up gives a positive change.
float row_delta(float last_y, float y, float per_unit) { return (last_y - y) / per_unit; }

// Starts from the pitches stored in the drag and the total delta, so the snapping of one frame
// does not feed into the next.
std::vector<NotePitch> moved_pitches(const NoteMoveDrag& move, const SnapMask& mask) {
    std::vector<NotePitch> pitches;
    pitches.reserve(move.notes.size());
    for (const NotePitch& n : move.notes) {
        pitches.push_back({n.id, moved_pitch(n.pitch, move.delta, move.snap, mask)});
    }
    return pitches;
}

std::optional<float> grabbed_pitch(const NoteMoveDrag& move, const SnapMask& mask) {
    for (const NotePitch& n : move.notes) {
        if (n.id == move.grabbed) {
            return moved_pitch(n.pitch, move.delta, move.snap, mask);
        }
    }
    return std::nullopt;
}

void continue_note_move(NoteMoveDrag& move, float y, const CanvasModifiers& m, const CanvasViewport& viewport,
                        const CanvasLayout& layout, const SnapMask& mask, CanvasEventList& events) {
    // Taken before snap and delta change, to be compared with the pitch after them. Toggling snap
    // can therefore trigger an audition without pointer motion.
    const std::optional<float> before = grabbed_pitch(move, mask);
    move.snap = snap_in_effect(m, viewport);
    move.fine = m.shift;
    const float per_row = std::max(layout.row_height, 1.0f) * (move.fine ? 4.0f : 1.0f);
    // Only the motion since the last frame is scaled, so pressing or releasing shift does not make
    // the notes jump. At a row height of 20, moving up by 40 adds 2, or 0.5 with shift. Motion
    // past the clamp is dropped, so reversing acts immediately.
    move.delta = std::clamp(move.delta + row_delta(move.last_y, y, per_row), -24.0f, 24.0f);
    move.last_y = y;
    const std::optional<float> after = grabbed_pitch(move, mask);
    // Auditions only when the rounded pitch changes, which keeps a slow glide from pushing an
    // event on every frame.
    if (after && (!before || std::round(*before) != std::round(*after))) {
        events.push_back(AuditionPitch{*after});
    }
    events.push_back(SetPitches{moved_pitches(move, mask), false});
}

std::vector<NoteValue> lane_values(const LaneOffsetDrag& lane) {
    std::vector<NoteValue> values;
    values.reserve(lane.notes.size());
    for (const NoteValue& n : lane.notes) {
        // The clamp applies to the result and not to the stored value, so notes pressed against
        // the lane's limit regain their spacing when the offset comes back.
        values.push_back({n.id, clamp_lane_value(lane.lane, n.value + lane.offset)});
    }
    return values;
}

void continue_lane_offset(LaneOffsetDrag& lane, float y, bool shift, CanvasEventList& events) {
    const LaneSpec& spec = lane_spec(lane.lane);
    const float width = spec.max - spec.min;
    const float per_unit = shift ? spec.fine_sensitivity : spec.sensitivity;
    // One full lane width either way is enough to carry a value from one end of the lane to the
    // other.
    lane.offset = std::clamp(lane.offset + row_delta(lane.last_y, y, per_unit), -width, width);
    lane.last_y = y;
    events.push_back(SetLaneValues{lane_values(lane), false, lane.lane});
}

// Targets are computed from the state at the press, then turned into factors against the current
// viewport, because the zoom functions take relative steps. Moving 110 to the right doubles the
// zoom: pressed at 2 and now at 3, the target 4 gives a factor of 4/3. At a zoom limit the factor
// is about 1 and the axis is left alone.
float continue_zoom(const ZoomDrag& zoom, kavri::Point p, double duration, CanvasViewport& viewport) {
    const double time_zoom =
        clamp_time_zoom(viewport, duration, zoom.zoom_at_press * std::exp2((p.x - zoom.press.x) / 110.0));
    const double time_factor = time_zoom / std::max(viewport.time_zoom, 1.0);
    if (std::abs(time_factor - 1.0) > 0.0001) {
        zoom_time_axis(viewport, duration, time_factor, zoom.anchor_fraction);
    }
    const float rows =
        std::clamp(zoom.row_height_at_press * std::exp2((p.y - zoom.press.y) / 110.0f), kMinRowHeight, kMaxRowHeight);
    const float row_factor = rows / std::max(viewport.row_height, 1.0f);
    if (std::abs(row_factor - 1.0f) > 0.0001f) {
        zoom_pitch_rows(viewport, row_factor, zoom.anchor_y);
    }
    return 0.0f;
}

}  // namespace

float continue_canvas_drag(kavri::Point p, const CanvasModifiers& m, const CanvasLayout& layout, const SnapMask& mask,
                           double duration, CanvasViewport& viewport, CanvasEventList& events) {
    // The marquee and the stroke live outside the drag slot and take precedence over it;
    // apply_note_drag checks in the same order.
    if (viewport.marquee.state == Marquee::State::Active) {
        viewport.marquee.current = p;
        return 0.0f;
    }
    if (viewport.stroke) {
        const double time = bounded(time_at_x(layout, p.x), 0.0, duration);
        viewport.stroke->points.push_back({time, pitch_at_y(layout, p.y)});
        // Each preview carries the whole stroke so far, not just the new point.
        events.push_back(DrawCurve{viewport.stroke->note, viewport.stroke->points, false});
        return 0.0f;
    }
    if (const auto* zoom = std::get_if<ZoomDrag>(&viewport.drag)) {
        return continue_zoom(*zoom, p, duration, viewport);
    }
    if (auto* pan = std::get_if<PanDrag>(&viewport.drag)) {
        pan_time_axis(viewport, layout, duration, p.x - pan->last.x);
        const float scroll = p.y - pan->last.y;
        pan->last = p;
        return scroll;
    }
    if (auto* retime = std::get_if<RetimeDrag>(&viewport.drag)) {
        const float dx = std::abs(p.x - retime->press.x);
        const float dy = std::abs(p.y - retime->press.y);
        // An edge drag turns into a pitch move when it goes vertical before the time lock: 6 down
        // with 4 across qualifies, since 6 exceeds 5.2.
        if (!retime->time_locked && !retime->notes.empty() && dy > 4.5f && dy > 1.3f * dx) {
            // Starting from the press y makes the distance already travelled count. The move is
            // built in a local first, because assigning to viewport.drag destroys the retime it is
            // taken from; `retime` must not be used after that. Control then falls through, so the
            // new move is updated in this same frame.
            NoteMoveDrag move{std::move(retime->notes),    retime->note, 0.0f, retime->press.y,
                              snap_in_effect(m, viewport), m.shift};
            viewport.drag = std::move(move);
        } else {
            update_retime(*retime, p, layout, duration, m.shift, ripple_in_effect(m, viewport), events);
            return 0.0f;
        }
    }
    if (auto* handle = std::get_if<HandleMoveDrag>(&viewport.drag)) {
        handle->time = bounded(std::max(time_at_x(layout, p.x), 0.0), 0.01, duration);
        events.push_back(MoveHandle{handle->key, handle->time, false});
    } else if (auto* move = std::get_if<NoteMoveDrag>(&viewport.drag)) {
        continue_note_move(*move, p.y, m, viewport, layout, mask, events);
    } else if (auto* lane = std::get_if<LaneOffsetDrag>(&viewport.drag)) {
        continue_lane_offset(*lane, p.y, m.shift, events);
    }
    return 0.0f;
}

void apply_note_drag(const CanvasLayout& layout, std::span<const NoteBlob> notes, const NoteSelection& selection,
                     const SnapMask& mask, CanvasViewport& viewport, CanvasEventList& events) {
    if (viewport.marquee.state == Marquee::State::Active) {
        const Marquee marquee = viewport.marquee;
        // The corners are sorted because the marquee can be drawn in any direction.
        const kavri::Rect box{
            std::min(marquee.start.x, marquee.current.x), std::min(marquee.start.y, marquee.current.y),
            std::max(marquee.start.x, marquee.current.x), std::max(marquee.start.y, marquee.current.y)};
        NoteSelection chosen = marquee.additive ? selection : NoteSelection{};
        for (const NoteBlob& note : notes) {
            const kavri::Rect r = note_blob_rect(note, layout, viewport.drag, mask);
            // Touching is enough to select a note; it need not lie wholly inside the box.
            if (r.left <= box.right && box.left <= r.right && r.top <= box.bottom && box.top <= r.bottom) {
                chosen.insert(note.id);
            }
        }
        events.push_back(SelectNotes{selection_ids(chosen, notes)});
        viewport.marquee = Marquee{};
        return;
    }
    if (viewport.stroke) {
        events.push_back(DrawCurve{viewport.stroke->note, std::move(viewport.stroke->points), true});
        viewport.stroke.reset();
        return;
    }
    // The slot is emptied before the commit is pushed. Pan and zoom match no branch below, as they
    // have already changed the viewport directly.
    CanvasDrag drag = std::exchange(viewport.drag, std::monostate{});
    if (const auto* move = std::get_if<NoteMoveDrag>(&drag)) {
        if (const std::optional<float> pitch = grabbed_pitch(*move, mask)) {
            events.push_back(AuditionPitch{*pitch});
        }
        // Commits the delta of the last update; the release itself adds no motion. The same holds
        // for the other drags below.
        events.push_back(SetPitches{moved_pitches(*move, mask), true});
    } else if (const auto* lane = std::get_if<LaneOffsetDrag>(&drag)) {
        events.push_back(SetLaneValues{lane_values(*lane), true, lane->lane});
    } else if (const auto* retime = std::get_if<RetimeDrag>(&drag)) {
        events.push_back(retime_event(*retime, true));
    } else if (const auto* handle = std::get_if<HandleMoveDrag>(&drag)) {
        events.push_back(MoveHandle{handle->key, handle->time, true});
    }
}

// ---- 4. Time mapping and indicator geometry -------------------------------

namespace {

double map_span(double t, double from_start, double from_end, double to_start, double to_end) {
    const double span = from_end - from_start;
    // An empty or NaN span maps to the start of the target instead of dividing by it.
    if (!(std::abs(span) > 0.0)) {
        return to_start;
    }
    return to_start + (t - from_start) / span * (to_end - to_start);
}

}  // namespace

// The note is tested first, so a time on the seam follows the note. If it ran from 1.0 to 2.0 s
// and now ends at 3.0 s, 1.5 maps to 2.0. The neighbours stretch between their fixed outer end and
// the moved seam, and times outside all of these stay put.
double retime_map_time(const RetimeDrag& d, double t) {
    constexpr double kSlack = 0.0001;
    if (t >= d.initial_start - kSlack && t <= d.initial_end + kSlack) {
        return map_span(t, d.initial_start, d.initial_end, d.current_start, d.current_end);
    }
    if (d.prev && t >= d.prev->start && t <= d.prev->end) {
        return map_span(t, d.prev->start, d.prev->end, d.prev->start, d.current_start);
    }
    if (d.ripple) {
        if (t > d.initial_end + kSlack) {
            // Under ripple everything after the note shifts by the change of its end, without
            // stretching.
            return std::max(t + (d.current_end - d.initial_end), 0.0);
        }
    } else if (d.next && t >= d.next->start && t <= d.next->end) {
        return map_span(t, d.next->start, d.next->end, d.current_end, d.next->end);
    }
    return t;
}

kavri::Color indicator_colour(IndicatorState state, bool dark, std::uint8_t alpha) {
    struct Rgb {
        std::uint8_t r, g, b;
    };
    static constexpr Rgb kDark[] = {{125, 211, 252}, {196, 181, 253}, {251, 191, 36}};
    static constexpr Rgb kLight[] = {{2, 132, 199}, {124, 58, 237}, {217, 119, 6}};
    // The state is the index, so both tables must keep the order of IndicatorState and gain a row
    // with each new value.
    const Rgb c = (dark ? kDark : kLight)[static_cast<std::size_t>(state)];
    return kavri::color_from_unmultiplied(c.r, c.g, c.b, alpha);
}

namespace {

constexpr float kIndicatorWidth = 2.2f;

IndicatorLine edge_line(const kavri::Rect& blob, bool left, IndicatorState state, std::uint8_t alpha) {
    const float x = left ? blob.left + 1.0f : blob.right - 1.0f;
    return {{x, blob.top + 2.0f}, {x, blob.bottom - 2.0f}, kIndicatorWidth, state, alpha};
}

}  // namespace

std::vector<IndicatorLine> retime_indicator_lines(const RetimeDrag& d, const kavri::Rect& blob,
                                                  const CanvasLayout& layout) {
    const IndicatorState state = d.ripple             ? IndicatorState::Ripple
                                 : (d.prev || d.next) ? IndicatorState::Seam
                                                      : IndicatorState::Plain;
    std::vector<IndicatorLine> lines;
    if (d.whole_note || d.left_edge) {
        lines.push_back(edge_line(blob, true, state, 255));
    }
    if (d.whole_note || !d.left_edge) {
        lines.push_back(edge_line(blob, false, state, 255));
    }
    std::optional<double> limit;
    // A guide appears only on a side without a neighbour, and not at time zero, which is no note's
    // edge. The start is checked first, so a note filling its gap exactly shows one guide, at the
    // left.
    if (!d.prev && d.left_limit > 0.0 && std::abs(d.current_start - d.left_limit) <= 0.0001) {
        limit = d.left_limit;
    } else if (!d.ripple && !d.next && d.right_limit && std::abs(d.current_end - *d.right_limit) <= 0.0001) {
        limit = d.right_limit;
    }
    if (limit) {
        const kavri::Rect& area = layout.notes_rect;
        const float x = x_at_time(layout, *limit);
        // The guide reaches 18 beyond the blob but is kept inside the notes area.
        const float top = std::clamp(blob.top - 18.0f, area.top, area.bottom);
        const float bottom = std::clamp(blob.bottom + 18.0f, area.top, area.bottom);
        lines.push_back({{x, top}, {x, bottom}, 1.4f, state, 0xD9});
    }
    return lines;
}

std::vector<IndicatorLine> edge_hover_hints(CanvasTool tool, std::span<const NoteBlob> notes, const NoteBlob& note,
                                            const kavri::Rect& blob, float x, bool ripple) {
    constexpr std::uint8_t kHintAlpha = 158;
    std::vector<IndicatorLine> lines;
    if (tool == CanvasTool::Warp) {
        const float zone = warp_edge_zone(blob);
        const auto seam = [](bool has) { return has ? IndicatorState::Seam : IndicatorState::Plain; };
        const bool prev = previous_neighbour(notes, note).has_value();
        const bool next = next_neighbour(notes, note).has_value();
        // Uses the same zone and the same left-first order as begin_retime, so the lit edge is the
        // one a press would grab. Keep the two in step.
        if (x - blob.left <= zone) {
            lines.push_back(edge_line(blob, true, seam(prev), kHintAlpha));
        } else if (blob.right - x <= zone) {
            lines.push_back(edge_line(blob, false, ripple ? IndicatorState::Ripple : seam(next), kHintAlpha));
        } else {
            lines.push_back(edge_line(blob, true, seam(prev), kHintAlpha));
            lines.push_back(edge_line(blob, false, seam(next), kHintAlpha));
        }
    } else if (tool == CanvasTool::Select) {
        // Without an edge zone, or in the middle of the note, there is no hint. The seam colour is
        // not used here because begin_edge_retime works without neighbours.
        if (const std::optional<float> zone = select_edge_zone(blob)) {
            if (x - blob.left <= *zone) {
                lines.push_back(edge_line(blob, true, IndicatorState::Plain, kHintAlpha));
            } else if (blob.right - x <= *zone) {
                lines.push_back(
                    edge_line(blob, false, ripple ? IndicatorState::Ripple : IndicatorState::Plain, kHintAlpha));
            }
        }
    }
    return lines;
}

}  // namespace kavri_pitch::canvas
