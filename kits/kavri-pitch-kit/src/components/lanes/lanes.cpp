// The expression-lanes strip.
//   1. The drag's values
//   2. The tabs
//   3. The plot's painting
//   4. The plot's clicks and drags
//   5. Lane values, with_playhead and show_expression_lanes
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/canvas/canvas_colours.hpp"
#include "components/canvas/pointer.hpp"
#include "components/lanes/lanes_layout.hpp"
#include "kavri/buttons.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri_pitch/expression_lanes.hpp"
#include "kavri_pitch/note_canvas.hpp"

namespace kavri_pitch {

namespace {

using canvas::argb;
using canvas::LaneSpec;
using canvas::scaled;
using canvas::Themed;
using lanes::LanesLayout;

// ---- 1. The drag's values --------------------------------------------------

std::vector<NoteValue> drag_values(const LaneDrag& drag) {
    // The shared offset is added to each start value and clamped per note, leaving the drag itself
    // unchanged. In a range ending at 100, starts 80 and 95 with offset 10 give 90 and 100, and
    // going back to offset 0 restores 80 and 95, so spacing is not lost at a limit.
    std::vector<NoteValue> values;
    values.reserve(drag.notes.size());
    for (const NoteValue& n : drag.notes) {
        values.push_back({n.id, canvas::clamp_lane_value(drag.lane, n.value + drag.offset)});
    }
    return values;
}

// Null when there is no drag, when the drag belongs to another lane, or when the note is not part
// of it. The lane check keeps a running drag from showing its values in a different tab. The
// pointer aims into drag->notes and holds while that vector is unchanged.
const NoteValue* dragged_note(const LaneDrag* drag, LaneKind lane, NoteId id) {
    if (drag == nullptr || drag->lane != lane) {
        return nullptr;
    }
    const auto it =
        std::find_if(drag->notes.begin(), drag->notes.end(), [id](const NoteValue& n) { return n.id == id; });
    return it == drag->notes.end() ? nullptr : &*it;
}

kavri::Color lane_colour(const LaneSpec& spec, bool dark) { return dark ? spec.dark : spec.light; }

// ---- 2. The tabs -----------------------------------------------------------

// One kit text button per lane down the key column, each with its lane's
// stripe. When the strip is too low for all five, the wheel scrolls the
// column; the offset is kept under the strip id with "tab-scroll".
void show_tabs(const ExpressionLanes& lanes, const LanesLayout& layout, const kavri::ThemePalette& palette,
               kavri::KitContext& ui, std::vector<LaneAction>& actions) {
    constexpr float kPad = 4.0f;
    constexpr float kPitch = 25.0f;  // a Small text button and a 1-point gap
    const kavri::Rect& column = layout.column;
    const kavri::KitId scroll_id = lanes.id.with("tab-scroll");
    // Five pitches less the gap after the last button: 8 + 125 - 1 = 132 points. A column 100
    // points high can therefore scroll by 32.
    const float content = 2.0f * kPad + 5.0f * kPitch - 1.0f;
    const float max_scroll = std::max(content - column.height(), 0.0f);
    // Clamped on reading too, since the strip may have grown since the offset was stored.
    float scroll = std::clamp(ui.memory().read<float>(scroll_id).value_or(0.0f), 0.0f, max_scroll);
    const ImGuiIO& io = ImGui::GetIO();
    // The window test keeps the tabs still when another window covers them.
    if (max_scroll > 0.0f && io.MouseWheel != 0.0f && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect({column.left, column.top}, {column.right, column.bottom})) {
        scroll = std::clamp(scroll - io.MouseWheel * 20.0f, 0.0f, max_scroll);
    }
    if (scroll > 0.0f) {
        ui.memory().write(scroll_id, scroll);
    } else {
        // An offset of 0 is kept as no entry at all, which the read above turns back into 0.
        ui.memory().clear<float>(scroll_id);
    }

    const float width = lanes::tab_width(column.width());
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Cuts off tabs scrolled past the column's ends, within the clip already in force. It has to
    // be matched by PopClipRect below.
    ImGui::PushClipRect({column.left, column.top}, {column.right, column.bottom}, true);
    float y = column.top + kPad - scroll;
    for (const LaneSpec& spec : canvas::kLaneSpecs) {
        // The enum value indexes lanes.names, so the names must stand in LaneKind order with one
        // for each lane.
        const auto index = static_cast<std::size_t>(spec.kind);
        const bool active = spec.kind == lanes.active;
        ImGui::SetCursorScreenPos({column.left + std::max((column.width() - width) / 2.0f, 0.0f), y});
        y += kPitch;
        // In Dear ImGui the id comes from the part starting at ###, so a tab keeps its identity
        // when its visible name changes.
        const std::string label = lanes.names[index] + "###lane-tab-" + std::to_string(index);
        kavri::ButtonSpec tab = kavri::set_button_width(kavri::ghost_button(label), width);
        tab.size = kavri::ButtonSize::Small;
        tab.active = active;
        const kavri::KitResponse r = kavri::show_text_button(tab);
        const kavri::Color stripe = lane_colour(spec, palette.dark);
        painter.fill_rect({r.rect.left, r.rect.top + 4.0f, r.rect.left + 2.5f, r.rect.bottom - 4.0f},
                          kavri::CornerRadius::same(1), active ? stripe : scaled(stripe, 0.42f));
        // The choice is only reported; lanes.active stays as it is until the caller passes a new
        // value. A click on the active tab reports nothing.
        if (r.clicked && !active) {
            actions.emplace_back(SelectLane{spec.kind});
        }
    }
    ImGui::PopClipRect();
}

// ---- 3. The plot's painting ------------------------------------------------

void paint_plot(const ExpressionLanes& lanes, const LanesLayout& layout, const kavri::ThemePalette& palette,
                const LaneDrag* drag) {
    const kavri::Painter painter = kavri::Painter::for_current_window();
    ImDrawList& list = painter.draw_list();
    const kavri::Rect& plot = layout.plot;
    const LaneSpec& spec = canvas::lane_spec(lanes.active);
    const kavri::Color colour = lane_colour(spec, palette.dark);
    const NoteSelection& selection = lanes.selection != nullptr ? *lanes.selection : empty_selection();
    // Clipped to the plot sideways but to the whole strip in height, so dots and labels on the
    // plot's top and bottom edges are not cut in half.
    list.PushClipRect({plot.left, layout.strip.top}, {plot.right, layout.strip.bottom}, true);

    // Bars grow from the lane's default value, up or down, so an unchanged note shows as a flat
    // line.
    const float base = lanes::value_y(plot, spec, spec.default_value);
    painter.line({plot.left, base}, {plot.right, base}, {1.0f, scaled(palette.edge, 0.85f)});
    const kavri::TextFont axis_font{kavri::FontFamily::Proportional, 9.0f};
    const kavri::LaidOutText top = kavri::layout_plain_text(painter, spec.top_label, axis_font);
    const kavri::LaidOutText bottom = kavri::layout_plain_text(painter, spec.bottom_label, axis_font);
    kavri::paint_text_galley(painter, plot.left + 4.0f, plot.top - top.height / 2.0f, top, palette.weak_text);
    kavri::paint_text_galley(painter, plot.left + 4.0f, plot.bottom - bottom.height / 2.0f, bottom, palette.weak_text);

    // The label is remembered here and drawn after the loop, so later bars cannot cover it and the
    // plot's clip does not cut it.
    std::optional<kavri::Point> label_at;
    std::string label;
    for (const NoteBlob& note : lanes.notes) {
        const std::optional<lanes::BarSpan> bar = lanes::bar_span(note, lanes.window, plot);
        if (!bar) {
            continue;
        }
        const NoteValue* dragged = dragged_note(drag, lanes.active, note.id);
        const bool strong = dragged != nullptr || selection.contains(note.id);
        // Same sum and clamp as drag_values, so the bar shows the value being reported even while
        // lanes.notes still holds the old one.
        const float value = dragged != nullptr ? canvas::clamp_lane_value(spec.kind, dragged->value + drag->offset)
                                               : canvas::clamp_lane_value(spec.kind, lane_value(note, spec.kind));
        const float y = lanes::value_y(plot, spec, value);
        // Screen y grows downwards and a value may lie on either side of the default, so the
        // rectangle is ordered with min and max.
        painter.fill_rect({bar->left, std::min(y, base), bar->right, std::max(y, base)}, kavri::CornerRadius::same(2),
                          scaled(colour, strong ? 0.44f : 0.24f));
        painter.line({bar->left, y}, {bar->right, y}, {strong ? 2.2f : 1.5f, colour});
        const kavri::Point dot{(bar->left + bar->right) / 2.0f, y};
        painter.fill_circle(dot, strong ? 4.4f : 3.0f, colour);
        if (strong) {
            list.AddCircle({dot.x, dot.y}, 4.4f, kavri::to_imgui_color(palette.text), 0, 1.2f);
        }
        if (dragged != nullptr && note.id == drag->grabbed) {
            label_at = dot;
            label = lanes::drag_value_label(spec.kind, value, drag->notes.size());
        }
    }

    // A playhead outside the window is left out, not pinned to an edge.
    if (std::isfinite(lanes.playhead) && lanes.playhead >= lanes.window.start &&
        lanes.playhead <= lanes.window.start + lanes.window.span) {
        static constexpr Themed<std::uint32_t> kPlayhead{0xF1F5F9, 0x1E293B};
        const std::uint32_t rgb = kPlayhead.in(palette.dark);
        const auto channel = [rgb](int shift) {
            // Scales each channel by 0.9 and rounds to nearest: 0xF1 is 241, which becomes 217.
            return static_cast<std::uint8_t>(static_cast<float>((rgb >> shift) & 0xFF) * 0.9f + 0.5f);
        };
        const float x = plot.left + static_cast<float>((lanes.playhead - lanes.window.start) /
                                                       std::max(lanes.window.span, 0.000001)) *
                                        plot.width();
        painter.line({x, layout.strip.top}, {x, layout.strip.bottom},
                     {1.2f, canvas::rgb_alpha(channel(16), channel(8), channel(0), 230)});
    }
    list.PopClipRect();

    if (label_at) {
        const kavri::LaidOutText text =
            kavri::layout_plain_text(painter, label, {kavri::FontFamily::Proportional, 10.0f});
        // Centred on the dot and kept inside the plot. If the text is wider than the plot, the
        // inner max makes both limits plot.left, so the clamp stays valid and the text starts at
        // the left edge.
        const float x =
            std::clamp(label_at->x - text.width / 2.0f, plot.left, std::max(plot.left, plot.right - text.width));
        // Sits 8 points above the dot, but not above the strip's top.
        const float y = std::max(label_at->y - 8.0f - text.height, layout.strip.top + 1.0f);
        kavri::paint_text_galley(painter, x, y, text, palette.text);
    }
}

// ---- 4. The plot's clicks and drags ----------------------------------------

// The drag a press at `pointer` starts: the grabbed note and, when it is
// selected, the rest of the selection, each with its start value.
std::optional<LaneDrag> start_drag(const ExpressionLanes& lanes, const LanesLayout& layout, kavri::Point pointer) {
    // Only the pointer's x is tested, so a press anywhere above or below a bar grabs it. Where
    // bars overlap, the first in note order wins.
    const auto grabbed = std::find_if(lanes.notes.begin(), lanes.notes.end(), [&](const NoteBlob& note) {
        return lanes::bar_hit(note, lanes.window, layout.plot, pointer.x);
    });
    if (grabbed == lanes.notes.end()) {
        return std::nullopt;
    }
    const LaneKind lane = lanes.active;
    const NoteSelection& selection = lanes.selection != nullptr ? *lanes.selection : empty_selection();
    LaneDrag drag;
    drag.lane = lane;
    drag.grabbed = grabbed->id;
    for (const NoteBlob* note : canvas::target_notes(lanes.notes, selection, *grabbed)) {
        // A stored value off its range or not finite starts from the one the strip shows.
        drag.notes.push_back({note->id, canvas::clamp_lane_value(lane, lane_value(*note, lane))});
    }
    drag.grabbed_start = canvas::clamp_lane_value(lane, lane_value(*grabbed, lane));
    // The grabbed note jumps to the pointer's value and the others move by the same amount: if it
    // shows 10 and the press is at 25, the offset is 15 and a note at -5 goes to 10.
    drag.offset = lanes::value_at_y(layout.plot, canvas::lane_spec(lane), pointer.y) - drag.grabbed_start;
    return drag;
}

// Runs one frame of a lane gesture. Between frames the drag lives in the ui memory under
// active_lane_drag: a drag start writes it, each later frame updates its offset, and the release
// clears it. Values go out as actions; the notes themselves are not changed here.
void handle_plot(const ExpressionLanes& lanes, const LanesLayout& layout, kavri::KitContext& ui,
                 std::vector<LaneAction>& actions) {
    const LaneIds ids = lane_ids(lanes.id);
    const canvas::GridResponse r = canvas::interact_over(ui, ids.plot, layout.plot);
    const canvas::ButtonGesture& g = r.primary;
    std::optional<LaneDrag> stored = ui.memory().read<LaneDrag>(ids.active_lane_drag);
    // A click and a drag start share this path, as both set the value at the pointer; they differ
    // in whether a drag is kept.
    if ((g.clicked || g.drag_started) && r.pointer) {
        std::optional<LaneDrag> drag = start_drag(lanes, layout, *r.pointer);
        if (!drag) {
            // A press beside the bars drops a leftover drag, so moving on from there cannot edit
            // the notes of an earlier one.
            ui.memory().clear<LaneDrag>(ids.active_lane_drag);
            return;
        }
        // The second value tells that the gesture is over: true at once for a click, and on
        // release for a drag. The action has to be built before the drag is moved into memory
        // below.
        actions.emplace_back(SetLaneValues{drag_values(*drag), g.clicked, drag->lane});
        if (g.clicked) {
            ui.memory().clear<LaneDrag>(ids.active_lane_drag);
        } else {
            ui.memory().write(ids.active_lane_drag, std::move(*drag));
        }
        return;
    }
    // Without a stored drag the gesture began off the bars, so its movement is ignored.
    if (!stored || !(g.dragged || g.drag_stopped)) {
        return;
    }
    // With no pointer position the last offset stays in use, so a release still reports values.
    // The drag's own lane is used instead of lanes.active, so a change of tab midway does not turn
    // the edit to another lane.
    if (r.pointer) {
        stored->offset =
            lanes::value_at_y(layout.plot, canvas::lane_spec(stored->lane), r.pointer->y) - stored->grabbed_start;
    }
    actions.emplace_back(SetLaneValues{drag_values(*stored), g.drag_stopped, stored->lane});
    if (g.drag_stopped) {
        // Cleared before painting, so from the release frame on the bars show lanes.notes again.
        ui.memory().clear<LaneDrag>(ids.active_lane_drag);
    } else {
        ui.memory().write(ids.active_lane_drag, std::move(*stored));
    }
}

}  // namespace

// ---- 5. Lane values, with_playhead and show_expression_lanes ---------------

float& lane_value(NoteBlob& note, LaneKind lane) {
    // Returns a reference into the note, so callers can write through it; it must not outlive the
    // note. Fine leaves the switch for the final return, which gives every path a result, and
    // without a default case compilers can warn about a LaneKind not handled here.
    switch (lane) {
        case LaneKind::Gain:
            return note.gain;
        case LaneKind::Formant:
            return note.formant;
        case LaneKind::Vibrato:
            return note.vibrato;
        case LaneKind::Drift:
            return note.drift;
        case LaneKind::Fine:
            break;
    }
    return note.fine;
}

ExpressionLanes with_playhead(ExpressionLanes lanes, double seconds) {
    // Negative and non-finite times become 0. The argument is a copy, so the caller's own lanes
    // keep their playhead.
    lanes.playhead = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    return lanes;
}

// Draws the strip at the cursor and returns what the user asked for in this frame, possibly
// nothing. The caller applies the actions and passes the new state next time. Input is handled
// before the plot is painted, so a press already shows in the same frame.
std::vector<LaneAction> show_expression_lanes(const ExpressionLanes& lanes, kavri::KitContext& ui) {
    std::vector<LaneAction> actions;
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(ui);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const LanesLayout layout =
        lanes::lanes_layout({origin.x, origin.y}, available.x, available.y, lanes.key_column_width);
    // Keeps the widget ids of several strips in one window apart; PopID has to run before the
    // return.
    ImGui::PushID(static_cast<int>(lanes.id.imgui_id()));
    const kavri::Painter painter = kavri::Painter::for_current_window();
    static constexpr Themed<std::uint32_t> kBackground{0xFF101117, 0xFFF5F7FB};
    painter.fill_rect(layout.strip, {}, argb(kBackground.in(palette.dark)));
    // The half point centres the 1-point line on a pixel column, so it is not smeared over two.
    const float edge_x = std::floor(layout.column.right) + 0.5f;
    painter.line({edge_x, layout.strip.top}, {edge_x, layout.strip.bottom}, {1.0f, palette.edge});

    show_tabs(lanes, layout, palette, ui, actions);
    const LaneIds ids = lane_ids(lanes.id);
    if (lanes.editing_enabled) {
        handle_plot(lanes, layout, ui, actions);
    } else {
        // Switching editing off midway drops the drag without a final action, and it does not
        // resume when editing is switched on again.
        ui.memory().clear<LaneDrag>(ids.active_lane_drag);
    }
    // Read only now because handle_plot may just have written, changed or cleared the drag.
    const std::optional<LaneDrag> drag = ui.memory().read<LaneDrag>(ids.active_lane_drag);
    paint_plot(lanes, layout, palette, drag ? &*drag : nullptr);

    // The tabs moved the cursor. Going back to the origin and placing a dummy of the strip's size
    // makes the layout that follows treat the strip as one item.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({layout.strip.width(), layout.strip.height()});
    ImGui::PopID();
    return actions;
}

}  // namespace kavri_pitch
