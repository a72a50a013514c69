/*
 * Builds the start-up stage inside a sheet: hero, optional hint, action tiles in pairs, recent
 * files and a footer with the buttons. The sheet gets the body and the footer as callbacks, and
 * both write into one shared decision, which stays at None until something is chosen. Each part
 * overwrites that decision on a click, so the last one to report in a pass wins. Dismissing the
 * sheet counts as the primary choice if nothing else was chosen.
 */
#include "kavri/dialogs/startup_stage.hpp"

// Sections: hero; tiles; recent files; footer; the stage in its sheet.

#include <imgui.h>

#include <algorithm>

#include "components/modal/surface_frame.hpp"
#include "components/vertical_space.hpp"
#include "dialogs/startup/recent_caption.hpp"
#include "kavri/components/action_tile.hpp"
#include "kavri/components/badge.hpp"
#include "kavri/dialogs/action_tile_grid.hpp"
#include "kavri/dialogs/recent_file_row.hpp"
#include "kavri/dialogs/sheet_instances.hpp"
#include "kavri/dialogs/sheet_surface.hpp"
#include "kavri/dialogs/stage_text.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/buttons/button_widget.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr float kTileGap = 10.0f;

// Any emphasis other than zero makes the tile an emphasised one; the amount makes no difference
// here.
ActionTileSpec tile_of(const StartupAction& action) {
    return {action.label, action.description, action.icon, action.emphasis != 0};
}

// Reports the last item to accessibility.
void report_node(KitId id, AccessRole role, std::string_view label, bool selected) {
    if (KitContext* kit = current_kit_context()) {
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        kit->report_access_node({id, role, std::string(label), {}, selected, true, {lo.x, lo.y, hi.x, hi.y}});
    }
}

}  // namespace

// ---- hero ----

void show_startup_title(const StartupStageSpec& spec, const ThemePalette& palette, Color name_color, Tone badge_tone) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8.0f, 4.0f});
    ImGui::BeginGroup();
    const Painter painter = Painter::for_current_window();
    const LaidOutText name = layout_plain_text(painter, spec.product_name, {FontFamily::Emphasis, 19.5f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({name.width, name.height});
    paint_text_galley(painter, at.x, at.y, name, detail::faded(name_color));
    if (spec.version) {
        ImGui::SameLine();
        // Centres the badge on the name, taking it as 22 high: a name 26 high moves it down by 2,
        // a lower one leaves it at the top.
        ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, at.y + std::max((name.height - 22.0f) / 2.0f, 0.0f)});
        const std::string badge = "v" + *spec.version;
        show_tone_callout(palette, kNoIcon, badge, badge_tone, false, 0.0f);
        // Has to follow the badge directly, because the reported rectangle is that of the last
        // item.
        report_node(spec.id.with("version"), AccessRole::Label, badge, false);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void show_startup_hero(const StartupStageSpec& spec, const ThemePalette& palette) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {14.0f, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    // A custom mark takes precedence over the icon.
    paint_icon_badge(palette, spec.mark ? BadgeContent(spec.mark) : BadgeContent(spec.icon), 50.0f, spec.tone, false,
                     0.0f);
    ImGui::SameLine();
    // Read after SameLine, so it is the width left beside the badge and not that of the whole row.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
    std::optional<std::string_view> note;
    if (spec.subtitle) note = *spec.subtitle;
    show_startup_hero_text_column(
        width, [&] { show_startup_title(spec, palette, palette.text, spec.tone); }, note, palette.weak_text);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// ---- tiles ----

void show_action_tile_pair(KitId stage, std::size_t row, const StartupAction& first, const StartupAction* second,
                           const ThemePalette& palette, StartupDecision& decision) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    // Two tiles share the width less the gap: 410 gives 200 each. A tile without a partner fills
    // the row.
    const float tile = second != nullptr ? std::max((width - kTileGap) / 2.0f, 0.0f) : width;
    ImGui::BeginGroup();
    const StartupAction* pair[2] = {&first, second};
    for (std::size_t k = 0; k < 2 && pair[k] != nullptr; ++k) {
        if (k > 0) ImGui::SameLine(0.0f, kTileGap);
        // Row and column give back the action's index in the full list, for example 3 for the
        // second tile of row 1, so ids do not repeat between rows.
        if (show_action_tile(palette, action_tile_id(stage, row * 2 + k), tile_of(*pair[k]), tile)) {
            decision = {StartupDecision::Kind::Action, pair[k]->id};
        }
    }
    ImGui::EndGroup();
}

// ---- recent files ----

void show_recent_list(const ThemePalette& palette, KitId dialog, std::span<const std::string> recent,
                      StartupDecision& decision) {
    // Without vertical spacing the rows, dividers and rules touch each other.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    ImGui::BeginGroup();
    add_horizontal_rule(palette);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (i > 0) add_soft_divider(palette);
        // The id uses the position and not the path, so a path listed twice still gives two
        // separate rows.
        if (show_recent_file_row(palette, dialog.with("recent").with(std::uint64_t{i}), recent[i])) {
            decision = {StartupDecision::Kind::Recent, recent[i]};
        }
    }
    add_horizontal_rule(palette);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void show_clear_recent_button(const ButtonSpec& button, StartupDecision& decision) {
    if (show_text_button(button).clicked) decision = {StartupDecision::Kind::ClearRecent, {}};
}

// ---- footer ----

void show_startup_footer_buttons(std::string_view primary, std::optional<std::string_view> secondary, float right,
                                 StartupDecision& decision) {
    constexpr float kGap = 8.0f;
    const ButtonSpec first = primary_button(primary);
    const std::optional<ButtonSpec> other =
        secondary ? std::optional<ButtonSpec>(secondary_button(*secondary)) : std::nullopt;
    // Right to left: the primary at the right edge, the secondary before it.
    // The row is placed by its width in the last pass (estimated in the first).
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID measured = ImGui::GetID("startup-footer-buttons");
    // Used only until a measured width is stored: buttons of 100 and 80 with the gap make 188.
    const float estimate = text_button_width(first) + (other ? text_button_width(*other) + kGap : 0.0f);
    const float total = storage.GetFloat(measured, estimate);
    ImGui::SameLine(0.0f, 0.0f);
    // With the right edge at 600 and a total of 188 the row starts at 412. It never starts left of
    // the cursor, which keeps it from running over the checkbox.
    const float start = std::max(right - total, ImGui::GetCursorScreenPos().x);
    ImGui::SetCursorScreenPos({start, ImGui::GetCursorScreenPos().y});
    // The item spacing has to equal the gap counted in the estimate, or the first pass would miss
    // the right edge.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, ImGui::GetStyle().ItemSpacing.y});
    if (other) {
        if (show_text_button(*other).clicked) decision = {StartupDecision::Kind::Secondary, {}};
        ImGui::SameLine();
    }
    if (show_text_button(first).clicked) decision = {StartupDecision::Kind::Primary, {}};
    // The primary button is the last item, so its right edge less the start is the width of the
    // whole row, gap included. The next pass places the row by it, which also follows a changed
    // label.
    storage.SetFloat(measured, ImGui::GetItemRectMax().x - start);
    ImGui::PopStyleVar();
}

void show_startup_footer(const StartupStageSpec& spec, const KitDialogTexts& texts, Color text_color, float width,
                         StartupDecision& decision) {
    const float right = ImGui::GetCursorScreenPos().x + width;
    ImGui::BeginGroup();
    if (spec.show_on_launch != nullptr) {
        const std::string label(texts.show_on_launch());
        ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(detail::faded(text_color)));
        ImGui::Checkbox(label.c_str(), spec.show_on_launch);
        ImGui::PopStyleColor();
        // Reported after the checkbox has run, so the state already includes a click made in this
        // pass.
        report_node(spec.id.with("show-on-launch"), AccessRole::CheckBox, label, *spec.show_on_launch);
    } else {
        // An empty item for the button row's SameLine to continue from when there is no checkbox.
        ImGui::Dummy({0.0f, 0.0f});
    }
    std::optional<std::string_view> secondary;
    // An absent label means no secondary button, while an empty one asks for the default text. For
    // the primary only an absent label brings the default, since that button is always shown.
    if (spec.secondary_label) secondary = spec.secondary_label->empty() ? texts.try_demo() : *spec.secondary_label;
    show_startup_footer_buttons(spec.primary_label ? std::string_view(*spec.primary_label) : texts.start_blank(),
                                secondary, right, decision);
    ImGui::EndGroup();
}

// ---- the stage in its sheet ----

StartupDecision show_startup_stage(KitContext& context, const StartupStageSpec& spec) {
    const KitDialogTexts& texts = hosted_chrome_strings(context);
    // Lives outside the callbacks and is captured by reference, so it must outlast the sheet call
    // below.
    StartupDecision decision;
    const auto body = [&]() -> SheetBodyCodes {
        const ThemePalette palette = resolve_ui_theme(context);
        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        // The body frame: the raised surface behind the stage, corners 12.
        list.ChannelsSplit(2);
        // The content is drawn first, into the upper channel, because the height of the surface
        // behind it is known only once the group has ended.
        list.ChannelsSetCurrent(1);
        ImGui::BeginGroup();
        show_startup_hero(spec, palette);
        if (spec.hint) {
            detail::space_below_last_item(12.0f);
            detail::show_wrapped_text(*spec.hint, {FontFamily::Proportional, 12.0f}, width,
                                      detail::faded(palette.weak_text));
        }
        // Takes the actions two at a time: five give the rows 0 and 1, 2 and 3, and 4 alone.
        for (std::size_t i = 0; i < spec.actions.size(); i += 2) {
            detail::space_below_last_item(i == 0 ? 14.0f : kTileGap);
            const StartupAction* second = i + 1 < spec.actions.size() ? &spec.actions[i + 1] : nullptr;
            show_action_tile_pair(spec.id, i / 2, spec.actions[i], second, palette, decision);
        }
        // Without recent files the caption, the clear button and the rules are left out together.
        if (!spec.recent.empty()) {
            detail::space_below_last_item(16.0f);
            detail::show_recent_caption(texts.recent(), palette.weak_text);
            if (spec.can_clear) {
                ImGui::SameLine();
                ButtonSpec clear = ghost_button(texts.clear_recent());
                clear.size = ButtonSize::Small;
                show_clear_recent_button(clear, decision);
            }
            detail::space_below_last_item(6.0f);
            show_recent_list(palette, spec.id, spec.recent, decision);
        }
        ImGui::EndGroup();
        const ImVec2 bottom = ImGui::GetItemRectMax();
        // Channel 0 ends up beneath channel 1 in the merge, so the surface painted last still lies
        // behind the content.
        list.ChannelsSetCurrent(0);
        Painter::for_current_window().fill_rect({top_left.x, top_left.y, top_left.x + width, bottom.y},
                                                CornerRadius::same(12), detail::faded(palette.raised));
        list.ChannelsMerge();
        // Choices travel through the captured decision, so the sheet gets no codes from the body.
        return {};
    };
    // The footer row spans the card inside its 22-point side margins.
    const float card = sheet_size(detail::display_rect(context), sheet_instance_width(spec.width), std::nullopt).width;
    const auto footer = [&] {
        // A card 520 wide gives a footer of 476.
        show_startup_footer(spec, texts, resolve_ui_theme(context).text, std::max(card - 44.0f, 60.0f), decision);
    };
    const SheetOutcome outcome = show_sheet_decision(context, spec.id, spec.width, body, footer);
    // A button or tile clicked in the same pass keeps its choice; only an undecided dismissal
    // becomes the primary one.
    if (outcome.dismissed && decision.kind == StartupDecision::Kind::None) {
        decision = {StartupDecision::Kind::Primary, {}};
    }
    return decision;
}

}  // namespace kavri
