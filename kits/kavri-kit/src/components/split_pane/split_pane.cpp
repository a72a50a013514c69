/*
 * Splits the available area into two panes with a draggable handle between them. In each pass the
 * caller's size is clamped to the room there is, the handle takes input at its current place, and
 * the rectangles are computed again from the result before anything is drawn. The size belongs to
 * the caller, while the start of a drag is kept in the context's UI state under an id derived from
 * the handle. Size and drag refer to the first pane, whichever side it is on; the second takes
 * what remains.
 */
#include "kavri/split_pane.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri {

namespace {

constexpr float kHandleThickness = 8.0f;

bool horizontal(SplitPlacement p) { return p == SplitPlacement::FirstLeft || p == SplitPlacement::FirstRight; }
float along(SplitPlacement p, Point at) { return horizontal(p) ? at.x : at.y; }

void show_pane(KitId id, const Rect& pane, const SplitPaneContents& contents) {
    // Written as a negated test so that a NaN size is rejected along with zero and negative ones.
    // A pane squeezed to nothing does not run its contents.
    if (!(pane.width() > 0.0f && pane.height() > 0.0f) || !contents) {
        return;
    }
    ImGui::SetCursorScreenPos({pane.left, pane.top});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::BeginChild(id.imgui_id(), {pane.width(), pane.height()}, false, ImGuiWindowFlags_NoBackground);
    // Popped before the contents run, so windows they open get the usual padding and not zero.
    ImGui::PopStyleVar();
    contents(pane);
    ImGui::EndChild();
}

// The first pane's size after this frame's pointer input on the handle.
float drag_update(const SplitPaneSpec& spec, KitContext& kit, const KitResponse& handle, float& size, float current,
                  SplitRange range) {
    const KitId resize = handle.id.with("resize");
    const PointerSnapshot pointer = pointer_snapshot(kit);
    // Losing the window focus ends the drag, so it does not resume with an old start point when
    // focus returns.
    if (!handle.enabled || !pointer.window_focused) {
        clear_ui_state<SplitDrag>(kit, resize);
        return current;
    }
    if (pointer.primary_pressed && pointer.press && handle.rect.contains(*pointer.press)) {
        // Keeps the pointer position and the pane size at the press; later passes measure against
        // these two.
        write_ui_state(kit, resize, SplitDrag{along(spec.placement, *pointer.press), current});
    }
    // Read before it is cleared, so the pass in which the button is released can still apply the
    // last movement.
    const std::optional<SplitDrag> drag = read_split_drag(kit, resize);
    if (!pointer.primary_down) {
        clear_ui_state<SplitDrag>(kit, resize);
    }
    if (const auto twice = kit.events().double_press_position(PointerButton::Primary);
        twice && handle.rect.contains(*twice)) {
        size = spec.default_size;
        return std::clamp(spec.default_size, range.low, range.high);
    }
    if (!drag) {
        return current;
    }
    std::optional<Point> at;
    if (handle.held) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // ImGui marks a missing mouse with an invalid position, which would otherwise turn into an
        // enormous delta.
        if (ImGui::IsMousePosValid(&mouse)) {
            at = Point{mouse.x, mouse.y};
        }
    } else if (!handle.clicked) {
        // Covers passes in which the handle is no longer held, using the last pointer move. A
        // plain click is left out and so does not resize.
        at = pointer.latest;
    }
    if (!at) {
        return current;
    }
    // Measured from the start of the drag, not from the previous pass. If the pointer overshoots a
    // limit, the handle stays there until the pointer comes back to it.
    float delta = along(spec.placement, *at) - drag->start_coordinate;
    // A first pane on the right or bottom grows as the coordinate falls. Starting at size 200, a
    // move of +50 gives 250 for a left pane and 150 for a right one.
    if (spec.placement == SplitPlacement::FirstRight || spec.placement == SplitPlacement::FirstBottom) {
        delta = -delta;
    }
    const float next = std::clamp(drag->start_size + delta, range.low, range.high);
    if (next != current) {
        size = next;
        kit.request_repaint();
    }
    return next;
}

}  // namespace

SplitPaneSpec split_pane_spec(std::string_view id, SplitPlacement placement) {
    SplitPaneSpec spec;
    spec.id = KitId::of(id);
    spec.placement = placement;
    return spec;
}

SplitPaneSpec split_pane_default_size(SplitPaneSpec spec, float size) {
    // A non-finite value is ignored and the earlier default stays; smaller values are raised to
    // 48.
    if (std::isfinite(size)) {
        spec.default_size = std::max(size, 48.0f);
    }
    return spec;
}

SplitPaneSpec split_pane_min_sizes(SplitPaneSpec spec, float first, float second) {
    if (std::isfinite(first)) {
        spec.min_first = std::max(first, 40.0f);
    }
    if (std::isfinite(second)) {
        spec.min_second = std::max(second, 40.0f);
    }
    return spec;
}

// Gives the limits of the first pane, with `total` being the room without the handle. Minimums of
// 100 and 200 in 500 points allow 100 to 300.
SplitRange split_pane_clamp_sizes(const SplitPaneSpec& spec, float total) {
    const float a = spec.min_first;
    const float b = spec.min_second;
    if (total >= a + b) {
        // The max keeps `high` from dropping below `low` through rounding, which std::clamp
        // requires.
        return {a, std::max(a, total - b)};
    }
    // Both panes shrink in proportion to their minimums.
    const auto shared = static_cast<float>(static_cast<double>(total) * a / (static_cast<double>(a) + b));
    return {shared, shared};
}

// Returns first pane, handle and second pane in that order, with `s` as the first pane's size and
// `h` as the handle's thickness. For FirstRight in an area from 0 to 500 with s = 200 and h = 8,
// they span 300 to 500, 292 to 300 and 0 to 292.
SplitRects split_pane_layout_rects(const SplitPaneSpec& spec, const Rect& r, float h, float s) {
    switch (spec.placement) {
        case SplitPlacement::FirstLeft:
            return {{r.left, r.top, r.left + s, r.bottom},
                    {r.left + s, r.top, r.left + s + h, r.bottom},
                    {r.left + s + h, r.top, r.right, r.bottom}};
        case SplitPlacement::FirstRight:
            return {{r.right - s, r.top, r.right, r.bottom},
                    {r.right - s - h, r.top, r.right - s, r.bottom},
                    {r.left, r.top, r.right - s - h, r.bottom}};
        case SplitPlacement::FirstTop:
            return {{r.left, r.top, r.right, r.top + s},
                    {r.left, r.top + s, r.right, r.top + s + h},
                    {r.left, r.top + s + h, r.right, r.bottom}};
        case SplitPlacement::FirstBottom:
            return {{r.left, r.bottom - s, r.right, r.bottom},
                    {r.left, r.bottom - s - h, r.right, r.bottom - s},
                    {r.left, r.top, r.right, r.bottom - s - h}};
    }
    return {};
}

std::optional<SplitDrag> read_split_drag(const KitContext& context, KitId resize_id) {
    return read_ui_state<SplitDrag>(context, resize_id);
}

// Combines two kinds of input: the press is an event of this pass, while `primary_down` is the
// button's present state and stays true through a drag.
PointerSnapshot pointer_snapshot(const KitContext& context) {
    PointerSnapshot s;
    s.window_focused = context.window_focused();
    s.press = context.events().press_position(PointerButton::Primary);
    s.primary_pressed = s.press.has_value();
    s.primary_down = ImGui::GetIO().MouseDown[ImGuiMouseButton_Left];
    s.latest = context.events().last_pointer_move();
    return s;
}

void split_pane_handle(const SplitPaneSpec& spec, KitContext& context, const KitResponse& handle, const Rect& rect,
                       const ThemePalette& palette) {
    const bool across = horizontal(spec.placement);
    const bool dragged = handle.held;
    const bool emphasised = handle.hovered || dragged;
    // Set before the visibility test, so the resize cursor does not depend on the handle being
    // painted.
    if (emphasised) {
        context.set_cursor_role(across ? CursorRole::HorizontalResize : CursorRole::VerticalResize);
    }
    if (!ImGui::IsRectVisible({rect.left, rect.top}, {rect.right, rect.bottom}) ||
        !(rect.width() > 0.0f && rect.height() > 0.0f)) {
        return;
    }
    const Painter painter = Painter::for_current_window();
    // In a small area the handle can be thinner than the line and grip, and the clip keeps both
    // inside its strip.
    painter.draw_list().PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
    const Stroke line = dragged              ? Stroke{1.5f, palette.accent}
                        : handle.hovered ? Stroke{1.5f, mix_color(palette.edge, palette.accent, 0.55f)}
                                         : Stroke{1.0f, palette.edge};
    const float cx = (rect.left + rect.right) * 0.5f;
    const float cy = (rect.top + rect.bottom) * 0.5f;
    const Stroke faded_line{line.width, detail::faded(line.color)};
    if (across) {
        painter.line({cx, rect.top}, {cx, rect.bottom}, faded_line);
    } else {
        painter.line({rect.left, cy}, {rect.right, cy}, faded_line);
    }
    const float length = emphasised ? 26.0f : 14.0f;
    const float thick = emphasised ? 3.0f : 2.0f;
    // The grip's long side follows the divider: between side-by-side panes it is 2 by 14, growing
    // to 3 by 26 when hovered or dragged.
    const float half_w = (across ? thick : length) * 0.5f;
    const float half_h = (across ? length : thick) * 0.5f;
    const Color grip = emphasised ? palette.accent : mix_color(palette.edge, palette.weak_text, 0.35f);
    painter.fill_rect({cx - half_w, cy - half_h, cx + half_w, cy + half_h}, CornerRadius::same(2), detail::faded(grip));
    painter.draw_list().PopClipRect();
}

KitResponse show_split_pane(const SplitPaneSpec& spec, float& size, const SplitPaneContents& first,
                            const SplitPaneContents& second) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    // GetID includes the current ImGui id stack, so the same spec id can be used in different
    // windows without sharing drag state.
    const KitId pair = KitId{ImGui::GetID("kavri-split-pane")}.with(spec.id.value());

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const Rect area{at.x, at.y, at.x + std::max(avail.x, 0.0f), at.y + std::max(avail.y, 0.0f)};
    ImGui::ItemSize(ImVec2(area.width(), area.height()));
    // The panes move the layout cursor while they draw, so the position after the whole area is
    // saved here and restored at the end.
    const ImVec2 after = ImGui::GetCursorScreenPos();

    const float total = horizontal(spec.placement) ? area.width() : area.height();
    // An area under 8 points goes to the handle entirely; both panes then get zero size and are
    // skipped.
    const float thickness = std::min(total, kHandleThickness);
    const SplitRange range = split_pane_clamp_sizes(spec, total - thickness);
    // Replaced before clamping, because std::clamp would let a NaN through.
    const float stored = std::isfinite(size) ? size : spec.default_size;
    const float current = std::clamp(stored, range.low, range.high);

    SplitRects rects = split_pane_layout_rects(spec, area, thickness, current);
    const KitId handle_id = pair.with("handle");
    const detail::WidgetIds ids{handle_id.imgui_id(), handle_id};
    const KitResponse handle = detail::interact_at(*kit, ids, rects.handle, ButtonSense::ClickAndFocus).response;
    const float next = drag_update(spec, *kit, handle, size, current, range);
    // The input may have changed the size, so the rectangles are rebuilt; panes and handle then
    // follow the pointer without lagging a pass.
    rects = split_pane_layout_rects(spec, area, thickness, next);

    show_pane(pair.with("primary"), rects.first, first);
    show_pane(pair.with("secondary"), rects.second, second);
    split_pane_handle(spec, *kit, handle, rects.handle, palette);
    ImGui::SetCursorScreenPos(after);
    return handle;
}

}  // namespace kavri
