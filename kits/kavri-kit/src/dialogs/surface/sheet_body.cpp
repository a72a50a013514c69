/*
 * Lays out the body of the start sheet from top to bottom: title and subtitle, hint, action tiles,
 * then the section of recent entries. show_sheet_body finds the kit context and theme, sets
 * spacing and item width, and collects one result for the pass. The tile choice comes back through
 * show_sheet_title_block, and the recent choice from the clear button or the list callback. No
 * state is kept here between passes, so the caller has to act on a result in the pass that returns
 * it.
 */
#include "kavri/dialogs/sheet_body.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "components/vertical_space.hpp"
#include "dialogs/startup/recent_caption.hpp"
#include "kavri/buttons.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

// Tile i of the record, clicked or not.
bool show_start_tile(const ThemePalette& palette, const StartRecord& start, std::size_t i, float width) {
    return show_action_tile(palette, start.list_id.with("action").with(std::uint64_t{i}), start.actions[i].tile, width);
}

std::optional<std::string> show_start_tiles(const ThemePalette& palette, const StartRecord& start, float width) {
    std::optional<std::string> chosen;
    // A lone tile takes the whole width instead of half a row, and at least 200 points even where
    // less is available.
    if (start.actions.size() == 1) {
        if (show_start_tile(palette, start, 0, std::max(width, 200.0f))) {
            chosen = start.actions[0].value;
        }
        return chosen;
    }
    // Two columns with a gap of 10: a width of 410 gives 200 each. The floor of 120 wins in narrow
    // places, so at a width of 200 a row still takes 250 and runs past it.
    const float column = std::max(std::round((width - 10.0f) / 2.0f), 120.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10.0f, 10.0f});
    for (std::size_t i = 0; i < start.actions.size(); ++i) {
        // Odd tiles join the row of the tile before them. With three tiles the last stands alone
        // in the left column, still at column width.
        if (i % 2 == 1) {
            ImGui::SameLine();
        }
        // The loop does not stop at a click, because the tiles after it must still be laid out in
        // this pass.
        if (show_start_tile(palette, start, i, column)) {
            chosen = start.actions[i].value;
        }
    }
    ImGui::PopStyleVar();
    return chosen;
}

}  // namespace

std::optional<std::string> show_sheet_title_block(const ThemePalette& palette, const StartSheetHeader& header,
                                                  const StartRecord& start) {
    const float width = ImGui::GetContentRegionAvail().x;
    // Leaves 96 points free to the right of the texts: 400 gives 304. Below 256 the floor of 160
    // holds instead.
    const float title_width = std::max(width - 96.0f, 160.0f);
    ImGui::BeginGroup();
    // Only the vertical gap between title and subtitle changes. It is popped before the hint and
    // tiles, which set their own distances.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 5.0f});
    detail::show_wrapped_text(header.title, {FontFamily::Emphasis, 16.5f}, title_width,
                              detail::faded(header.title_color));
    if (header.subtitle) {
        detail::show_wrapped_text(*header.subtitle, {FontFamily::Proportional, 12.5f}, title_width,
                                  detail::faded(header.subtitle_color));
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // The hint stands outside the title group and uses the full width, not the narrower title
    // width.
    if (start.hint) {
        detail::space_below_last_item(10.0f);
        detail::show_wrapped_text(*start.hint, {FontFamily::Proportional, 12.0f}, std::max(width, 1.0f),
                                  detail::faded(palette.weak_text));
    }
    std::optional<std::string> chosen;
    if (!start.actions.empty()) {
        detail::space_below_last_item(14.0f);
        chosen = show_start_tiles(palette, start, width);
    }
    return chosen;
}

SheetBodyResult show_sheet_body(float spacing, const StartSheetHeader& header, const StartRecord& start,
                                const KitDialogTexts& texts, const RecentListView& recent_list) {
    SheetBodyResult result;
    KitContext* kit = current_kit_context();
    // Returns before anything is pushed, so there is no style, group or width to undo.
    if (kit == nullptr) {
        return result;
    }
    const ThemePalette palette = resolve_ui_theme(*kit);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing, spacing});
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width);
    result.action = show_sheet_title_block(palette, header, start);
    // With no recent entries the caption, the clear button and the list are all left out, and the
    // callback is not called.
    if (!start.recent.empty()) {
        detail::space_below_last_item(16.0f);
        detail::show_recent_caption(texts.recent(), header.caption_color);
        if (start.can_clear) {
            ImGui::SameLine();
            ButtonSpec clear = ghost_button(texts.clear_recent());
            clear.size = ButtonSize::Small;
            if (show_text_button(clear).clicked) {
                result.recent.kind = RecentSectionResult::Kind::Clear;
            }
        }
        detail::space_below_last_item(6.0f);
        if (recent_list) {
            ImGui::BeginGroup();
            // A path returned here replaces a Clear set above, so the result carries one recent
            // action at most.
            if (auto path = recent_list(palette, start)) {
                result.recent = {RecentSectionResult::Kind::Open, std::move(*path)};
            }
            ImGui::EndGroup();
        }
    }
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    return result;
}

}  // namespace kavri
