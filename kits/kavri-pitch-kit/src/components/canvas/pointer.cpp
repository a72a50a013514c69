// Pointer handling of the canvas body.
//   1. Modifiers and the grid's pointer facts
//   2. Hit tests and edge zones
//   3. The cursor table
//   4. handle_canvas_pointer, its click and its drag start
#include "components/canvas/pointer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/drag.hpp"
#include "components/canvas/lanes_values.hpp"
#include "components/canvas/shapes.hpp"
#include "components/canvas/slots.hpp"

namespace kavri_pitch::canvas {

// ---- 1. Modifiers and the grid's pointer facts ----------------------------

bool ripple_in_effect(const CanvasModifiers& m, const CanvasViewport& viewport) { return m.alt != viewport.ripple; }

bool snap_in_effect(const CanvasModifiers& m, const CanvasViewport& viewport) {
    // With the toggle on, alt turns snapping off; with it off, alt turns it on. Shift wins over
    // both and always gives free movement.
    return (m.alt != viewport.snap) && !m.shift;
}

namespace {

// The button whose gesture runs on the grid, kept between frames, and where
// it went down (from the ordered events: a frame's last pointer position can
// lie past the press).
struct GridGesture {
    // -1 means that no gesture is running.
    int button = -1;
    bool dragging = false;
    kavri::Point press;
};

// An event's position as the toolkit takes pointer positions: floored to whole points.
std::optional<kavri::Point> floored(std::optional<kavri::Point> p) {
    // An empty position passes through unchanged, so callers can still chain their own fallback.
    if (p) *p = {std::floor(p->x), std::floor(p->y)};
    return p;
}

kavri::PointerButton kit_button(int button) {
    return button == ImGuiMouseButton_Left    ? kavri::PointerButton::Primary
           : button == ImGuiMouseButton_Right ? kavri::PointerButton::Secondary
                                              : kavri::PointerButton::Middle;
}

// Returns a reference into `r`, so the caller writes its flags straight into the response being
// built.
ButtonGesture& gesture_of(GridResponse& r, int button) {
    return button == ImGuiMouseButton_Left ? r.primary : button == ImGuiMouseButton_Right ? r.secondary : r.middle;
}

}  // namespace

// Works as a small state machine kept in UI memory. A press over the grid stores its button, that
// button then owns the grid until it goes up, and each frame in between turns the stored state
// into the flags of one ButtonGesture. Call it once per frame and grid, since it advances that
// state.
GridResponse read_grid_response(kavri::KitContext& ui, kavri::KitId grid, bool hovered) {
    const ImGuiIO& io = ImGui::GetIO();
    GridResponse r;
    r.hovered = hovered;
    // The toolkit marks an unknown mouse position with a special value. In that case the pointer
    // stays empty and the delta zero, so no step computes with that value.
    if (ImGui::IsMousePosValid(&io.MousePos)) {
        r.pointer = kavri::Point{io.MousePos.x, io.MousePos.y};
        r.delta = {io.MouseDelta.x, io.MouseDelta.y};
    }
    r.modifiers = {io.KeyAlt, io.KeyCtrl, io.KeyShift, io.KeySuper};
    r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);

    GridGesture state = ui.memory().read<GridGesture>(grid).value_or(GridGesture{});
    // Hover matters only for the press. Once a gesture runs it goes on when the pointer leaves the
    // grid, and presses of other buttons are ignored until it ends. If several buttons go down in
    // one frame, left wins over right and right over middle.
    if (state.button < 0 && hovered) {
        for (const int button : {ImGuiMouseButton_Left, ImGuiMouseButton_Right, ImGuiMouseButton_Middle}) {
            if (ImGui::IsMouseClicked(button)) {
                const ImVec2 at = io.MouseClickedPos[button];
                // The ordered events give the exact press position; the toolkit's own click
                // position is used when they have none.
                state = {button, false,
                         floored(ui.events().press_position(kit_button(button))).value_or(kavri::Point{at.x, at.y})};
                break;
            }
        }
    }
    // Runs in the frame of the press too, so a gesture reports its press position from its first
    // frame to its last.
    if (state.button >= 0) {
        const int b = state.button;
        ButtonGesture& g = gesture_of(r, b);
        r.press = state.press;
        if (io.MouseDown[b]) {
            g.drag_started = !state.dragging && ImGui::IsMouseDragging(b);
            // Latched: once the threshold is passed the gesture stays a drag, even if the pointer
            // comes back to where it started.
            state.dragging = state.dragging || g.drag_started;
            g.dragged = state.dragging;
        } else {
            (state.dragging ? g.drag_stopped : g.clicked) = true;
            // In the release frame just one of drag_stopped and clicked is set, and dragged is
            // already false. Without a release event the current pointer serves as the position,
            // if there is one.
            r.release = floored(ui.events().release_position(kit_button(b)));
            if (!r.release && r.pointer) r.release = r.pointer;
            state = {};
        }
    }
    // The entry exists only while a gesture runs; a missing entry reads back as the idle state
    // above.
    if (state.button >= 0) {
        ui.memory().write(grid, state);
    } else {
        ui.memory().clear<GridGesture>(grid);
    }
    return r;
}

std::vector<NoteId> selection_ids(const NoteSelection& selection, std::span<const NoteBlob> notes) {
    std::vector<NoteId> ids;
    for (const NoteBlob& note : notes) {
        if (selection.contains(note.id)) {
            ids.push_back(note.id);
        }
    }
    // Selected ids that have no note in the list are kept and not dropped. With the list 5, 2, 9
    // and the selection 9, 12, 5, 11 the result is 5, 9, 11, 12. The sort makes the order
    // independent of how the selection iterates.
    std::vector<NoteId> others;
    for (const NoteId id : selection) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            others.push_back(id);
        }
    }
    std::sort(others.begin(), others.end());
    ids.insert(ids.end(), others.begin(), others.end());
    return ids;
}

std::vector<const NoteBlob*> target_notes(std::span<const NoteBlob> notes, const NoteSelection& selection,
                                          const NoteBlob& grabbed) {
    // The result points into the caller's notes, or at `grabbed` itself, so it must not outlive
    // them. It is never empty as long as `grabbed` is one of `notes`.
    if (!selection.contains(grabbed.id)) {
        return {&grabbed};
    }
    std::vector<const NoteBlob*> targets;
    for (const NoteBlob& note : notes) {
        if (selection.contains(note.id)) {
            targets.push_back(&note);
        }
    }
    return targets;
}

GridResponse interact_over(kavri::KitContext& ui, kavri::KitId id, const kavri::Rect& rect) {
    const ImRect bb({rect.left, rect.top}, {rect.right, rect.bottom});
    ImGui::ItemAdd(bb, id.imgui_id());
    bool hovered = false;
    bool held = false;
    // The item claims the left button only. Right and middle presses are picked up by
    // read_grid_response from the toolkit's mouse state, with the hover found here.
    ImGui::ButtonBehavior(bb, id.imgui_id(), &hovered, &held,
                          static_cast<int>(ImGuiButtonFlags_MouseButtonLeft) | ImGuiButtonFlags_PressedOnClick);
    return read_grid_response(ui, id, hovered);
}

// ---- 2. Hit tests and edge zones ------------------------------------------

namespace {

bool within(const kavri::Rect& r, kavri::Point p) {
    // All four edges count as inside, so a point on the border shared by two rects is within both.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

kavri::Rect grown(const kavri::Rect& r, float dx, float dy) {
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

}  // namespace

std::optional<NoteId> hit_test_note_blobs(kavri::Point p, std::span<const NoteBlob> notes, const CanvasLayout& layout,
                                          const NoteSelection& selection, const CanvasDrag& drag,
                                          const SnapMask& mask) {
    // Selected notes go first so that a selected note under another one can still be grabbed.
    // Walking backwards lets the later note win where blobs overlap, and the rects take the
    // running drag into account.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        if (selection.contains(it->id) && within(grown(note_blob_rect(*it, layout, drag, mask), 4.0f, 6.0f), p)) {
            return it->id;
        }
    }
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        if (within(grown(note_blob_rect(*it, layout, drag, mask), 3.0f, 5.0f), p)) {
            return it->id;
        }
    }
    return std::nullopt;
}

std::optional<TimeHandle> hit_test_curve_handle(kavri::Point p, float row_y, std::span<const TimeHandle> handles,
                                                const CanvasLayout& layout) {
    // The first match wins, not the nearest: with handles at x = 100 and 110, a pointer at 107
    // gets the one at 100 if it comes first in the list.
    for (const TimeHandle& handle : handles) {
        if (std::abs(p.x - x_at_time(layout, handle.time)) <= 8.0f && std::abs(p.y - row_y) <= 10.0f) {
            return handle;
        }
    }
    return std::nullopt;
}

std::optional<float> select_edge_zone(const kavri::Rect& blob) {
    // A narrow blob has no edge zones, so all of it stays free for moving the pitch. At 24 points
    // each zone is 5.28 wide, which leaves about 13 in the middle; from about 41 points on a zone
    // stays at 9.
    if (blob.width() < 24.0f) {
        return std::nullopt;
    }
    return std::clamp(blob.width() * 0.22f, 4.5f, 9.0f);
}

// Never none, unlike the select tool's. A blob of 40 points gets zones of 10; one of 12 gets 7 on
// each side, so they overlap and the whole blob counts as edge.
float warp_edge_zone(const kavri::Rect& blob) { return std::clamp(blob.width() * 0.25f, 7.0f, 18.0f); }

// ---- 3. The cursor table --------------------------------------------------

namespace {

bool near_an_edge(const kavri::Rect& blob, float x, float zone) {
    // A point just outside the blob also counts, because its distance is then negative. This is
    // needed since the hit test accepts points a few steps beyond the rect.
    return x - blob.left <= zone || blob.right - x <= zone;
}

// Covers the drags started in this file; anything else yields none, and the cursor is then left
// alone.
std::optional<kavri::CursorRole> drag_cursor(const CanvasDrag& drag) {
    using kavri::CursorRole;
    if (std::holds_alternative<NoteMoveDrag>(drag) || std::holds_alternative<LaneOffsetDrag>(drag)) {
        return CursorRole::VerticalResize;
    }
    if (const auto* retime = std::get_if<RetimeDrag>(&drag)) {
        return retime->whole_note ? CursorRole::Grabbing : CursorRole::HorizontalResize;
    }
    if (std::holds_alternative<HandleMoveDrag>(drag)) {
        return CursorRole::HorizontalResize;
    }
    if (std::holds_alternative<PanDrag>(drag)) {
        return CursorRole::Grabbing;
    }
    if (std::holds_alternative<ZoomDrag>(drag)) {
        return CursorRole::ZoomIn;
    }
    return std::nullopt;  // the ruler's drags set their own
}

kavri::CursorRole tool_cursor(CanvasTool tool, const CursorQuery& q) {
    using kavri::CursorRole;
    switch (tool) {
        case CanvasTool::Select:
            if (!q.note) {
                return CursorRole::Default;
            }
            // Uses the same zone as begin_canvas_drag, so the cursor shows beforehand whether a
            // press would retime an edge or move the pitch. Keep the two in step.
            if (const std::optional<float> zone = select_edge_zone(*q.note);
                zone && near_an_edge(*q.note, q.x, *zone)) {
                return CursorRole::HorizontalResize;
            }
            return CursorRole::VerticalResize;
        case CanvasTool::Draw:
        case CanvasTool::Split:
            return CursorRole::Crosshair;
        case CanvasTool::Formant:
        case CanvasTool::Gain:
        case CanvasTool::Vibrato:
            return CursorRole::VerticalResize;
        case CanvasTool::Glue:
            return CursorRole::PointingHand;
        case CanvasTool::Warp:
            // A handle needs no note beneath it; without one, only the edges of the hovered blob
            // give the resize cursor.
            if (q.over_handle || (q.note && near_an_edge(*q.note, q.x, warp_edge_zone(*q.note)))) {
                return CursorRole::HorizontalResize;
            }
            return q.note ? CursorRole::Grab : CursorRole::Default;
        case CanvasTool::Pan:
            return CursorRole::Grab;
    }
    return CursorRole::Default;
}

}  // namespace

std::optional<kavri::CursorRole> canvas_cursor(const CanvasViewport& viewport, const CanvasModifiers& m,
                                               const CursorQuery& q) {
    using kavri::CursorRole;
    // A running drag decides alone. Tool, modifiers and place are not looked at, so the cursor
    // doesn't flicker as the pointer crosses other notes.
    if (!std::holds_alternative<std::monostate>(viewport.drag)) {
        return drag_cursor(viewport.drag);
    }
    switch (q.place) {
        case PointerPlace::NoteArea:
            // The order follows begin_canvas_drag: the zoom chord contains ctrl or command, so it
            // must be tested before the plain modifier, and the pan tool comes between them.
            if (m.zoom_chord()) {
                return CursorRole::ZoomIn;
            }
            if (viewport.tool == CanvasTool::Pan) {
                return CursorRole::Grab;
            }
            if (m.ctrl_or_command()) {
                return q.note ? CursorRole::VerticalResize : CursorRole::Grab;
            }
            return tool_cursor(viewport.tool, q);
        case PointerPlace::KeyColumn:
            return CursorRole::PointingHand;
        case PointerPlace::Elsewhere:
            break;
    }
    return std::nullopt;
}

// ---- 4. handle_canvas_pointer, its click and its drag start ---------------

namespace {

// The pointer leads into the span and is valid only as long as the notes are.
const NoteBlob* note_by_id(std::span<const NoteBlob> notes, NoteId id) {
    const auto it = std::find_if(notes.begin(), notes.end(), [id](const NoteBlob& n) { return n.id == id; });
    return it == notes.end() ? nullptr : &*it;
}

// The note after `id` in list order, if any.
const NoteBlob* next_in_list(std::span<const NoteBlob> notes, NoteId id) {
    const auto it = std::find_if(notes.begin(), notes.end(), [id](const NoteBlob& n) { return n.id == id; });
    return it == notes.end() || it + 1 == notes.end() ? nullptr : &*(it + 1);
}

// Stands in for NaN and infinity, so that events and drags start from a usable number.
float finite_pitch(float pitch) { return std::isfinite(pitch) ? pitch : 60.0f; }

// The notes a gesture on `grabbed` acts on: the selection when it holds the note, else the note.
LaneKind tool_lane(CanvasTool tool) {
    // Tools without a lane also end at Formant, so callers check for a lane tool first.
    return tool == CanvasTool::Gain      ? LaneKind::Gain
           : tool == CanvasTool::Vibrato ? LaneKind::Vibrato
                                         : LaneKind::Formant;
}

bool is_lane_tool(CanvasTool tool) {
    return tool == CanvasTool::Formant || tool == CanvasTool::Gain || tool == CanvasTool::Vibrato;
}

LaneOffsetDrag lane_drag(const std::vector<const NoteBlob*>& targets, const NoteBlob& grabbed, LaneKind lane, float y,
                         bool quick) {
    LaneOffsetDrag drag;
    for (const NoteBlob* note : targets) {
        // The value is asked for with an empty drag, so that a drag still in the viewport can't
        // leak into the starting values.
        drag.notes.push_back({note->id, lane_preview_value(*note, lane, std::monostate{})});
    }
    drag.grabbed = grabbed.id;
    drag.last_y = y;
    drag.quick = quick;
    drag.lane = lane;
    return drag;
}

struct NoteHit {
    const NoteBlob* note = nullptr;
    kavri::Rect rect;
};

NoteHit hit_note(const PointerContext& c, kavri::Point p) {
    const std::optional<NoteId> id =
        hit_test_note_blobs(p, c.input.notes, c.layout, *c.input.selection, c.viewport.drag, c.input.snap_mask);
    // The id is looked up again because the hit test returns only an id. No hit and no such note
    // both end in the empty NoteHit.
    const NoteBlob* note = id ? note_by_id(c.input.notes, *id) : nullptr;
    if (note == nullptr) {
        return {};
    }
    return {note, note_blob_rect(*note, c.layout, c.viewport.drag, c.input.snap_mask)};
}

// Only queues an event; c.input.selection stays as it was for the rest of the frame. Later
// target_notes calls still agree with the request, since they return an unselected note alone.
void select_alone_unless_selected(PointerContext& c, const NoteBlob& note) {
    if (!c.input.selection->contains(note.id)) {
        c.events.push_back(SelectNotes{{note.id}});
    }
}

void open_context_target(PointerContext& c, kavri::Point p) {
    const NoteHit hit = hit_note(c, p);
    if (hit.note == nullptr) {
        c.viewport.context_target.open = false;
        return;
    }
    // The time is kept at zero or above, because a point at the left may map to a time before the
    // start.
    c.viewport.context_target = {true, hit.note->id, std::max(time_at_x(c.layout, p.x), 0.0)};
    select_alone_unless_selected(c, *hit.note);
}

void handle_double_click(PointerContext& c, kavri::Point p) {
    const NoteHit hit = hit_note(c, p);
    if (hit.note == nullptr) {
        c.events.push_back(GridDoubleClicked{std::clamp(time_at_x(c.layout, p.x), 0.0, c.input.duration)});
        return;
    }
    const std::vector<const NoteBlob*> targets = target_notes(c.input.notes, *c.input.selection, *hit.note);
    const CanvasTool tool = c.viewport.tool;
    if (tool == CanvasTool::Select || tool == CanvasTool::Draw) {
        // Reads the toggle itself and not snap_in_effect, so alt and shift don't matter for a
        // double click.
        if (c.viewport.snap) {
            std::vector<NoteId> ids;
            for (const NoteBlob* note : targets) {
                ids.push_back(note->id);
            }
            c.events.push_back(SnapToScale{std::move(ids)});
            return;
        }
        std::vector<NotePitch> pitches;
        for (const NoteBlob* note : targets) {
            // Rounds first and clamps second, which keeps the result inside the pitch range: 61.6
            // becomes 62.
            const float rounded = std::round(finite_pitch(note->pitch));
            pitches.push_back(
                {note->id, std::clamp(rounded, static_cast<float>(kPitchLow), static_cast<float>(kPitchHigh))});
        }
        // Must come before the next line, which moves `pitches` away. front() is valid because the
        // targets hold at least the note that was hit.
        c.events.push_back(AuditionPitch{pitches.front().pitch});
        c.events.push_back(SetPitches{std::move(pitches), true});
    } else if (is_lane_tool(tool)) {
        const LaneKind lane = tool_lane(tool);
        std::vector<NoteValue> values;
        for (const NoteBlob* note : targets) {
            // In a lane tool a double click puts every target back to the lane's default. Split,
            // glue, warp and pan do nothing here.
            values.push_back({note->id, lane_spec(lane).default_value});
        }
        c.events.push_back(SetLaneValues{std::move(values), true, lane});
    }
}

}  // namespace

void handle_canvas_click(PointerContext& c, kavri::Point p, const CanvasModifiers& m) {
    const CanvasTool tool = c.viewport.tool;
    // With these modifiers or the pan tool the pointer serves drags only, so a click changes
    // neither the selection nor the position.
    if (m.ctrl_or_command() || tool == CanvasTool::Pan) {
        return;
    }
    const NoteHit hit = hit_note(c, p);
    if (tool == CanvasTool::Split || tool == CanvasTool::Glue) {
        if (hit.note == nullptr) {
            return;
        }
        const NoteBlob* next = next_in_list(c.input.notes, hit.note->id);
        // The split tool merges instead when alt is held or the click is within 9 points of the
        // blob's right edge, either side of it. With a right edge at 200, clicks from 191 to 209
        // merge.
        const bool merge = tool == CanvasTool::Glue || std::abs(hit.rect.right - p.x) <= 9.0f || m.alt;
        if (merge && next != nullptr) {
            c.events.push_back(MergeWithNext{hit.note->id, next->id});
        } else if (tool == CanvasTool::Split) {
            c.events.push_back(SplitNote{hit.note->id, std::max(time_at_x(c.layout, p.x), 0.0)});
        }
        return;
    }
    // With shift the click edits a copy of the current selection, without it the selection starts
    // empty. So a plain click on empty ground deselects, and a shift click there keeps everything;
    // both seek.
    NoteSelection selection = m.shift ? *c.input.selection : NoteSelection{};
    if (hit.note != nullptr) {
        if (!m.shift) {
            // erase returns how many ids it removed, so with shift a selected note is taken out
            // and an unselected one is put in.
            selection = {hit.note->id};
        } else if (!selection.erase(hit.note->id)) {
            selection.insert(hit.note->id);
        }
        c.events.push_back(AuditionPitch{finite_pitch(hit.note->pitch)});
    } else {
        c.events.push_back(Seek{std::clamp(time_at_x(c.layout, p.x), 0.0, c.input.duration)});
    }
    c.events.push_back(SelectNotes{selection_ids(selection, c.input.notes)});
}

void begin_canvas_drag(PointerContext& c, kavri::Point p, const CanvasModifiers& m) {
    CanvasViewport& v = c.viewport;
    // All three slots are emptied first, so that at most one of drag, marquee and stroke is set
    // when this returns.
    v.drag = std::monostate{};
    v.marquee = Marquee{};
    v.stroke.reset();
    const CanvasLayout& layout = c.layout;
    if (m.zoom_chord()) {
        // The width is at least 1, so the division below is defined for an empty note area. The
        // result is the press as a fraction of the width: x = 260 with the left edge at 60 and a
        // width of 800 gives 0.25.
        const float width = std::max(layout.notes_rect.width(), 1.0f);
        v.drag = ZoomDrag{std::clamp((p.x - layout.notes_rect.left) / width, 0.0f, 1.0f), v.time_zoom, p,
                          std::max(p.y - c.body_top, 0.0f), v.row_height};
        return;
    }
    if (v.tool == CanvasTool::Pan) {
        v.drag = PanDrag{p};
        return;
    }
    if (m.ctrl_or_command()) {
        const NoteHit hit = hit_note(c, p);
        // With ctrl or command, empty ground pans and a note drags its values in the viewport's
        // quick lane, whatever the tool.
        if (hit.note == nullptr) {
            v.drag = PanDrag{p};
            return;
        }
        select_alone_unless_selected(c, *hit.note);
        v.drag =
            lane_drag(target_notes(c.input.notes, *c.input.selection, *hit.note), *hit.note, v.quick_lane, p.y, true);
        return;
    }
    // Tested before the notes, so a handle wins over a blob beneath it. The row lies 10 points
    // below the visible top, which makes the grab area the top 20 points of the body.
    if (const std::optional<TimeHandle> handle =
            hit_test_curve_handle(p, c.body_top + 10.0f, c.input.handles, layout)) {
        v.drag = HandleMoveDrag{handle->key, handle->time};
        return;
    }
    const NoteHit hit = hit_note(c, p);
    // From here on a press that misses every note starts a marquee, in whichever tool is left;
    // shift is stored with it.
    if (hit.note == nullptr) {
        v.marquee = Marquee{p, p, Marquee::State::Active, m.shift};
        return;
    }
    const NoteBlob& note = *hit.note;
    select_alone_unless_selected(c, note);
    // Built from the selection before the event above takes effect. An unselected note gives
    // itself alone, the same set that event asks for.
    const std::vector<const NoteBlob*> targets = target_notes(c.input.notes, *c.input.selection, note);
    switch (v.tool) {
        case CanvasTool::Select: {
            std::vector<NotePitch> dragged;
            for (const NoteBlob* n : targets) {
                dragged.push_back({n->id, finite_pitch(n->pitch)});
            }
            const std::optional<float> zone = select_edge_zone(hit.rect);
            // The left edge never ripples; only the right edge passes the ripple state on.
            // `dragged` is moved in just one of the three branches.
            if (zone && p.x - hit.rect.left <= *zone) {
                v.drag = begin_edge_retime(c.input.notes, note, true, p, std::move(dragged), false);
            } else if (zone && hit.rect.right - p.x <= *zone) {
                v.drag = begin_edge_retime(c.input.notes, note, false, p, std::move(dragged), ripple_in_effect(m, v));
            } else {
                // Snap and shift are recorded as they are at the start of the drag.
                v.drag = NoteMoveDrag{std::move(dragged), note.id, 0.0f, p.y, snap_in_effect(m, v), m.shift};
            }
            break;
        }
        case CanvasTool::Draw:
            // Drawing fills the stroke and leaves the drag slot empty. The press becomes the first
            // point, so the curve starts where the button went down.
            v.stroke = PitchStroke{note.id, {{std::max(time_at_x(layout, p.x), 0.0), pitch_at_y(layout, p.y)}}};
            break;
        case CanvasTool::Formant:
        case CanvasTool::Gain:
        case CanvasTool::Vibrato:
            v.drag = lane_drag(targets, note, tool_lane(v.tool), p.y, false);
            break;
        case CanvasTool::Warp:
            v.drag = begin_retime(c.input.notes, note, hit.rect, p, ripple_in_effect(m, v));
            break;
        // Split and glue act on the click alone, and pan has already returned above; the cases are
        // listed so that the switch names every tool.
        case CanvasTool::Split:
        case CanvasTool::Glue:
        case CanvasTool::Pan:
            break;
    }
}

// Runs the steps in a fixed order, and some of them end the frame early: a key column drag, a pan
// and the end of a drag return before the steps below them. Moving a step therefore changes which
// gestures can reach it. Changes go out as events or into the viewport; the input itself is not
// modified.
PointerResult handle_canvas_pointer(PointerContext& c, const GridResponse& r) {
    PointerResult result;
    const CanvasLayout& layout = c.layout;
    const CanvasModifiers& m = r.modifiers;
    result.pointer = r.pointer;
    result.ripple = ripple_in_effect(m, c.viewport);
    const bool in_notes = r.pointer && within(layout.notes_rect, *r.pointer);
    const bool in_keys = r.pointer && within(layout.keys_rect, *r.pointer);

    // 1. Hover.
    NoteHit under;
    // The note is looked up once, before any step changes the viewport, and shared by the hover,
    // pan and cursor steps.
    if (in_notes) {
        under = hit_note(c, *r.pointer);
    }
    // Needs the grid's hover besides the position, so nothing is reported as hovered while another
    // item covers the canvas.
    const bool over_canvas = r.hovered && r.pointer && within(layout.frame, *r.pointer);
    if (over_canvas) {
        result.hover.pointer_pitch = pitch_at_y(layout, r.pointer->y);
        if (under.note != nullptr) {
            result.hover.hovered_note = under.note->id;
            result.hovered_rect = under.rect;
        }
    }
    const auto show = [&](std::optional<kavri::CursorRole> role) {
        if (over_canvas && role) {
            c.ui.set_cursor_role(*role);
        }
    };

    // 2. Key column drag: rows zoom.
    if (r.primary.dragged && in_keys) {
        const float dx = r.delta.x;
        const float dy = r.delta.y;
        // Zooms only if the movement is more than a point and clearly vertical: dy = 3 passes with
        // dx = 2 (limit 2.8) and fails with dx = 3 (limit 4.2).
        if (std::abs(dy) > 1.0f && std::abs(dy) > 1.4f * std::abs(dx)) {
            // Moving down makes the rows taller: dy = 5 gives a factor of 1.06. The limits hold a
            // single frame between 0.85, from dy = -12.5, and 1.18, from dy = 15. The pointer's
            // height in the body goes along as the anchor.
            zoom_pitch_rows(c.viewport, std::clamp(1.0f + dy * 0.012f, 0.85f, 1.18f),
                            std::max(r.pointer->y - c.body_top, 0.0f));
            show(kavri::CursorRole::VerticalResize);
        } else {
            show(kavri::CursorRole::Grabbing);
        }
        return result;
    }
    // 3. Key column click.
    if (r.primary.clicked && in_keys) {
        // Rounded so that a click anywhere on a key sounds that key's whole pitch.
        c.events.push_back(AuditionPitch{std::round(pitch_at_y(layout, r.pointer->y))});
    }
    // 4. Pan by a secondary drag on empty ground or a middle drag anywhere.
    if ((r.secondary.dragged && in_notes && under.note == nullptr) || r.middle.dragged) {
        pan_time_axis(c.viewport, layout, c.input.duration, r.delta.x);
        show(kavri::CursorRole::Grabbing);
        return result;
    }
    // 5. Context target and double clicks.
    if (c.input.menu_enabled) {
        if ((r.secondary.clicked || r.long_touch) && r.pointer) {
            open_context_target(c, *r.pointer);
        }
        // The toolkit reports a double click at the second press, so this comes before the release
        // that step 9 may take as a click.
        if (r.double_clicked && in_notes) {
            handle_double_click(c, *r.pointer);
        }
    }
    // 6. Cursor.
    CursorQuery query;
    query.place = in_notes ? PointerPlace::NoteArea : in_keys ? PointerPlace::KeyColumn : PointerPlace::Elsewhere;
    if (r.pointer) {
        query.x = r.pointer->x;
        // The same row and limits as in begin_canvas_drag, so the cursor promises a handle only
        // where a press would take one.
        query.over_handle = hit_test_curve_handle(*r.pointer, c.body_top + 10.0f, c.input.handles, layout).has_value();
    }
    if (under.note != nullptr) {
        query.note = under.rect;
    }
    // Set before step 7, so the frame that starts a drag still shows the idle cursor and the
    // drag's own follows in the next.
    show(canvas_cursor(c.viewport, m, query));
    // 7. Drag start and continuation; a frame without a position changes nothing.
    if (r.primary.drag_started && r.press && within(layout.notes_rect, *r.press)) {
        begin_canvas_drag(c, *r.press, m);
        // Compares squared lengths, so 0.25 stands for half a point. If the pointer has moved
        // further than that, the drag catches up in its first frame.
        const bool moved = r.pointer && (std::pow(r.pointer->x - r.press->x, 2.0f) +
                                         std::pow(r.pointer->y - r.press->y, 2.0f)) > 0.25f;
        if (moved) {
            result.scroll +=
                continue_canvas_drag(*r.pointer, m, layout, c.input.snap_mask, c.input.duration, c.viewport, c.events);
        }
    } else if (r.primary.dragged && r.pointer) {
        result.scroll +=
            continue_canvas_drag(*r.pointer, m, layout, c.input.snap_mask, c.input.duration, c.viewport, c.events);
    }
    // 8. Drag end.
    if (r.primary.drag_stopped) {
        // Commits what the earlier frames left in the viewport. Returning keeps the release from
        // reaching the click step.
        apply_note_drag(layout, c.input.notes, *c.input.selection, c.input.snap_mask, c.viewport, c.events);
        return result;
    }
    // 9. Plain click.
    if (r.primary.clicked && in_notes) {
        // The pointer is known to be set here, because in_notes is false without one.
        handle_canvas_click(c, *r.pointer, m);
    }
    return result;
}

PointerResult canvas_pointer_slot(BodyArgs& body) {
    const CanvasIds ids = canvas_ids(body.input.id);
    // IsItemHovered asks about the item submitted last, so this slot must run right after the
    // grid's item, before another is added.
    const GridResponse response = read_grid_response(body.ui, ids.grid, ImGui::IsItemHovered());
    // Holds references to the body's parts, so the steps write straight into its viewport and
    // event list. The context must not outlive this call.
    PointerContext context{body.ui, body.layout, body.input, body.viewport, body.visible.top, body.events};
    return handle_canvas_pointer(context, response);
}

}  // namespace kavri_pitch::canvas
