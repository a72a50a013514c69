#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/canvas/slots.hpp"
#include "kavri/components/modal.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch {

namespace {

// The row offset that centres `pitch` in a body `body_height` tall.
float centred_offset(float pitch, float row_height, float body_height) {
    return (static_cast<float>(kPitchHigh) - pitch + 0.5f) * row_height - body_height / 2.0f;
}

// Sets the row height from the notes' spread; returns the pitch centre to show.
std::optional<float> automatic_fit(const CanvasInput& input, CanvasViewport& viewport, float body_height) {
    if (viewport.pending_centre) {
        const float centre = *viewport.pending_centre;
        viewport.pending_centre.reset();
        return centre;
    }
    if (viewport.initial_scrolled || input.notes.empty()) {
        return std::nullopt;
    }
    std::vector<float> pitches;
    for (const NoteBlob& note : input.notes) {
        if (std::isfinite(note.pitch)) {
            pitches.push_back(note.pitch);
        }
    }
    if (viewport.show_harmony_ghosts) {
        for (const HarmonyGhost& ghost : input.harmony_ghosts) {
            if (!ghost.visible) {
                continue;
            }
            for (const HarmonySegment& segment : ghost.segments) {
                if (std::isfinite(segment.pitch)) {
                    pitches.push_back(segment.pitch);
                }
            }
        }
    }
    if (pitches.empty()) {
        return std::nullopt;
    }
    std::stable_sort(pitches.begin(), pitches.end());
    const std::size_t n = pitches.size();
    const std::size_t low_index = std::min(n - 1, n / 12);
    const std::size_t high_index = std::max(n - 1 - n / 12, low_index);
    // The outlying twelfths are left out unless they lie within a few
    // semitones of the rest: a melody's own top or bottom note stays in view.
    constexpr float kNearOutlier = 3.0f;
    const float lo = pitches[low_index] - pitches.front() <= kNearOutlier ? pitches.front() : pitches[low_index];
    const float hi = pitches.back() - pitches[high_index] <= kNearOutlier ? pitches.back() : pitches[high_index];
    viewport.row_height = std::clamp(body_height / std::max(hi - lo + 3.5f, 8.0f), 20.0f, 30.0f);
    return (lo + hi) / 2.0f;
}

// The scroll the area takes this frame, if any: a row zoom's pending offset,
// the first placement of a pitch centre, or a plain vertical wheel.
std::optional<float> placed_offset(CanvasViewport& viewport, std::optional<float> centre, float wheel_dy,
                                   float content_height, float body_height) {
    // wheel_dy: the vertical wheel left over for the rows (0 when the pointer is elsewhere).
    const float max_offset = std::max(content_height - body_height, 0.0f);
    const auto clamp_offset = [max_offset](float v) { return std::min(std::max(v, 0.0f), max_offset); };
    const std::optional<float> pending = viewport.pending_offset;
    viewport.pending_offset.reset();
    if (pending && std::isfinite(*pending)) {
        viewport.initial_scrolled = true;
        return clamp_offset(*pending);
    }
    if (centre && std::isfinite(*centre)) {
        viewport.initial_scrolled = true;
        return clamp_offset(centred_offset(*centre, viewport.row_height, body_height));
    }
    if (std::abs(wheel_dy) >= 0.01f) {
        return clamp_offset(viewport.offset - wheel_dy);
    }
    return std::nullopt;
}

// Whether the child scroll area `id` of the current window was drawn last frame.
bool scroll_area_was_shown(ImGuiID id) {
    const ImGuiWindow* parent = ImGui::GetCurrentWindow();
    char name[256];
    ImFormatString(name, sizeof name, "%s/%08X", parent->Name, id);
    const ImGuiWindow* area = ImGui::FindWindowByName(name);
    return area != nullptr && area->WasActive;
}

std::optional<float> playhead_pitch(const CanvasInput& input) {
    for (const NoteBlob& note : input.notes) {
        if (note.start <= input.playhead && input.playhead <= note.end) {
            return std::isfinite(note.pitch) ? std::optional<float>(note.pitch) : std::nullopt;
        }
    }
    return std::nullopt;
}

void fill(const kavri::Rect& rect, kavri::Color colour) {
    kavri::Painter::for_current_window().fill_rect(rect, {}, colour);
}

void edge_line(kavri::Point from, kavri::Point to, kavri::Color colour) {
    kavri::Painter::for_current_window().line(from, to, kavri::Stroke{1.0f, colour});
}

// Takes back the item gap below the last item, so the next one joins it.
void join_next_item() {
    const float gap = std::round(ImGui::GetStyle().ItemSpacing.y * 32.0f) / 32.0f;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - gap);
}

}  // namespace

CanvasIds canvas_ids(kavri::KitId canvas) {
    return {canvas.with("scroll"), canvas.with("grid"), canvas.with("vscroll"), canvas.with("hscroll")};
}

LaneIds lane_ids(kavri::KitId lanes) { return {lanes.with("plot"), lanes.with("active-lane-drag")}; }

CanvasSizes canvas_sizes(float available_width, float available_height, float min_height) {
    CanvasSizes sizes;
    const float floor_height = std::isfinite(min_height) ? min_height : 220.0f;
    sizes.height = std::isnan(available_height) ? floor_height : std::max(floor_height, available_height);
    sizes.body_height = std::max(sizes.height - kHeaderHeight - kScrollBarThickness, 120.0f);
    sizes.width = std::isnan(available_width) ? 180.0f : std::max(available_width, 180.0f);
    sizes.content_width = std::max(sizes.width - kScrollBarThickness, 140.0f);
    return sizes;
}

CanvasOutput show_note_canvas(const CanvasInput& input, kavri::KitContext& ui, CanvasViewport& viewport) {
    canvas::CanvasSlots& slots = canvas::canvas_slots();
    if (input.snap_override) {
        viewport.snap = *input.snap_override;
    }
    if (input.lane_override && *input.lane_override <= static_cast<std::uint8_t>(LaneKind::Fine)) {
        viewport.quick_lane = static_cast<LaneKind>(*input.lane_override);
    }
    CanvasOutput output;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    const CanvasIds ids = canvas_ids(input.id);

    const ImVec2 available = ImGui::GetContentRegionAvail();
    const CanvasSizes sizes = canvas_sizes(available.x, available.y, input.min_height);
    viewport.view_height = sizes.body_height;

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const kavri::Rect frame{origin.x, origin.y, origin.x + sizes.content_width, origin.y + sizes.height};
    CanvasWheel wheel = read_canvas_wheel(ui);
    // A sheet, modal or popup over the canvas takes the wheel: nothing behind it scrolls.
    if (kavri::modal_surface_hovered()) {
        wheel = CanvasWheel{};
    }
    const CanvasLayout wheel_layout =
        canvas_layout(frame, visible_time_window(viewport, input.duration), viewport.row_height);
    viewport.view_width = wheel_layout.notes_rect.width();
    handle_viewport_zoom_pan(ui, wheel, frame, wheel_layout, input.duration, viewport);
    const TimeWindow window = visible_time_window(viewport, input.duration);

    // Header strip: the ruler over the content width, the corner beside it.
    ImGui::Dummy({sizes.width, kHeaderHeight});
    join_next_item();
    const float header_bottom = origin.y + kHeaderHeight;
    const kavri::Rect corner{frame.right, origin.y, origin.x + sizes.width, header_bottom};
    fill(corner, palette.surface);
    edge_line({corner.left, header_bottom - 0.5f}, {corner.right, header_bottom - 0.5f}, palette.edge);
    const kavri::Rect ruler_rect{frame.left, frame.top, frame.right, header_bottom};
    const CanvasLayout ruler_layout = canvas_layout(ruler_rect, window, viewport.row_height);
    canvas::RulerArgs ruler{ui, input, ruler_rect, ruler_layout, palette, viewport};
    const canvas::RulerResponse response = slots.ruler(ruler);
    if (response.seek) {
        output.events.push_back(Seek{*response.seek});
    }
    if (response.loop != LoopCommand::Nothing) {
        output.events.push_back(SetLoopRange{response.loop, response.loop_start, response.loop_end});
    }

    const std::optional<float> centre = automatic_fit(input, viewport, sizes.body_height);
    const kavri::Rect body{frame.left, header_bottom, frame.right, header_bottom + sizes.body_height};
    const bool over_body = wheel.pointer && wheel.pointer->x >= body.left && wheel.pointer->x < body.right &&
                           wheel.pointer->y >= body.top && wheel.pointer->y < body.bottom;
    const float row_height = std::clamp(viewport.row_height, kMinRowHeight, kMaxRowHeight);
    const float content_height = std::max(sizes.body_height, row_height * static_cast<float>(kPitchRows));

    // The area scrolls only where the canvas says: no wheel, no bars of its own.
    ImGui::SetNextWindowContentSize({sizes.content_width, content_height});
    if (const std::optional<float> offset =
            placed_offset(viewport, centre, over_body ? wheel.dy : 0.0f, content_height, sizes.body_height)) {
        ImGui::SetNextWindowScroll({-1.0f, *offset});
    } else if (!scroll_area_was_shown(ids.scroll.imgui_id())) {
        // A new scroll area (the canvas moved to another parent, or shown
        // again) starts at the viewport's offset, not at the top row.
        ImGui::SetNextWindowScroll({-1.0f, viewport.offset});
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
    ImGui::BeginChild(ids.scroll.imgui_id(), {sizes.content_width, sizes.body_height}, false,
                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoScrollbar |
                          ImGuiWindowFlags_NoBackground);
    const CanvasHover hover = show_canvas_body(input, ui, sizes.content_width, content_height, window, palette,
                                               playhead_pitch(input), viewport, output.events);
    viewport.offset = ImGui::GetScrollY();
    ImGui::EndChild();
    ImGui::PopStyleVar(2);

    // The scroll-bar strips beside and below the body.
    const float body_top = header_bottom;
    const kavri::Rect vertical{frame.right, body_top, frame.right + kScrollBarThickness, body_top + sizes.body_height};
    const kavri::Rect horizontal{frame.left, vertical.bottom, origin.x + sizes.width,
                                 vertical.bottom + kScrollBarThickness};
    ImGui::SetCursorScreenPos({horizontal.left, horizontal.top});
    ImGui::Dummy({horizontal.width(), horizontal.height()});
    canvas::ScrollBarArgs vbar{ui, input, vertical, sizes.width, viewport};
    slots.vertical_scroll_bar(vbar);
    canvas::ScrollBarArgs hbar{ui, input, horizontal, sizes.width, viewport};
    slots.horizontal_scroll_bar(hbar);

    output.hovered_note = hover.hovered_note;
    output.pointer_pitch = hover.pointer_pitch;
    output.visible_range = {window.start, window.start + window.span};
    output.layout = hover.layout;
    output.visible_body = hover.visible;
    return output;
}

}  // namespace kavri_pitch
