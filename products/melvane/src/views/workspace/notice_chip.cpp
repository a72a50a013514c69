/*
 * Lays out a notice as a dot, wrapped text and a close button, each placed from the cursor
 * position on entry. A final Dummy spans the whole chip, so the layout continues below it as after
 * a single item. The row variant wraps the same chip in an ImGui group. A click on the button only
 * queues an action; nothing is dismissed here.
 */
#include "views/workspace/notice_chip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/views/shell/start_status_notice.hpp"
#include "kavri/buttons.hpp"
#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"

namespace app::views {

namespace {

constexpr float kGap = 8.0f;
constexpr float kDotCell = 8.0f;
constexpr float kCellHeight = 18.0f;
constexpr float kTextSize = 12.5f;
constexpr float kMinTextWidth = 40.0f;

}  // namespace

bool show_notice_chip(kavri::Color dot, float opacity, std::string_view text, kavri::Color text_color,
                      const kavri::TextCatalog& texts, AppActionList& actions) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float right = at.x + std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    ImGui::Dummy({kDotCell, kCellHeight});
    kavri::Painter::for_current_window().fill_circle({at.x + kDotCell / 2.0f, at.y + kCellHeight / 2.0f}, 4.0f,
                                                     kavri::scale_channels(dot, opacity));

    kavri::KitContext* kit = kavri::current_kit_context();
    const bool large = kit == nullptr || kavri::resolve_ui_theme(*kit).large_controls;
    const kavri::IconButtonMetrics close = kavri::icon_button_metrics(kavri::IconButtonSize::Small, large);
    ImFont* font = kit != nullptr ? kit->fonts().font_for(kavri::FontFamily::Proportional, kTextSize) : nullptr;
    // Pushes the current font when the kit has none, so the PopFont below has its match.
    ImGui::PushFont(font != nullptr ? font : ImGui::GetFont());
    // Wrapped before the close button; the first line centred on the dot's cell.
    const float text_left = at.x + kDotCell + kGap;
    // With right at 300, text_left at 16 and a 20 px button this leaves 300 - 20 - 8 - 16 = 256
    // px.
    const float wrap = std::max(right - close.width - kGap - text_left, kMinTextWidth);
    const std::string shown = notice_card_text(text, wrap);
    ImGui::SetCursorScreenPos({text_left, at.y + (kCellHeight - ImGui::GetTextLineHeight()) / 2.0f});
    // ImGui expects the wrap position in window coordinates, scroll included, so the screen
    // position is converted.
    ImGui::PushTextWrapPos(text_left + wrap - ImGui::GetWindowPos().x + ImGui::GetScrollX());
    ImGui::PushStyleColor(ImGuiCol_Text, kavri::to_imgui_color(text_color));
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    // Must be read before the button, which becomes the last item.
    const float bottom = std::max(ImGui::GetItemRectMax().y, at.y + kCellHeight);

    // The button hangs over the first line: it takes no height of the chip's.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Saved here and restored after the button, so the button does not enlarge the window's
    // content size.
    const ImVec2 reach = window->DC.CursorMaxPos;
    ImGui::SetCursorScreenPos({std::max(right - close.width, text_left), at.y + (kCellHeight - close.height) / 2.0f});
    const kavri::IconButtonSpec spec{
        .label = kavri::translate_text(texts, "action.close"), .icon = 76, .size = kavri::IconButtonSize::Small};
    // It fades with the dot.
    const float fade = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * fade);
    if (kavri::draw_icon_button(spec).clicked) actions.push_back(action::DismissNotice{});
    ImGui::PopStyleVar();
    window->DC.CursorMaxPos = reach;

    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy({std::max(right - at.x, 1.0f), bottom - at.y});
    return shown != text;
}

bool show_notice_chip_row(kavri::Color dot, float opacity, std::string_view text, kavri::Color text_color,
                          const kavri::TextCatalog& texts, AppActionList& actions) {
    ImGui::BeginGroup();
    const bool cut = show_notice_chip(dot, opacity, text, text_color, texts, actions);
    ImGui::EndGroup();
    return cut;
}

}  // namespace app::views
