// The select's trigger and its popup.

#include "kavri/components/select.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "components/finite_setter.hpp"
#include "dialogs/stage/select_popup_body.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/search_field.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/menu/menu_style.hpp"
#include "kavri/surface_paint.hpp"
#include "kavri/text_layout.hpp"
#include "menu/menu_popup.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kDisabledOpacity = 0.45f;
constexpr IconId kChevronUp = 4;
constexpr IconId kChevronDown = 5;
constexpr std::uint8_t kPopupRadius = 10;

// Escape closes the popup unless the filter field has text to clear first
// or an input-method composition takes the key.
bool escape_closes(KitContext& kit, KitId popup, const Select& select) {
    // The key press is only looked at here and consumed on the last line, so when this function
    // answers false, Escape is still in the event list for the filter field.
    if (!kit.events().key_pressed(Key::Escape)) {
        return false;
    }
    if (select.filter && select.filter->text != nullptr) {
        if (!select.filter->text->empty()) {
            return false;
        }
        // PushOverrideID puts the popup's id on the ImGui stack unhashed, so "search" is derived
        // under the popup and not under whichever scope happens to be active. The id must match
        // the one the filter's input uses, or a running composition goes unnoticed.
        ImGui::PushOverrideID(popup.imgui_id());
        const KitId input = detail::widget_ids("search").kit.with("input");
        ImGui::PopID();
        if (read_ime_composition(kit, input).value_or(false)) {
            return false;
        }
    }
    return kit.events().consume_key_with(Key::Escape, Modifiers::None);
}

}  // namespace

Select select_with_width(Select select, float w) {
    detail::set_finite_at_least(select.width, w, 72.0f);
    return select;
}

Select select_with_popup_width(Select select, float w) {
    detail::set_finite_at_least(select.popup_width, w, 140.0f);
    return select;
}

std::shared_ptr<const ThemeStyle> select_popup_style(const KitContext& context, const ThemePalette& palette) {
    // Starts from a copy of the region's style, applies the menu modifier, then sets the select's
    // own padding, rounding and colours. The order matters: moving the modifier last would let it
    // overwrite these values.
    auto style = std::make_shared<ThemeStyle>(context.region_style());
    menu_style_modifier(palette)(*style);
    style->imgui.WindowPadding = {5.0f, 5.0f};
    style->imgui.PopupRounding = kPopupRadius;
    set_style_color(style->imgui, ImGuiCol_PopupBg, palette.raised);
    set_style_color(style->imgui, ImGuiCol_Border, palette.edge);
    style->kit.popup_shadow = elevation_shadow(palette.dark, 2);
    return style;
}

void paint_select_trigger(KitContext& context, const Painter& painter, const ThemePalette& p, const TriggerLook& look) {
    const bool enabled = detail::region_enabled();
    // An open trigger counts as hovered, so its fill stays highlighted while the pointer is over
    // the popup. A disabled one never heads towards the hovered look.
    const float h = detail::hover_progress(context, p, look.id, enabled && (look.open || look.hovered));
    const float opacity = enabled ? 1.0f : kDisabledOpacity;
    const auto fade = [&](Color c) { return scale_opacity(detail::faded(c), opacity); };
    const Rect& rect = look.rect;
    const CornerRadius radius = CornerRadius::same(look.radius);
    const Color base = p.dark ? mix_color(p.raised, p.control, 0.72f) : p.raised;
    const Color fill = mix_color(base, p.control, 0.7f * h);
    const bool accent = look.focused || look.open;
    if (enabled) {
        paint_shadow(painter, rect, radius, elevation_shadow(p.dark, 0));
        if (accent) {
            paint_focus_ring(painter, rect, radius, p.accent);
        }
    }
    painter.fill_rect(rect, radius, fade(fill));
    const std::uint8_t white = p.dark ? 14 : 80;
    paint_inner_highlight(painter, rect, radius, fade(Color{white, white, white, white}));
    const Stroke border = accent ? Stroke{1.5f, fade(p.accent)}
                                 : Stroke{1.0f, fade(mix_color(base, p.edge, p.dark ? 0.36f : 0.48f))};
    painter.stroke_rect(rect, radius, border, StrokeSide::Inside);

    // The outer clip keeps everything inside the trigger, and the nested one below ends the label
    // 26 points before the right edge. The chevron spans 21 to 7 points from that edge, so a long
    // label is cut 5 points short of it.
    ImGui::PushClipRect({rect.left, rect.top}, {rect.right, rect.bottom}, true);
    const float cy = (rect.top + rect.bottom) / 2.0f;
    float x = rect.left + 10.0f;
    const Color text = look.has_selection ? p.text : p.weak_text;
    if (look.icon != kNoIcon) {
        draw_icon(look.icon, painter, {x, cy - 7.5f, x + 15.0f, cy + 7.5f}, fade(text));
        x += 21.0f;
    }
    const LaidOutText label = layout_plain_text(painter, look.label, {FontFamily::Proportional, look.label_size});
    // The max keeps the clip from turning inside out on a very narrow trigger. At a width of 72
    // with an icon, the label starts at 31 and is cut at 46.
    ImGui::PushClipRect({x, rect.top}, {std::max(rect.right - 26.0f, x), rect.bottom}, true);
    paint_text_galley(painter, x, cy - label.height / 2.0f, label, fade(text));
    ImGui::PopClipRect();
    const float cx = rect.right - 14.0f;
    draw_icon(look.open ? kChevronUp : kChevronDown, painter, {cx - 7.0f, cy - 7.0f, cx + 7.0f, cy + 7.0f},
              fade(p.weak_text));
    ImGui::PopClipRect();
}

// Runs the trigger and its popup for one pass: interact, open or close, show the body, then report
// and paint the trigger. The response is the trigger's, with `changed` taken from the popup body.
// Without a current context nothing is drawn and an empty response comes back.
KitResponse show_select_popup(const Select& select, SelectSelection& selection, std::span<const SelectOption> options) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return {};
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const detail::WidgetIds ids = detail::widget_ids(select.id);
    const KitId popup = ids.kit.with("popup");
    const bool enabled = detail::region_enabled();
    // The popup body is skipped for a disabled region, so a popup left open from an earlier pass
    // has to be closed here.
    if (!enabled && detail::popup_is_open(popup)) {
        detail::close_popup(*kit, popup);
    }

    const SearchFieldMetrics m = search_field_metrics(select.size, palette.large_controls);
    const float preferred = select.width.value_or(180.0f);
    const float available = ImGui::GetContentRegionAvail().x;
    // A NaN width means "fill the available space"; otherwise the smaller of the two wins, with 72
    // as the floor. The default 180 becomes 120 in a 120-point region and 72 in a 50-point one,
    // where it overflows.
    const float width = std::max(std::isnan(preferred) ? available : std::min(available, preferred), 72.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect rect{at.x, at.y, at.x + width, at.y + m.height};
    ImGui::ItemSize(ImVec2(width, m.height));
    // A press outside an open popup closes it before the release, so the
    // trigger acts on the press.
    const detail::Interaction it = detail::interact_at(*kit, ids, rect, ButtonSense::ClickAndFocus, true);
    KitResponse response = it.response;

    // The selection is an index into `options`. One past the end is treated as no choice, so the
    // placeholder shows instead of reading out of bounds; the caller's selection is not reset.
    const bool valid = selection && *selection < options.size();
    const SelectOption* chosen = valid ? &options[static_cast<std::size_t>(*selection)] : nullptr;
    // The label is a view fixed before the popup body runs, so a row chosen in this pass appears
    // on the trigger in the next one. The text behind it must stay alive until the end of this
    // function.
    const std::string_view label = chosen != nullptr   ? chosen->label
                                   : select.placeholder ? *select.placeholder
                                                        : translate_text(kit_text_catalog(*kit), "select.prompt");
    const IconId icon = chosen != nullptr && chosen->icon != kNoIcon ? chosen->icon : select.icon;
    // ImGui closes an open popup at the press outside it before the trigger
    // runs: a press on the trigger then only closes.
    const KitId open_id = popup.with("open-at");
    // Holds the last pass in which the popup was seen open. If it says 41 and the press arrives in
    // pass 42, the popup was open just before the press, so the press must not reopen it. In pass
    // 43 the mark is stale and a press opens the popup normally.
    const std::optional<std::uint64_t> open_at = read_ui_state<std::uint64_t>(*kit, open_id);
    const bool was_open = detail::popup_is_open(popup) || (open_at && *open_at + 1 == kit->pass());

    if (enabled && response.clicked) {
        // Done before the popup body, which can run later in this same pass and would otherwise
        // see the key that activated the trigger.
        consume_activation_keys(*kit, response);
        if (was_open) {
            detail::close_popup(*kit, popup);
        } else {
            // The filter text belongs to the caller and outlives the popup, so it is emptied here
            // to start each opening with a blank query.
            if (select.filter && select.filter->text != nullptr) {
                select.filter->text->clear();
            }
            detail::open_popup(*kit, popup);
        }
        kit->request_repaint();
    }

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Without an explicit width the popup is at least 220 wide, even under a 180-point trigger.
    // Both cases are capped by the display: at 200 points across, the limit is 176, and it does
    // not fall below 140.
    const float popup_width =
        std::min(select.popup_width.value_or(std::max(width, 220.0f)), std::max(display.x - 24.0f, 140.0f));
    if (enabled) {
        const bool closed = show_select_options_scoped(*kit, palette, [&] {
            detail::PopupPlacement placement;
            placement.anchor = rect;
            placement.flip_above = true;
            placement.width = popup_width;
            // Nothing was begun in this case, so the lambda must leave without reaching EndPopup.
            if (!detail::begin_popup_window(popup, placement, elevation_shadow(palette.dark, 2))) {
                return false;
            }
            const bool opening = ImGui::IsWindowAppearing();
            // Checked before the body so that the filter field inside it does not get to the key
            // first.
            bool close = escape_closes(*kit, popup, select);
            const SelectFilter* filter = select.filter ? &*select.filter : nullptr;
            const detail::SelectBodyResult body = detail::show_select_popup_body(
                *kit, popup, popup_width, filter, options, selection, palette, opening && !close);
            response.changed = body.changed;
            // `chosen` and `changed` differ: picking the row that is already selected closes the
            // popup without reporting a change.
            close = close || body.chosen;

            const Painter painter = Painter::for_current_window();
            const std::uint8_t white = palette.dark ? 24 : 150;
            // Passing false replaces the window's own clip with the whole display, since the inner
            // clip could cut off a highlight drawn along the popup's edge.
            painter.draw_list().PushClipRect({0.0f, 0.0f}, display, false);
            paint_inner_highlight(painter, detail::current_window_rect(), CornerRadius::same(kPopupRadius),
                                  Color{white, white, white, white});
            painter.draw_list().PopClipRect();
            if (close) {
                // ImGui closes the popup being built, so this call has to come before EndPopup.
                ImGui::CloseCurrentPopup();
                kit->request_repaint();
            }
            ImGui::EndPopup();
            return close;
        });
        // Closing by Escape or by a choice hands focus back to the trigger, but only if something
        // holds focus at that point.
        if (closed && kit->focus().focused().has_value()) {
            kit->focus().request(response.id);
        }
    }

    // Read again because the steps above may have opened or closed the popup. The mark is renewed
    // on each pass that ends with it open, which is what the `was_open` test relies on.
    const bool open = detail::popup_is_open(popup);
    if (open) {
        write_ui_state<std::uint64_t>(*kit, open_id, kit->pass());
    }
    kit->report_access_node({response.id, AccessRole::ComboBox, std::string(label), "", open, enabled, rect});
    // Only painting depends on visibility; the access node above is reported for a trigger
    // scrolled out of view as well.
    if (it.visible) {
        paint_select_trigger(*kit, Painter::for_current_window(), palette,
                             {rect, response.id, m.radius, m.text_size, open, response.hovered,
                              response.focused, chosen != nullptr, icon, label});
    }
    return response;
}

}  // namespace kavri
