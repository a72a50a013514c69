// The signal chain widget.
//
//   layout helpers .... centred rows
//   the drop target ... where a dragged row lands
//   pieces ............ endpoint, connector, node pill, drag pill
//   the chain ......... drag memory, rows, insertion line, floating pill, drop, details
#include "kavri_studio/signal_chain.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/studio_ids.hpp"
#include "components/studio_text.hpp"
#include "kavri/access_reports.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/contrast.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"

namespace kavri_studio {

namespace {

using kavri::Color;
using kavri::CornerRadius;
using kavri::Point;
using kavri::Rect;
using kavri::detail::faded;

constexpr float kRowSpacing = 3.0f;  // between the rows of the flow
constexpr float kLineGap = 3.5f;     // insertion line beyond a pill's edge

// Reserves a row of `width` × `height`, centred in the available width.
Rect allocate_centred(float width, float height) {
    // ItemSize only advances the layout and registers no widget, so callers add their own
    // interaction over the returned rect. A row wider than the space left starts at the cursor and
    // overflows to the right: 112 in 200 is shifted by 44, 112 in 90 by 0.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float left = at.x + std::max((ImGui::GetContentRegionAvail().x - width) * 0.5f, 0.0f);
    ImGui::SetCursorScreenPos({left, at.y});
    ImGui::ItemSize(ImVec2(width, height));
    return {left, at.y, left + width, at.y + height};
}

float centre_y(const Rect& r) { return (r.top + r.bottom) * 0.5f; }

void paint_centred_text(const kavri::Painter& painter, const Rect& box, std::string_view text, kavri::TextFont font,
                        float max_width, Color color) {
    // Centring uses the width measured after the text was cut to `max_width`, so a shortened label
    // still sits in the middle of the box.
    const kavri::ElidedText t = kavri::layout_elided_text(painter, text, font, max_width);
    kavri::paint_text_galley(painter, (box.left + box.right - t.text.width) * 0.5f, centre_y(box) - t.text.height * 0.5f,
                             t.text, color);
}

// Returns the text with its {summary} placeholder still in place; show_chain_node passes it to the
// catalogue for translation and fills in the node's summary there.
std::string_view hover_template(bool enabled, bool reorderable) {
    if (reorderable) {
        return enabled ? "{summary} — Drag to reorder · Click dot to bypass"
                       : "{summary} — Drag to reorder · Click dot to enable";
    }
    return enabled ? "{summary} — Click dot to bypass" : "{summary} — Click dot to enable";
}

struct NodeColors {
    Color fill;
    Color outline;
};

// `lit` means selected or hovered, and `dragged` marks the row whose floating copy follows the
// pointer. A bypassed node takes its colours from the palette alone, so its own colour does not
// show.
NodeColors node_colors(const SignalChainNode& node, const kavri::ThemePalette& p, bool lit, bool dragged) {
    if (!node.enabled) {
        return {kavri::scale_linear(p.window, dragged ? 0.4f : 0.85f), node.selected || lit ? p.weak_text : p.edge};
    }
    // Dragging is tested first, so the row left behind dims to 0.06 in both themes, even when
    // selected. Otherwise a hovered node on a dark theme gets 0.28 and a resting one 0.16.
    const float fill = dragged ? 0.06f : p.dark ? (lit ? 0.28f : 0.16f) : (lit ? 0.22f : 0.12f);
    const float outline = dragged ? 0.35f : node.selected ? 0.96f : 0.58f;
    return {kavri::scale_linear(node.color, fill), kavri::scale_linear(node.color, outline)};
}

// One detail line under the chain, wrapped to the available width.
void detail_text(kavri::KitContext& kit, std::string_view text, kavri::FontFamily family, float size, Color color) {
    ImFont* font = kit.fonts().font_for(family, size);
    if (font == nullptr) {
        font = ImGui::GetFont();
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui reads a wrap width of 0 as no wrapping at all, hence the floor of 1.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Measured with the same font, size and wrap width that AddText gets below. If they differed,
    // the reserved height would no longer match the drawn lines.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, width, begin, end);
    ImGui::ItemSize(ImVec2(width, extent.y));
    ImGui::GetWindowDrawList()->AddText(font, size, at, kavri::to_imgui_color(faded(color)), begin, end, width);
}

void show_details(kavri::KitContext& kit, std::span<const SignalChainNode> nodes, const kavri::ThemePalette& p) {
    // The first selected node wins, and with none selected the first node of the chain stands in.
    // `nodes` must not be empty because of front(); show_signal_chain checks that before calling.
    const auto selected = std::find_if(nodes.begin(), nodes.end(), [](const SignalChainNode& n) { return n.selected; });
    const SignalChainNode& node = selected != nodes.end() ? *selected : nodes.front();
    ImGui::Dummy({1.0f, 6.0f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::ItemSize(ImVec2(width, 1.0f));
    kavri::Painter::for_current_window().line({at.x, at.y + 0.5f}, {at.x + width, at.y + 0.5f}, {1.0f, faded(p.edge)});
    ImGui::Dummy({1.0f, 4.0f});
    detail_text(kit, node.name, kavri::FontFamily::Emphasis, 10.0f, kavri::ensure_text_contrast(node.color, p.surface));
    detail_text(kit, node.summary, kavri::FontFamily::Proportional, 11.0f, p.weak_text);
}

}  // namespace

void show_chain_endpoint(std::string_view label, Color color, const kavri::ThemePalette& palette) {
    // The width is estimated from the byte count instead of being measured. "INPUT" gives 5 × 6.4
    // + 24 = 56 and is raised to 76, ten bytes give 88, and from 14 bytes on the limit of 112
    // holds; paint_centred_text then fits the label into what remains.
    const float width = std::clamp(static_cast<float>(label.size()) * 6.4f + 24.0f, 76.0f, 112.0f);
    const Rect box = allocate_centred(width, 18.0f);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect(box, CornerRadius::same(5), faded(palette.window));
    painter.stroke_rect(box, CornerRadius::same(5), {1.0f, faded(kavri::scale_linear(color, 0.55f))},
                        kavri::StrokeSide::Inside);
    paint_centred_text(painter, box, label, {kavri::FontFamily::Proportional, 9.2f}, width - 8.0f,
                       faded(kavri::ensure_text_contrast(color, palette.window)));
}

void show_chain_connector(bool pulse, float phase, Color color, bool double_pulse) {
    const Rect r = allocate_centred(16.0f, 8.0f);
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const float x = (r.left + r.right) * 0.5f;
    // The dots move while audio flows: apart from the still pills around them.
    kavri::paint_apart(painter, [&] {
        // Without a pulse the line takes the theme's edge colour, and `color` is used only when
        // there is no kit context to read a theme from.
        if (!pulse) {
            const kavri::KitContext* kit = kavri::current_kit_context();
            const Color edge = kit != nullptr ? kavri::resolve_ui_theme(*kit).edge : color;
            painter.line({x, r.top}, {x, r.bottom}, {1.0f, faded(edge)});
            return;
        }
        painter.line({x, r.top}, {x, r.bottom}, {1.5f, faded(kavri::scale_linear(color, 0.45f))});
        // The second dot runs half a cycle after the first, and fmod wraps it back to the top.
        // With phase 0.7 on the 8 high row, the dots sit 5.6 and 1.6 below its top.
        for (const float offset : {0.0f, 0.5f}) {
            if (offset > 0.0f && !double_pulse) {
                break;
            }
            const float y = r.top + std::fmod(offset + phase, 1.0f) * r.height();
            painter.fill_circle({x, y}, 3.4f, faded(kavri::scale_linear(color, 0.28f)));
            painter.fill_circle({x, y}, 1.5f, faded(Color::rgb(0xFFFFFF)));
        }
    });
}

// Lays out one pill, handles its clicks and the start of a drag, then paints it. Clicks go into
// `response`, while a new drag goes into both `current_drag` and the stored UI state. The returned
// rect is needed for each node, painted or not, because list_drop_target matches rows to nodes by
// index.
Rect show_chain_node(const SignalChainSpec& spec, const SignalChainNode& node, const kavri::ThemePalette& p,
                     kavri::KitId chain_id, kavri::KitId drag_id, std::optional<std::uint64_t>& current_drag,
                     SignalChainResponse& response, const kavri::TextCatalog& catalog) {
    kavri::KitContext* kit = kavri::current_kit_context();
    const float width = std::max(ImGui::GetContentRegionAvail().x - 8.0f, 88.0f);
    const Rect rect = allocate_centred(width, node.enabled ? spec.node_height : spec.bypassed_node_height);
    if (kit == nullptr) {
        return rect;
    }
    // Ids come from the node's key and not from its position, so interaction state follows a node
    // when the chain is reordered. Keys must be unique within a chain, or two pills would share
    // their ids and both count as dragged.
    const kavri::KitId pill_id = chain_id.with("node").with(node.key);
    const float cy = centre_y(rect);
    const Point dot_centre{rect.left + 10.0f, cy};
    // The dot first: over its square it takes the pointer from the pill.
    const kavri::KitResponse dot =
        kavri::detail::interact_at(*kit, detail::ids_of(pill_id.with("pip")),
                                   {dot_centre.x - 8.0f, cy - 8.0f, dot_centre.x + 8.0f, cy + 8.0f},
                                   kavri::ButtonSense::ClickAndFocus)
            .response;
    const kavri::detail::Interaction in =
        kavri::detail::interact_at(*kit, detail::ids_of(pill_id), rect, kavri::ButtonSense::ClickAndFocus);
    const kavri::KitResponse& pill = in.response;
    kavri::report_button_info(*kit, pill, node.name, node.selected);

    // An empty `current_drag` also compares unequal to the key, so this runs once when the drag
    // starts and not again while it lasts. Setting the caller's variable makes the drag visible to
    // the rest of this pass; the stored copy carries it into the next one.
    if (spec.reorderable && pill.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && current_drag != node.key) {
        current_drag = node.key;
        kavri::write_ui_state<std::uint64_t>(*kit, drag_id, node.key);
        kit->request_repaint();
    }
    const bool dragged = current_drag == node.key;
    const bool hovered = pill.hovered || dot.hovered;
    if (dragged) {
        kit->set_cursor_role(kavri::CursorRole::Grabbing);
    } else if (hovered) {
        kit->set_cursor_role(spec.reorderable ? kavri::CursorRole::Grab : kavri::CursorRole::PointingHand);
    }

    const ImGuiIO& io = ImGui::GetIO();
    // On the frame of the release IsMouseDragging is already false because the button is up, but
    // the past-threshold test still knows how far the press travelled. That keeps a press that
    // wandered and came back from selecting the node. A simulated click has no pointer travel to
    // judge.
    const bool wandered = !pill.simulated_click && ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left);
    if (dot.clicked) {
        // The dot is checked before the pill, so a click on it toggles the node without selecting
        // it too.
        response.toggle = node.key;
    } else if (pill.clicked && !dragged && !wandered) {
        // A double click arrives as two clicks in separate passes: the first has count 1 and
        // selects, the second has count 2 and toggles. A third quick click has count 3 and selects
        // again.
        if (!pill.simulated_click && io.MouseClickedLastCount[ImGuiMouseButton_Left] == 2) {
            response.toggle = node.key;
        } else {
            response.select = node.key;
        }
    }
    // No tooltip while a drag is under way, as it would compete with the floating pill at the
    // pointer.
    if (hovered && !current_drag) {
        kavri::show_tooltip_text(kavri::translate_and_format(catalog, hover_template(node.enabled, spec.reorderable),
                                                             std::vector<kavri::MessageArg>{{"summary", node.summary}}));
    }
    // Only painting is skipped for a pill out of view; the interaction and the access report above
    // have already run.
    if (!in.visible) {
        return rect;
    }

    const kavri::Painter painter = kavri::Painter::for_current_window();
    const NodeColors colors = node_colors(node, p, node.selected || hovered, dragged);
    painter.fill_rect(rect, CornerRadius::same(5), faded(colors.fill));
    painter.stroke_rect(rect, CornerRadius::same(5),
                        {node.enabled && node.selected ? 1.4f : 1.0f, faded(colors.outline)},
                        kavri::StrokeSide::Inside);
    if (node.enabled) {
        painter.fill_circle(dot_centre, 4.4f, faded(kavri::scale_linear(node.color, 0.32f)));
        painter.fill_circle(dot_centre, 2.2f, faded(node.color));
    } else {
        painter.draw_list().AddCircle({dot_centre.x, dot_centre.y}, 2.4f, kavri::to_imgui_color(faded(p.weak_text)), 0,
                                      1.1f);
    }
    const float x = rect.left + 19.0f;
    const kavri::ElidedText label = kavri::layout_elided_text(
        painter, node.name, {kavri::FontFamily::Proportional, node.enabled ? 9.8f : 9.2f},
        std::max(rect.right - 8.0f - x, 24.0f));
    kavri::paint_text_galley(painter, x, cy - label.text.height * 0.5f, label.text,
                             faded(node.enabled ? kavri::ensure_text_contrast(node.color, p.surface) : p.weak_text));
    return rect;
}

// Expects `rows` from top to bottom and `dragged` as an index into them. The returned index is the
// position the node will have once it has been taken out of its old place, and `line_y` stays
// empty where the drop would change nothing.
ListDropTarget list_drop_target(std::span<const Rect> rows, std::size_t dragged, float pointer_y, float line_gap) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (centre_y(rows[i]) > pointer_y) {
            // The first row whose centre lies below the pointer marks the gap. Rows after the
            // dragged one move up by one when it is removed: dragging row 1 to the gap above row 3
            // gives index 2, while dragging row 3 to the gap above row 1 gives index 1.
            ListDropTarget t{dragged < i ? i - 1 : i, std::nullopt};
            // The gaps directly above and below the dragged row both lead back to its own index,
            // so neither gets a line.
            if (i != dragged && i != dragged + 1) {
                t.line_y = rows[i].top - line_gap;
            }
            return t;
        }
    }
    if (rows.empty()) {
        return {};
    }
    // The pointer is below the last centre, so the node goes to the end. If it is already the last
    // one, no line is shown.
    ListDropTarget t{rows.size() - 1, std::nullopt};
    if (t.index != dragged) {
        t.line_y = rows.back().bottom + line_gap;
    }
    return t;
}

void paint_drag_pill(const kavri::Painter& painter, Point origin, const SignalChainNode& node, Color fill, Color text) {
    // 118 × 22 must match the size given to the floating window in show_signal_chain, which clips
    // whatever reaches beyond it. The name is laid out without shortening, so a long one is cut
    // off there.
    const Rect pill{origin.x, origin.y, origin.x + 118.0f, origin.y + 22.0f};
    painter.fill_rect(pill, CornerRadius::same(6), fill);
    painter.stroke_rect(pill, CornerRadius::same(6), {1.5f, node.color}, kavri::StrokeSide::Inside);
    painter.fill_circle({pill.left + 10.0f, centre_y(pill)}, 2.5f, node.color);
    const kavri::LaidOutText name = kavri::layout_plain_text(painter, node.name, {kavri::FontFamily::Proportional, 10.0f});
    kavri::paint_text_galley(painter, pill.left + 18.0f, centre_y(pill) - name.height * 0.5f, name, text);
}

// Draws the chain from input to output and reports what the user asked for. The nodes are
// read-only here: the caller has to apply `toggle`, `select` and `move` to its own data before the
// next pass. The order matters, since the stored drag is read before the rows, the rows supply the
// rects for the drop target, and the drop is reported only after that target is known.
SignalChainResponse show_signal_chain(const SignalChainSpec& spec, std::span<const SignalChainNode> nodes,
                                      const kavri::TextCatalog& catalog) {
    SignalChainResponse response;
    kavri::KitContext* kit = kavri::current_kit_context();
    if (kit == nullptr) {
        return response;
    }
    const kavri::ThemePalette p = kavri::resolve_ui_theme(*kit);
    const kavri::TextCatalog texts = detail::in_active_language(catalog);
    const Color input = spec.input_color.value_or(p.accent);
    const Color output = spec.output_color.value_or(p.accent);
    const kavri::KitId chain_id = detail::ui_scoped_id(spec.id_source);
    const float phase = kavri::cycle_phase(spec.pulse_period, *kit, chain_id.with("pulse"), p.reduced_motion, spec.pulse);

    const kavri::KitId drag_id = chain_id.with("drag");
    std::optional<std::uint64_t> drag;
    if (spec.reorderable) {
        // The drag has to outlive this call, so the dragged node's key is kept in the UI state
        // under the chain's id and read back on each pass.
        drag = kavri::read_ui_state<std::uint64_t>(*kit, drag_id);
        // Neither down nor released on this frame means the release happened while the chain was
        // not looking, so the drag is dropped without a move. The release frame itself must not
        // count as lost, because the drop further down still needs the key.
        const bool button_lost = !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left);
        // The key is consumed only during a drag; otherwise Escape stays available to other
        // handlers.
        const bool escape = drag && kit->events().consume_key(kavri::Key::Escape);
        if (drag && (escape || button_lost)) {
            kavri::clear_ui_state<std::uint64_t>(*kit, drag_id);
            drag.reset();
            // Escape cancels the press as well, so the pill still held does not drag again.
            if (escape) ImGui::ClearActiveID();
        }
        if (drag) {
            kit->request_repaint();
        }
    }
    const std::optional<Point> pointer = kavri::latest_pointer_position(*kit);

    std::vector<Rect> pills;
    pills.reserve(nodes.size());
    // Only the vertical spacing changes, and it has to stay pushed until the last endpoint so that
    // the gaps between rows match.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kRowSpacing});
    // The group makes the whole flow count as a single item for the layout that follows.
    ImGui::BeginGroup();
    show_chain_endpoint(spec.input_label.value_or(kavri::translate_text(texts, "INPUT")), input, p);
    show_chain_connector(spec.pulse, phase, input, spec.double_pulse);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const SignalChainNode& node = nodes[i];
        // `drag` is passed by reference, so a drag that starts in this row is already known to the
        // rows below it and to the drop code after the loop.
        pills.push_back(show_chain_node(spec, node, p, chain_id, drag_id, drag, response, texts));
        // Each connector runs 0.08 of a cycle ahead of the one above, which makes the pulse look
        // like it travels. For the fourth node at phase 0.9 that is 0.24 + 0.9 = 1.14, wrapped to
        // 0.14. Behind a bypassed node the line stays still.
        show_chain_connector(spec.pulse && node.enabled, std::fmod(static_cast<float>(i) * 0.08f + phase, 1.0f),
                             node.color, spec.double_pulse);
    }
    if (nodes.empty()) {
        const std::string_view empty = spec.empty_text.value_or(kavri::translate_text(texts, "Empty chain"));
        const kavri::Painter painter = kavri::Painter::for_current_window();
        const kavri::TextFont font{kavri::FontFamily::Proportional, 10.5f};
        const float avail = ImGui::GetContentRegionAvail().x;
        const kavri::LaidOutText text = kavri::layout_plain_text(painter, empty, font);
        // The row is never wider than the space available; a longer text is shortened to that same
        // width when painted.
        const Rect row = allocate_centred(std::min(text.width, avail), text.height);
        paint_centred_text(painter, row, empty, font, avail, faded(p.weak_text));
        show_chain_connector(false, 0.0f, input, spec.double_pulse);
    }
    show_chain_endpoint(spec.output_label.value_or(kavri::translate_text(texts, "OUTPUT")), output, p);
    ImGui::EndGroup();
    ImGui::PopStyleVar();

    std::optional<ListDropTarget> target;
    // The key is looked up again on each pass because the caller may have reordered or removed
    // nodes. If the dragged node is gone, there is no target, no floating pill and no move on
    // release.
    const auto dragged =
        drag ? std::find_if(nodes.begin(), nodes.end(), [&](const SignalChainNode& n) { return n.key == *drag; })
             : nodes.end();
    if (dragged != nodes.end() && pointer) {
        target = list_drop_target(pills, static_cast<std::size_t>(dragged - nodes.begin()), pointer->y, kLineGap);
        // The dragged node was found, so `pills` has at least one entry for front() to return.
        if (target->line_y) {
            kavri::Painter::for_current_window().line({pills.front().left, *target->line_y},
                                                      {pills.front().right, *target->line_y}, {2.0f, faded(input)});
        }
        const kavri::ThemePalette whole = kavri::resolve_context_theme(*kit);
        // The chain's id is part of the window name, so two chains on screen do not share one
        // floating window.
        const std::string area = "##drag-pill-" + std::to_string(chain_id.with("drag-pill").value());
        // The pill is held near its middle: with the pointer at (300, 200) it covers (246, 188) to
        // (364, 210). paint_drag_pill below must be given the same origin, or its drawing would be
        // clipped by the window.
        ImGui::SetNextWindowPos({pointer->x - 54.0f, pointer->y - 12.0f});
        ImGui::SetNextWindowSize({118.0f, 22.0f});
        // No padding: the window clips its content half a padding inside its edge.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        // NoInputs lets the pointer reach the rows underneath, and the tooltip flag keeps the pill
        // above ordinary windows.
        ImGui::Begin(area.c_str(), nullptr,
                     ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                         ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                         ImGuiWindowFlags_NoFocusOnAppearing);
        // Begin has read both style values by now, so they are popped before anything is drawn
        // inside.
        ImGui::PopStyleVar(2);
        paint_drag_pill(kavri::Painter::for_current_window(), {pointer->x - 54.0f, pointer->y - 12.0f}, *dragged,
                        whole.raised, whole.text);
        ImGui::End();
    }
    // A release ends the drag whether or not there was a target. Dropping the node on its own
    // place still reports a move, with the index it already has.
    if (drag && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        if (target) {
            response.move = ChainMove{*drag, target->index};
        }
        kavri::clear_ui_state<std::uint64_t>(*kit, drag_id);
    }
    if (spec.show_details && !nodes.empty()) {
        show_details(*kit, nodes, p);
    }
    return response;
}

}  // namespace kavri_studio
