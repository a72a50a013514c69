// The search field: layout, keys, clear button and the painted frame around
// the editor of dialogs/stage.

#include "kavri/components/search_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "dialogs/stage/search_field_editor.hpp"
#include "kavri/animation.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/icons.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr IconId kSearchIcon = 1;
constexpr IconId kClearIcon = 76;
constexpr TextFont kKeyCapFont{FontFamily::Monospace, 10.5f};

// The cap grows leftwards from `right` and is centred on `cy`; it is the text plus 12, but at
// least 22, so 18 wide text gives 30 and 6 wide text gives 22. The face stops 1.5 above the base,
// which leaves a strip of the base showing as the lower edge of the key.
void paint_key_cap(const Painter& painter, const ThemePalette& p, const LaidOutText& text, float right, float cy) {
    const float w = std::max(text.width + 12.0f, 22.0f);
    const Rect cap{right - w, cy - 9.5f, right, cy + 9.5f};
    const Rect face{cap.left, cap.top, cap.right, cap.bottom - 1.5f};
    const CornerRadius r = CornerRadius::same(5);
    const Color base = p.dark ? scale_opacity(p.edge, 125.0f / 255.0f) : mix_color(p.edge, p.weak_text, 0.32f);
    const Color fill = p.dark ? mix_color(p.raised, p.control, 0.42f) : p.raised;
    const Color outline = p.dark ? mix_color(p.edge, Color{255, 255, 255, 255}, 0.14f) : mix_color(p.edge, p.weak_text, 0.28f);
    const std::uint8_t white = p.dark ? 26 : 200;
    painter.fill_rect(cap, r, detail::faded(base));
    painter.fill_rect(face, r, detail::faded(fill));
    painter.stroke_rect(face, r, {1.0f, detail::faded(outline)}, StrokeSide::Inside);
    painter.line({cap.left + 4.0f, cap.top + 1.0f}, {cap.right - 4.0f, cap.top + 1.0f},
                 {1.0f, detail::faded(Color{white, white, white, white})});
    paint_text_galley(painter, (face.left + face.right - text.width) / 2.0f, (face.top + face.bottom - text.height) / 2.0f,
                      text, detail::faded(mix_color(p.text, p.weak_text, 0.28f)));
}

// Notes the composition events of this frame under "ime-composition".
void record_composition(KitContext& context, KitId input) {
    // The last composition event of the frame decides the stored value, and a frame without one
    // leaves it as it was. An update with empty text counts as not running, so a start followed by
    // such an update stores false.
    for (const InputEvent& e : context.events().events()) {
        if (const auto* c = std::get_if<CompositionEvent>(&e)) {
            const bool running = (c->phase == CompositionEvent::Phase::Start || c->phase == CompositionEvent::Phase::Update) &&
                                 !(c->phase == CompositionEvent::Phase::Update && c->text.empty());
            write_ui_state<bool>(context, input.with("ime-composition"), running);
        }
    }
}

struct FrameLook {
    Rect rect;
    std::uint8_t radius = 5;
    float focus = 0.0f;
    bool enabled = true;
};

// `focus` runs from 0 to 1 and blends outline, icon and line width together, so a half-finished
// animation gives a half-tinted frame. The glow goes down first because the fill then covers its
// inner part.
void paint_search_frame(const Painter& painter, const ThemePalette& p, const FrameLook& f) {
    const Color fill = !f.enabled ? p.surface : p.dark ? mix_color(p.window, p.surface, 0.34f) : p.raised;
    const Color outline = mix_color(mix_color(fill, p.edge, p.dark ? 0.45f : 0.55f), p.accent, f.focus);
    const CornerRadius r = CornerRadius::same(f.radius);
    if (f.focus > 0.02f && f.enabled) {
        // The opacity of the glow follows the focus: 0.5 gives 19 and 1.0 gives the full 38.
        const auto a = static_cast<std::uint8_t>(std::lround(38.0f * f.focus));
        const Color glow = color_from_unmultiplied(outline.r, outline.g, outline.b, a);
        painter.stroke_rect(f.rect.expanded(1.5f), CornerRadius::same(static_cast<std::uint8_t>(f.radius + 2)),
                            {3.0f, detail::faded(glow)}, StrokeSide::Middle);
    }
    painter.fill_rect(f.rect, r, detail::faded(fill));
    if (p.dark && f.enabled) {
        const float y = f.rect.bottom - 0.5f;
        // The line starts and ends one radius in from the sides, which keeps it off the rounded
        // corners.
        painter.line({f.rect.left + f.radius, y}, {f.rect.right - f.radius, y}, {1.0f, detail::faded(Color{0, 0, 0, 12})});
    }
    // The width goes from 1 at no focus to 1.5 at full focus, 1.25 halfway. Stroking inside keeps
    // the outer size of the field the same throughout.
    painter.stroke_rect(f.rect, r, {f.focus * 1.5f + (1.0f - f.focus), detail::faded(outline)}, StrokeSide::Inside);
    const float cy = (f.rect.top + f.rect.bottom) / 2.0f;
    const float cx = f.rect.left + 15.0f;
    const Color icon = f.enabled ? mix_color(p.weak_text, p.accent, f.focus) : scale_opacity(p.weak_text, 0.6f);
    draw_icon(kSearchIcon, painter, {cx - 7.25f, cy - 7.25f, cx + 7.25f, cy + 7.25f}, detail::faded(icon));
}

}  // namespace

// The three explicit sizes ignore `large_controls`; only Auto leaves the switch and follows it,
// ending at the Medium or the Small numbers.
SearchFieldMetrics search_field_metrics(ButtonSize size, bool large_controls) {
    switch (size) {
    case ButtonSize::Small: return {24.0f, 12.0f, 5};
    case ButtonSize::Medium: return {28.0f, 13.0f, 5};
    case ButtonSize::Large: return {34.0f, 13.5f, 6};
    case ButtonSize::Auto: break;
    }
    return large_controls ? SearchFieldMetrics{28.0f, 13.0f, 5} : SearchFieldMetrics{24.0f, 12.0f, 5};
}

// Shared by Escape and the clear button. It neither reports the change nor moves the kit focus, so
// both callers set `changed` and ask for the focus themselves.
void clear_search_text(KitContext& context, KitId input, std::string& text) {
    text.clear();
    // ImGui keeps its own copy of the text, cursor and selection while the editor is active.
    detail::release_search_field_editor();
    // The composition, if any, ended with the text it was composing into.
    clear_ui_state<bool>(context, input.with("ime-composition"));
}

// Empty until a composition event has been recorded, and again after the text was cleared; the
// callers here take that as no composition running.
std::optional<bool> read_ime_composition(const KitContext& context, KitId input) {
    return read_ui_state<bool>(context, input.with("ime-composition"));
}

// The node carries the id of the whole field, but its rectangle and enabled state come from the
// editor's response.
void describe_search_field(KitContext& context, KitId id, std::string_view name, const KitResponse& editor,
                           std::string_view value) {
    context.report_access_node(
        {id, AccessRole::TextInput, std::string(name), std::string(value), false, editor.enabled, editor.rect});
}

// The order matters: space is reserved, Escape is handled, then the editor runs, then the buttons,
// and the frame is painted once the focus is settled. The caller owns the string behind
// `field.text`, which is edited in place; without it or a current context nothing is drawn and an
// empty response comes back.
SearchFieldResponse show_search_field(const SearchField& field) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr || field.text == nullptr) {
        return {};
    }
    std::string& text = *field.text;
    const ThemePalette palette = resolve_ui_theme(*kit);
    const SearchFieldMetrics m = search_field_metrics(field.size, palette.large_controls);
    const detail::WidgetIds ids = detail::widget_ids(field.id);
    const KitId id = ids.kit;
    const KitId input = id.with("input");
    const KitId edit = id.with("edit");
    const bool enabled = detail::region_enabled();
    const Painter painter = Painter::for_current_window();

    const float preferred = field.width.value_or(280.0f);
    const float region = ImGui::GetContentRegionAvail().x;
    float width = 0.0f;
    if (std::isfinite(region)) {
        const float avail = std::max(region, 24.0f);
        // The lower bound is cut to the available width because std::clamp needs its bounds in
        // order. With 200 available the default 280 becomes 200; with 50 available both bounds are
        // 50. A NaN width takes all the room.
        width = std::clamp(std::isnan(preferred) ? avail : preferred, std::min(72.0f, avail), avail);
    } else {
        width = std::max(preferred, 72.0f);
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect rect{at.x, at.y, at.x + width, at.y + m.height};
    ImGui::ItemSize(ImVec2(width, m.height));
    ImGui::ItemAdd(ImRect({rect.left, rect.top}, {rect.right, rect.bottom}), ids.imgui);
    // The editor and the buttons are placed over the field; the layout goes on after the field.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Only the cursor fields the field restores are kept: a copy of the whole
    // layout state would copy its ImGui vectors too.
    const ImGuiWindowTempData& dc = window->DC;
    const struct {
        ImVec2 cursor_pos, cursor_pos_prev_line, prev_line_size, cursor_max_pos;
        float prev_line_text_base_offset;
    } layout{dc.CursorPos, dc.CursorPosPrevLine, dc.PrevLineSize, dc.CursorMaxPos, dc.PrevLineTextBaseOffset};

    SearchFieldResponse out;
    // Set when Escape must leave the field focused. It makes the editor take the focus again
    // below, and it stops a deactivation in the same frame from giving up the kit focus.
    bool focus_editor = false;
    // A disabled field is not registered as focusable, so the composition and Escape steps are
    // skipped for it too.
    const bool focused_before = enabled && kit->focus().add_focusable(edit);
    if (focused_before) {
        record_composition(*kit, input);
    }
    // The key is only looked at here, not consumed, since a running composition has first claim on
    // it. Otherwise a plain Escape clears the text and keeps the focus, and the next one, on the
    // empty field, gives the focus up.
    if (focused_before && kit->events().key_pressed(Key::Escape)) {
        if (read_ime_composition(*kit, input).value_or(false)) {
            focus_editor = true;  // the composition takes the key; the field keeps the focus
        } else if (kit->events().consume_key_with(Key::Escape, Modifiers::None)) {
            if (!text.empty()) {
                clear_search_text(*kit, input, text);
                out.changed = true;
                focus_editor = true;
            } else {
                kit->focus().surrender(edit);
                detail::release_search_field_editor();
            }
        }
        // Reached for each Escape press seen while focused, also one with modifiers that was not
        // consumed above. It has to come before the editor is shown, as ImGui text inputs react to
        // Escape themselves.
        detail::hide_escape_from_editor();
    }

    // Worked out after the Escape step, so text cleared by the key in this frame already shows no
    // button.
    const bool clear_shown = width >= 52.0f && !text.empty();
    const bool cap_given = field.shortcut_hint.has_value() && !field.shortcut_hint->empty();
    const LaidOutText cap = cap_given ? layout_plain_text(painter, *field.shortcut_hint, kKeyCapFont) : LaidOutText{};
    // The clear button takes precedence over the key cap. For cap text 18 wide this reserves 40;
    // the painted cap is 30 wide and ends 6 from the edge, so 4 remain between it and the editor.
    const float reserve = clear_shown ? 28.0f : cap_given ? std::max(cap.width + 10.0f, 20.0f) + 12.0f : 8.0f;
    const float lead = width >= 64.0f ? 28.0f : 4.0f;
    // The editor keeps a width of 24 even in the narrowest field. At width 280 with no text and no
    // hint it spans 28 to 272; at width 24 the lead is dropped and it spans the whole field.
    const float editor_left = std::min(rect.right - 24.0f, rect.left + lead);
    const Rect editor{editor_left, rect.top, std::min(rect.right, std::max(rect.right - reserve, editor_left + 24.0f)),
                      rect.bottom};

    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter layers;
    // The frame depends on the focus, which is known only after the editor and buttons have run.
    // They draw into channel 1, the frame goes into channel 0 later, and the merge puts channel 0
    // underneath.
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    const bool ime = read_ime_composition(*kit, input).value_or(false);
    // The kit focus is pushed to the editor each frame, except during a composition. The flag is
    // read afresh because the Escape step may have cleared it.
    const bool sync_focus = kit->focus().has(edit) && !ime;
    const detail::EditorResult ed =
        detail::show_search_field_editor(ids.imgui, text, field.hint, editor, m.text_size, palette.text,
                                         palette.weak_text, focus_editor || sync_focus);
    out.response = ed.response;
    // The response carries the id that holds the kit focus, not the ImGui item of the field.
    out.response.id = edit;
    out.changed = out.changed || ed.changed;
    // Here the kit focus follows the editor, the opposite direction to `sync_focus`: activation
    // claims it, and deactivation drops it only if this field still has it.
    if (ed.activated) {
        kit->focus().request(edit);
    } else if (ed.deactivated && !focus_editor && kit->focus().has(edit)) {
        kit->focus().surrender(edit);
    }

    if (clear_shown) {
        const float cx = rect.right - 14.0f;
        const float cy = (rect.top + rect.bottom) / 2.0f;
        // The target is 20 by 20 and ends 4 from the right edge, so it fits in the 28 reserved for
        // it.
        const Rect box{cx - 10.0f, cy - 10.0f, cx + 10.0f, cy + 10.0f};
        const KitId clear_id = id.with("clear");
        const detail::Interaction c =
            detail::interact_at(*kit, {clear_id.imgui_id(), clear_id}, box, ButtonSense::ClickAndFocus);
        kit->report_access_node({clear_id, AccessRole::Button, std::string(field.clear_label), "", false, enabled, box});
        // The editor was already drawn with the old text in this frame, so a repaint is requested
        // to show the field empty.
        if (c.response.clicked && enabled) {
            clear_search_text(*kit, input, text);
            out.changed = true;
            consume_activation_keys(*kit, c.response);
            kit->focus().request(edit);
            kit->request_repaint();
        }
        if (c.visible) {
            if (c.response.hovered || c.response.focused) {
                painter.fill_circle({cx, cy}, 8.5f, detail::faded(palette.control));
            }
            if (c.response.focused) {
                painter.stroke_rect({cx - 8.5f, cy - 8.5f, cx + 8.5f, cy + 8.5f}, CornerRadius::same(9),
                                    {1.25f, detail::faded(palette.accent)}, StrokeSide::Middle);
            }
            draw_icon(kClearIcon, painter, {cx - 6.0f, cy - 6.0f, cx + 6.0f, cy + 6.0f},
                      detail::faded(c.response.hovered ? palette.text : palette.weak_text));
        }
        if (c.response.hovered && !field.clear_label.empty()) {
            show_tooltip_text(field.clear_label);
        }
    }
    // The strip left of the editor, search icon included, acts as part of the field. The focus
    // requested here reaches the editor on the next frame through `sync_focus`.
    const KitId lead_id = id.with("lead");
    const detail::Interaction l = detail::interact_at(*kit, {lead_id.imgui_id(), lead_id},
                                                      {rect.left, rect.top, editor.left, rect.bottom}, ButtonSense::Click);
    if (l.response.clicked && enabled) {
        kit->focus().request(edit);
    }

    // Read after all the requests above, so a click in this frame starts the focus animation at
    // once.
    out.focused = enabled && kit->focus().has(edit);
    const float t = animate_toggle(palette, *kit, id.with("focus"), out.focused, 0.14f, Easing::EaseOutCubic).value;
    layers.SetCurrentChannel(list, 0);
    paint_search_frame(painter, palette, {rect, m.radius, t, enabled});
    // Cap and clear button share the right end, so the cap appears only while the button is
    // absent.
    if (!clear_shown && width >= 96.0f && cap_given) {
        ImGui::PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
        paint_key_cap(painter, palette, cap, rect.right - 6.0f, (rect.top + rect.bottom) / 2.0f);
        ImGui::PopClipRect();
    }
    layers.Merge(list);
    describe_search_field(*kit, id, field.accessible_name.value_or(field.hint), out.response, text);
    // Placing the editor and buttons moved the cursor, so it goes back to where the reserved item
    // left it. The maximum extent is merged instead of restored, which keeps any growth they
    // caused.
    window->DC.CursorPos = layout.cursor_pos;
    window->DC.CursorPosPrevLine = layout.cursor_pos_prev_line;
    window->DC.PrevLineSize = layout.prev_line_size;
    window->DC.PrevLineTextBaseOffset = layout.prev_line_text_base_offset;
    window->DC.CursorMaxPos = ImMax(layout.cursor_max_pos, window->DC.CursorMaxPos);
    return out;
}

}  // namespace kavri
