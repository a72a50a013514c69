/*
 * Draws a searchable list of keyboard shortcuts as a sheet. In each pass the body loads the stored
 * query and category, filters the groups with them, draws the search field, the chips and then
 * either the rows or an empty state, and stores the filter back at its end. The search field, the
 * chips and the clear button edit one filter object in place. A change in the field or the chips
 * filters again at once, so the list matches what was just typed or clicked. The stored filter is
 * cleared only after the sheet call, in the pass that reports the dialog closed.
 */
#include "kavri/dialogs/shortcuts_dialog.hpp"

// Sections: filter state and filtering; search and chips; rows; empty
// state; body and dialog.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "components/vertical_space.hpp"
#include "dialogs/shortcuts/lower_case.hpp"
#include "kavri/buttons.hpp"
#include "kavri/color.hpp"
#include "kavri/components/search_field.hpp"
#include "kavri/dialogs/dialog_motion.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/sheet_surface.hpp"
#include "kavri/dialogs/shortcut_keys.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/i18n/message_template.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr TextFont kLabelFont{FontFamily::Proportional, 12.5f};
constexpr TextFont kTitleFont{FontFamily::Emphasis, 11.5f};
constexpr TextFont kCountFont{FontFamily::Proportional, 10.5f};

// The result is a view into the caller's bytes, so it lives no longer than they do. Only ASCII
// white space counts, and blank input comes out empty.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// ImGui's id for a kit id under the current id stack.
ImGuiID imgui_id(KitId id) { return ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id.value()))); }

// An empty needle is found in any text, so a caller that wants "no query" to mean something else
// must test for it first.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Holds the sheet's dismissal under "dk-sc-close" and reports closed in the
// pass it was made; a pass without dismissal never closes.
struct CloseLatch {
    std::uint64_t pass = 0;
};
bool close_latch(KitContext& context, KitId dialog, bool dismissed) {
    const KitId id = dialog.with("dk-sc-close");
    // Written before the take below, so that a dismissal is reported by the same call that
    // receives it.
    if (dismissed) write_ui_state(context, id, CloseLatch{context.pass()});
    const std::optional<CloseLatch> held = take_ui_state<CloseLatch>(context, id);
    // Comparing the pass numbers keeps a record left from another pass from closing the sheet.
    return held.has_value() && held->pass == context.pass();
}

}  // namespace

// ---- filter state and filtering ----

ShortcutFilter load_shortcut_filter(const KitContext& context, KitId dialog, std::size_t group_count) {
    ShortcutFilter filter;
    if (auto q = read_ui_state<ShortcutQuery>(context, shortcut_query_id(dialog))) filter.query = std::move(q->text);
    if (auto c = read_ui_state<ShortcutCategory>(context, shortcut_category_id(dialog)); c && c->group) {
        // The index was stored in an earlier pass, and the caller may supply fewer groups now.
        // With 3 groups a stored index of 4 is dropped, and the filter falls back to no category
        // instead of hiding everything.
        if (*c->group < group_count) filter.category = c->group;
    }
    return filter;
}

// The query is stored as typed, not trimmed, so a space typed between two words is still there in
// the next pass. Query and category are separate records and are written together.
void store_shortcut_query(KitContext& context, KitId dialog, const ShortcutFilter& filter) {
    write_ui_state(context, shortcut_query_id(dialog), ShortcutQuery{filter.query});
    write_ui_state(context, shortcut_category_id(dialog), ShortcutCategory{filter.category});
}

// Keeps the groups and rows in their given order. The query is trimmed and lower-cased once and
// then looked for in the lower-cased texts, so " Copy " finds a row labelled "Copy line". Groups
// in which no row is kept are left out.
ShortcutFilterResult filter_shortcut_groups(std::span<const ShortcutGroup> groups, std::string_view query,
                                            std::optional<std::size_t> category) {
    const std::string needle = detail::lower_case(trim(query));
    ShortcutFilterResult result;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The category narrows the search as well: a query is looked up only inside the chosen
        // group.
        if (category && *category != g) continue;
        const ShortcutGroup& group = groups[g];
        // A hit in the title keeps all rows of the group. The empty needle is excluded here
        // because it would be found in every title.
        const bool title_hit = !needle.empty() && contains(detail::lower_case(group.title), needle);
        // The index g is the group's place in the unfiltered list. Row ids are built from it, so
        // they don't depend on how many groups before this one were filtered out.
        FilteredShortcutGroup kept{{}, group.title, group.icon, g};
        for (const ShortcutRow& row : group.rows) {
            std::string keys = format_modifier_label(row.keys);
            // A row can be found by its label, by its keys as they were given, or by its keys as
            // format_modifier_label writes them, so either spelling of a chord works.
            const bool keep = needle.empty() || title_hit || contains(detail::lower_case(row.label), needle) ||
                              contains(detail::lower_case(row.keys), needle) ||
                              contains(detail::lower_case(keys), needle);
            if (keep) kept.rows.push_back({std::move(keys), row.label});
        }
        // Dropping empty groups avoids headers with a count of 0. The body also relies on it: an
        // empty group list is its sign to show the empty state.
        if (!kept.rows.empty()) result.groups.push_back(std::move(kept));
    }
    return result;
}

// ---- search and chips ----

bool show_shortcut_search(KitId dialog, const KitDialogTexts& texts, std::string& query) {
    // The field's own id is a fixed string, so the dialog's id is pushed around it to keep the
    // fields of two dialogs apart.
    ImGui::PushID(static_cast<int>(imgui_id(dialog)));
    SearchField field;
    field.width = std::max(ImGui::GetContentRegionAvail().x, 180.0f);
    field.id = "dk-sc-search";
    // The field gets the address of the caller's string and edits it in place. The return value
    // only says whether the rows must be filtered again.
    field.text = &query;
    field.hint = texts.shortcuts_filter_hint();
    field.clear_label = texts.clear();
    const bool changed = show_search_field(field).changed;
    ImGui::PopID();
    return changed;
}

// At most one category is chosen at a time. Clicking another chip replaces the choice, and
// clicking the chosen chip removes it, which shows all groups again.
bool show_shortcut_category_chips(std::span<const ShortcutGroup> groups, std::optional<std::size_t>& category) {
    bool changed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, 6.0f});
    // Taken before the first chip, because the cursor and the remaining width change as chips are
    // placed.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ChipSpec chip;
        chip.label = groups[g].title;
        chip.remove_tooltip = "Remove";
        // With no category chosen the optional is empty and equals no index, so no chip is
        // selected.
        chip.selected = category == g;
        chip.leading_icon = groups[g].icon;
        ImGui::PushID(static_cast<int>(g));
        const ChipResponse r = show_remove_button(chip);
        ImGui::PopID();
        if (r.response.clicked) {
            // Chips drawn earlier in this loop still show the old choice. The body therefore asks
            // for a repaint when this function returns true.
            category = chip.selected ? std::nullopt : std::optional<std::size_t>(g);
            changed = true;
        }
        // Wrap before the next chip when it would pass the right edge.
        if (g + 1 < groups.size()) {
            // The next chip isn't laid out yet, so its width is estimated as its title plus a flat
            // 48. With the right edge at 400, a chip ending at 300 and a title 60 wide, 300 + 6 +
            // 108 is 414, so the next chip starts a new line.
            const float next = measure_text_width(Painter::for_current_window(), groups[g + 1].title,
                                                  {FontFamily::Proportional, 12.0f}) + 48.0f;
            if (r.response.rect.right + 6.0f + next <= right) ImGui::SameLine();
        }
    }
    ImGui::PopStyleVar();
    return changed;
}

// ---- rows ----

float shortcut_key_column(float available_width, float widest_chord) {
    // The column takes 46 percent of the width, held between 156 and 276, and then shrinks to the
    // widest chord, though not below 80. A width of 500 gives 230, and with a widest chord of 120
    // the column becomes 120, which leaves more room for the labels.
    const float column = std::clamp(std::max(available_width, 240.0f) * 0.46f, 156.0f, 276.0f);
    return std::min(column, std::max(widest_chord, 80.0f));
}

void show_shortcut_group_header(const FilteredShortcutGroup& group, Color icon_color, Color title_color) {
    const Painter painter = Painter::for_current_window();
    const LaidOutText title = layout_plain_text(painter, group.title, kTitleFont);
    const LaidOutText count = layout_plain_text(painter, std::to_string(group.rows.size()), kCountFont);
    // Read before the Dummy, which moves the cursor on. Everything below is painted at fixed
    // offsets from this point.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // The tallest of icon, title and count sets the height, and all three are centred on its
    // middle line.
    const float height = std::max({13.0f, title.height, count.height});
    ImGui::Dummy({width, height});
    const float mid = at.y + height / 2.0f;
    draw_icon(group.icon, painter, {at.x + 8.0f, mid - 6.5f, at.x + 21.0f, mid + 6.5f}, detail::faded(icon_color));
    paint_text_galley(painter, at.x + 27.0f, mid - title.height / 2.0f, title, detail::faded(title_color));
    // The count is right-aligned, ending 8 before the edge. It counts the rows left after
    // filtering, not all rows of the group.
    paint_text_galley(painter, at.x + width - 8.0f - count.width, mid - count.height / 2.0f, count,
                      detail::faded(scale_opacity(title_color, 0.72f)));
}

void show_shortcut_rows(KitContext& context, std::span<const FilteredShortcutGroup> groups,
                        const ThemePalette& palette, KitId dialog, float key_column) {
    const Painter painter = Painter::for_current_window();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const FilteredShortcutGroup& group = groups[g];
        // The rule goes between groups, so there is none above the first one.
        if (g > 0) {
            detail::space_below_last_item(8.0f);
            add_horizontal_rule(palette);
            detail::space_below_last_item(10.0f);
        }
        show_shortcut_group_header(group, palette.accent_text, palette.weak_text);
        detail::space_below_last_item(4.0f);
        // Only the vertical spacing is tightened, and only around the rows. The pop after the row
        // loop restores it before the next rule and header.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
        for (std::size_t r = 0; r < group.rows.size(); ++r) {
            const FilteredShortcutRow& row = group.rows[r];
            const KitId row_id = dialog.with("dk-sc-row").with(std::uint64_t{group.source_index}).with(std::uint64_t{r});
            const float width = std::max(ImGui::GetContentRegionAvail().x, 220.0f);
            const float chord = measure_key_chord(row.keys);
            // The label gets what the key column and the margins leave. With a width of 500 and a
            // key column of 180 that is 500 - 16 - 180 - 20 = 284.
            const float label_limit = std::max(width - 16.0f - key_column - 20.0f, 100.0f);
            // The label must be wrapped before the row is placed, because the number of lines
            // decides the row's height.
            const std::vector<LaidOutText> lines = detail::layout_wrapped_text(painter, row.label, kLabelFont, label_limit);
            float label_height = 0.0f;
            for (const LaidOutText& line : lines) label_height += line.height;
            // Two lines of 15 make a row of 42, while a single one would give 27 and is raised to
            // 32.
            const float height = std::max(label_height + 12.0f, 32.0f);
            const detail::WidgetIds ids{imgui_id(row_id), row_id};
            const detail::Interaction hit = detail::interact(context, ids, width, height, ButtonSense::Hover);
            const Rect rect = hit.response.rect;
            context.report_access_node({row_id, AccessRole::ListItem, std::string(row.label), row.keys, false, true, rect});
            const float t = dialog_hover_progress(context, row_id, hit.response.hovered);
            // Below this the highlight would be invisible, so rows at rest skip the fill.
            if (t > 0.005f) {
                // The highest alpha of the highlight, scaled by the hover progress: half-way in a
                // dark theme gives 100.
                const float scale = palette.dark ? 200.0f : 180.0f;
                painter.fill_rect(rect, CornerRadius::same(7),
                                  detail::faded(with_alpha(palette.control, clamp_byte(std::round(t * scale)))));
            }
            const float mid = (rect.top + rect.bottom) / 2.0f;
            float y = mid - label_height / 2.0f;
            for (const LaidOutText& line : lines) {
                paint_text_galley(painter, rect.left + 8.0f, y, line, detail::faded(palette.text));
                y += line.height;
            }
            const float cell_right = rect.right - 8.0f;
            // A chord narrower than the column gets a cell of its own width, which puts it at the
            // right edge. If the measured width isn't finite, the full column is used.
            const float wanted = std::isfinite(chord) ? std::min(key_column + 8.0f, chord) : key_column + 8.0f;
            // The cell never starts closer than 10 to the label's area. In a row from 0 to 500
            // with a label limit of 284 that bound is 302, while a chord 120 wide starts at 492 -
            // 120 = 372.
            const float cell_left = std::max(cell_right - wanted, rect.left + 8.0f + label_limit + 10.0f);
            const Rect cell{cell_left, mid - 12.0f, cell_left + std::max(cell_right - cell_left, 40.0f), mid + 12.0f};
            // Painting the chord moves the cursor into the cell. It is put back afterwards so that
            // the next row follows the row item and not the chord.
            const ImVec2 resume = ImGui::GetCursorScreenPos();
            // A chord wider than its cell is cut off instead of running over the row's edge.
            // Intersecting with the current clip rectangle keeps it inside the scrolling list too.
            ImGui::PushClipRect({cell.left, cell.top}, {cell.right, cell.bottom}, true);
            ImGui::SetCursorScreenPos({cell.left, cell.top});
            paint_key_chord(row.keys, palette, t);
            ImGui::PopClipRect();
            ImGui::SetCursorScreenPos(resume);
        }
        ImGui::PopStyleVar();
    }
}

// ---- empty state ----

void show_shortcut_empty_state(KitContext& context, std::string_view message, ShortcutFilter& filter,
                               const KitDialogTexts& texts) {
    const Painter painter = Painter::for_current_window();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float left = ImGui::GetCursorScreenPos().x;
    // Moves only the horizontal position, measured from the left edge saved above. Each item needs
    // its own call, since ImGui returns to the line start after an item.
    const auto centre_next = [&](float item) { ImGui::SetCursorScreenPos({left + (width - item) / 2.0f, ImGui::GetCursorScreenPos().y}); };
    const ThemePalette palette = resolve_ui_theme(context);
    ImGui::BeginGroup();
    ImGui::Dummy({width, 28.0f});
    centre_next(22.0f);
    const ImVec2 icon = ImGui::GetCursorScreenPos();
    ImGui::Dummy({22.0f, 22.0f});
    draw_icon(1, painter, {icon.x, icon.y, icon.x + 22.0f, icon.y + 22.0f},
              detail::faded(scale_opacity(palette.weak_text, 0.65f)));
    detail::space_below_last_item(8.0f);
    const LaidOutText text = layout_plain_text(painter, message, kLabelFont);
    // The text is measured unwrapped. A short message is centred by its own width, while a long
    // one takes the full width and wraps.
    centre_next(std::min(text.width, width));
    // The extra 1 keeps a message that just fits from wrapping through rounding.
    const Rect shown = detail::show_wrapped_text(message, kLabelFont, std::min(text.width + 1.0f, width),
                                                 detail::faded(palette.weak_text));
    context.report_access_node({detail::widget_ids("dk-sc-empty").kit, AccessRole::Label, std::string(message), {},
                                false, true, shown});
    // The button appears only when there is something to clear. A query of blanks doesn't count,
    // as the filter ignores it, so a dialog without any shortcuts shows the message alone.
    if (!trim(filter.query).empty() || filter.category) {
        detail::space_below_last_item(10.0f);
        const ButtonSpec clear = secondary_button(texts.clear());
        centre_next(measure_text_width(painter, clear.label, {FontFamily::Proportional, 12.0f}) + 24.0f);
        if (show_text_button(clear).clicked) {
            // This changes the caller's filter, which the body stores right afterwards. The rows
            // of this pass were already filtered, so the full list appears with the repaint.
            filter.query.clear();
            filter.category.reset();
            context.request_repaint();
        }
    }
    ImGui::Dummy({width, 24.0f});
    ImGui::EndGroup();
}

// ---- body and dialog ----

void show_shortcuts_body(KitContext& context, KitId dialog, std::span<const ShortcutGroup> groups,
                         const KitDialogTexts& texts) {
    const ThemePalette palette = resolve_ui_theme(context);
    ShortcutFilter filter = load_shortcut_filter(context, dialog, groups.size());
    // Filtered with the stored values first, and again below only when the field or a chip changed
    // them.
    ShortcutFilterResult result = filter_shortcut_groups(groups, filter.query, filter.category);
    if (show_shortcut_search(dialog, texts, filter.query)) {
        result = filter_shortcut_groups(groups, filter.query, filter.category);
    }
    // With a single group there is nothing to choose between, so the chips are left out.
    if (groups.size() > 1) {
        detail::space_below_last_item(7.0f);
        if (show_shortcut_category_chips(groups, filter.category)) {
            result = filter_shortcut_groups(groups, filter.query, filter.category);
            context.request_repaint();
        }
    }
    detail::space_below_last_item(10.0f);
    add_horizontal_rule(palette);
    detail::space_below_last_item(8.0f);
    if (!result.groups.empty()) {
        float widest = 0.0f;
        for (const FilteredShortcutGroup& g : result.groups) {
            for (const FilteredShortcutRow& row : g.rows) {
                // The widest chord over all shown groups sets one column width, so the labels wrap
                // at the same place in every group. A width that is not a number is ignored.
                const float w = measure_key_chord(row.keys);
                if (!std::isnan(w)) widest = std::max(widest, w);
            }
        }
        const float key_column = shortcut_key_column(ImGui::GetContentRegionAvail().x, widest);
        const float screen = ImGui::GetIO().DisplaySize.y;
        // The list is as high as its rows were in the last pass, up to the cap.
        const KitId list = dialog.with("dk-sc-list");
        // Leaves 250 of the screen's height for the rest: 700 gives 450, 900 stops at 560, and 500
        // is held at 320. Longer lists scroll.
        const float cap = std::clamp(screen - 250.0f, 320.0f, 560.0f);
        const float height = std::min(read_surface_measure(context, list).value_or(cap), cap);
        // The height is kept at 1 or more because ImGui reads a child height of 0 as "fill the
        // remaining space".
        ImGui::BeginChild(imgui_id(list), {0.0f, std::max(height, 1.0f)}, false,
                          ImGuiWindowFlags_NoBackground);
        // Cursor positions inside a child include its scroll offset, so the difference is the full
        // height of the rows however far the list is scrolled.
        const float top = ImGui::GetCursorPosY();
        show_shortcut_rows(context, result.groups, palette, dialog, key_column);
        store_surface_measure(context, list, ImGui::GetCursorPosY() - top);
        ImGui::EndChild();
    } else {
        // A view into filter.query. The message below is built as a string of its own, because the
        // clear button in the empty state empties that query.
        const std::string_view needle = trim(filter.query);
        // With a blank query only the category can have hidden rows, so there is no text to quote.
        // Otherwise the trimmed query is shown in the case it was typed.
        const std::string message = needle.empty()
                                        ? std::string(texts.no_results())
                                        : fill_placeholder(texts.shortcuts_no_match(), "query", needle);
        show_shortcut_empty_state(context, message, filter, texts);
    }
    // Stored last, so that edits by the field, the chips and the clear button are all in it.
    store_shortcut_query(context, dialog, filter);
}

bool show_shortcuts_dialog(KitContext& context, const ShortcutsDialogSpec& spec) {
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    const SheetOutcome outcome =
        show_sheet_shortcuts(context, spec.id, spec.title, spec.subtitle, spec.width, [&]() -> SheetBodyCodes {
            // A 12-point margin on every side of the body.
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            // Indent moves only the left edge. The right margin is made by narrowing the window's
            // own rectangles, and both are restored below, as anything drawn later in this window
            // would otherwise stay 12 narrower.
            const float right = window->ContentRegionRect.Max.x;
            const float work_right = window->WorkRect.Max.x;
            window->ContentRegionRect.Max.x -= 12.0f;
            window->WorkRect.Max.x -= 12.0f;
            ImGui::Indent(12.0f);
            detail::space_below_last_item(12.0f);
            show_shortcuts_body(context, spec.id, spec.groups, texts);
            detail::space_below_last_item(12.0f);
            ImGui::Unindent(12.0f);
            window->ContentRegionRect.Max.x = right;
            window->WorkRect.Max.x = work_right;
            return {};
        });
    if (!close_latch(context, spec.id, outcome.dismissed)) return false;
    // Must come after the sheet call: the body stores the filter as it runs and would undo an
    // earlier clear.
    clear_shortcut_filter(context, spec.id);
    return true;
}

}  // namespace kavri
