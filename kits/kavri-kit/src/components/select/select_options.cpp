// The select's option list: rows, the scroll area and Up/Down stepping.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/select/select_option_slot.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/select.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kRowSpacing = 2.0f;
constexpr float kListMaxHeight = 256.0f;
constexpr float kDisabledOpacity = 0.45f;
constexpr IconId kCheckIcon = 131;

float row_height(const SelectOption& option) { return option.description ? 40.0f : 28.0f; }

// Adds up the row heights and the gaps between them. Two plain rows and one with a description
// give 28 + 28 + 40 + 2 × 2 = 100.
float rows_height(std::span<const SelectRow> rows) {
    float h = 0.0f;
    for (const SelectRow& r : rows) {
        h += row_height(*r.option);
    }
    // The empty case is split off because size() is unsigned, and subtracting 1 from zero would
    // wrap to a huge number.
    return rows.empty() ? 0.0f : h + kRowSpacing * static_cast<float>(rows.size() - 1);
}

bool holds(const SelectSelection& selection, std::uint64_t key) { return selection && *selection == key; }

void paint_option(const Painter& painter, const ThemePalette& p, const SelectOption& option, const KitResponse& r,
                  bool selected) {
    const float opacity = option.enabled ? 1.0f : kDisabledOpacity;
    const auto fade = [&](Color c) { return scale_opacity(detail::faded(c), opacity); };
    const Rect& rect = r.rect;
    const CornerRadius radius = CornerRadius::same(6);
    // Hover and focus replace the fill and side bar of a selected row. Such a row is still
    // recognisable by its text colour and check mark.
    if (r.hovered || r.focused) {
        painter.fill_rect(rect, radius, fade(p.accent_tint));
    } else if (selected) {
        painter.fill_rect(rect, radius, fade(scale_opacity(p.accent_tint, 0.55f)));
        // The bar is 10 points shorter than the row: 18 in a plain row, 30 in one with a
        // description.
        const float h = std::max(rect.height() - 10.0f, 8.0f);
        const float cy = (rect.top + rect.bottom) / 2.0f;
        painter.fill_rect({rect.left + 2.5f, cy - h / 2.0f, rect.left + 5.0f, cy + h / 2.0f}, CornerRadius::same(1.5f),
                          fade(p.accent));
    }
    if (r.focused) {
        // Pulled in by half a point so that a 1-point stroke centred on the edge stays within the
        // row and is not cut at the list's border.
        painter.stroke_rect(rect.expanded(-0.5f), CornerRadius::same(5), {1.0f, fade(p.accent)}, StrokeSide::Middle);
    }

    const Color text = selected ? p.accent_text : p.text;
    float x = rect.left + 8.0f;
    if (option.icon != kNoIcon) {
        const float cy = (rect.top + rect.bottom) / 2.0f;
        draw_icon(option.icon, painter, {x, cy - 7.5f, x + 15.0f, cy + 7.5f}, fade(text));
        x += 22.0f;
    }
    // The 24 points on the right are kept free whether or not the row is selected, so selecting it
    // does not change where its text is cut. The check mark spans 20.25 to 5.75 points from the
    // edge.
    const float room = std::max(rect.right - 24.0f - x, 8.0f);
    const LaidOutText label = layout_plain_text(painter, option.label, {FontFamily::Proportional, 13.0f});
    const LaidOutText description =
        option.description ? layout_plain_text(painter, *option.description, {FontFamily::Proportional, 11.0f})
                           : LaidOutText{};
    ImGui::PushClipRect({x, rect.top}, {x + room, rect.bottom}, true);
    if (option.description) {
        paint_text_galley(painter, x, rect.top + 5.0f, label, fade(text));
        paint_text_galley(painter, x, rect.top + 22.0f, description, fade(p.weak_text));
    } else {
        paint_text_galley(painter, x, (rect.top + rect.bottom - label.height) / 2.0f, label, fade(text));
    }
    ImGui::PopClipRect();
    if (selected) {
        const float cx = rect.right - 13.0f;
        const float cy = (rect.top + rect.bottom) / 2.0f;
        draw_icon(kCheckIcon, painter, {cx - 7.25f, cy - 7.25f, cx + 7.25f, cy + 7.25f}, fade(p.accent_text));
    }
    // Text wider than `room` is cut by the clip above, so hovering shows it in full, with the
    // description on a second line.
    if (r.hovered && (label.width > room || description.width > room)) {
        std::string tip(option.label);
        if (option.description) {
            tip.append("\n").append(*option.description);
        }
        show_tooltip_text(tip);
    }
}

// Scrolls the list `height` high so that the selected row is in view, or to
// the top when it is not listed.
void reveal_selected_row(std::span<const SelectRow> rows, const SelectSelection& selection, float height) {
    // Offsets are rebuilt from the row heights and kRowSpacing, not read from ImGui, so they hold
    // only while the rows are laid out with the same values.
    float top = 0.0f;
    for (const SelectRow& r : rows) {
        if (holds(selection, r.key)) {
            const float bottom = top + row_height(*r.option);
            const float y = ImGui::GetScrollY();
            // Scrolls by the least amount needed and leaves a row that is fully in view alone.
            // With plain rows in a 256-point list, the eleventh spans 300 to 328, so from scroll 0
            // the list moves to 72.
            if (top < y) {
                ImGui::SetScrollY(top);
            } else if (bottom > y + height) {
                ImGui::SetScrollY(bottom - height);
            }
            return;
        }
        top += row_height(*r.option) + kRowSpacing;
    }
    ImGui::SetScrollY(0.0f);
}

}  // namespace

namespace detail {

Interaction show_select_option_slot(KitContext& context, const WidgetIds& ids, float width, float height,
                                    bool enabled) {
    return with_enabled(enabled, [&] { return interact(context, ids, width, height, ButtonSense::ClickAndFocus); });
}

}  // namespace detail

// Shows one row and applies a click to `selection`. `clicked` is set for a click on any enabled
// row, `changed` only if that row was not already selected.
OptionResult show_select_option(KitContext& context, const SelectRow& row, SelectSelection& selection,
                                const ThemePalette& palette) {
    const SelectOption& option = *row.option;
    // The id comes from the row's key and not its position, so a row keeps its identity when
    // filtering moves it. The scope is needed only while the ids are derived, hence the immediate
    // pop.
    ImGui::PushID(static_cast<int>(row.key));
    const detail::WidgetIds ids = detail::widget_ids("option");
    ImGui::PopID();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const detail::Interaction it =
        detail::show_select_option_slot(context, ids, width, row_height(option), option.enabled);
    const KitResponse& r = it.response;
    const bool selected = holds(selection, row.key);
    context.report_access_node(
        {r.id, AccessRole::ListItem, std::string(option.label), "", selected, r.enabled && option.enabled, r.rect});
    OptionResult out;
    if (r.clicked && r.enabled && option.enabled) {
        out.clicked = true;
        out.changed = !selected;
        selection = row.key;
        consume_activation_keys(context, r);
    }
    if (it.visible) {
        // The selection is tested again because the click above may have just changed it; the row
        // then shows as selected in the same pass.
        paint_option(Painter::for_current_window(), palette, option, r, holds(selection, row.key));
    }
    return out;
}

OptionResult show_select_option_rows(KitContext& context, std::span<const SelectRow> rows, SelectSelection& selection,
                                     const ThemePalette& palette) {
    // This vertical gap must equal the one counted in rows_height and reveal_selected_row, or the
    // list height and scroll targets drift from the real rows.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, kRowSpacing});
    OptionResult out;
    // The loop goes on after a click, since the remaining rows still have to be laid out and
    // painted in this pass.
    for (const SelectRow& row : rows) {
        const OptionResult r = show_select_option(context, row, selection, palette);
        out.clicked = out.clicked || r.clicked;
        out.changed = out.changed || r.changed;
    }
    ImGui::PopStyleVar();
    return out;
}

OptionResult show_select_options(KitContext& context, KitId parent, std::span<const SelectRow> rows,
                                 SelectSelection& selection, const ThemePalette& palette, bool reveal_selection) {
    // Eight plain rows need 238 points and fit; nine need 268, so the list stops at 256 and
    // scrolls.
    const float height = std::min(rows_height(rows), kListMaxHeight);
    // Seeding the hash with the parent's id gives each popup its own scroll area, independent of
    // the current ImGui id stack.
    const ImGuiID scroll = ImHashStr("options-scroll", 0, parent.imgui_id());
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    OptionResult out;
    if (ImGui::BeginChild(scroll, {std::max(ImGui::GetContentRegionAvail().x, 1.0f), std::max(height, 1.0f)}, false)) {
        out = show_select_option_rows(context, rows, selection, palette);
        // Runs inside the child so that the scroll calls reach the list and not the popup around
        // it.
        if (reveal_selection) {
            reveal_selected_row(rows, selection, height);
        }
    }
    // ImGui needs EndChild even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    return out;
}

// Moves the selection with plain Up or Down, skipping disabled rows and wrapping at both ends.
// Returns true only when the selection really changed.
bool select_option_keys(KitContext& context, std::span<const SelectRow> rows, SelectSelection& selection) {
    std::vector<std::uint64_t> keys;
    for (const SelectRow& r : rows) {
        if (r.option->enabled) {
            keys.push_back(r.key);
        }
    }
    // Leaves before any key is consumed, so with no enabled row the arrows stay available to
    // others.
    if (keys.empty()) {
        return false;
    }
    InputEventList& events = context.events();
    int step = 0;
    if (events.consume_key_with(Key::Down, Modifiers::None)) {
        step = 1;
    } else if (events.consume_key_with(Key::Up, Modifiers::None)) {
        step = -1;
    } else {
        return false;
    }
    const auto found = selection ? std::find(keys.begin(), keys.end(), *selection) : keys.end();
    std::uint64_t next = 0;
    if (found != keys.end()) {
        const auto n = static_cast<std::ptrdiff_t>(keys.size());
        // Adding n keeps the left side non-negative, since the C++ remainder takes the sign of the
        // dividend. With four keys, Up from index 0 gives (0 - 1 + 4) % 4 = 3, and Down from index
        // 3 gives (3 + 1 + 4) % 4 = 0.
        next = keys[static_cast<std::size_t>(((found - keys.begin()) + step + n) % n)];
    } else {
        // Reached when nothing is selected, or when the selected row is disabled or not among
        // `rows`. Down then enters at the first enabled row and Up at the last.
        next = step > 0 ? keys.front() : keys.back();
    }
    // With a single enabled row the step wraps onto itself: the key is used up but no change is
    // reported.
    if (holds(selection, next)) {
        return false;
    }
    selection = next;
    return true;
}

}  // namespace kavri
