/*
 * Draws ImGui's single-line text input with a transparent frame over the rectangle the caller
 * supplies, and reports edits, activation and deactivation along with hover and focus. The other
 * two functions write to ImGui's own state. The Escape masking has to run before the input is
 * shown in the same frame, while the release ends editing and withdraws focus requests.
 */
#include "dialogs/stage/search_field_editor.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "kavri/font_table.hpp"
#include "kavri/kit_context.hpp"

namespace kavri::detail {

EditorResult show_search_field_editor(unsigned int imgui_id, std::string& text, std::string_view hint,
                                      const Rect& rect, float text_size, Color text_color, Color hint_color,
                                      bool focus) {
    EditorResult out;
    KitContext* kit = current_kit_context();
    ImFont* font = kit != nullptr ? kit->fonts().font_for(FontFamily::Proportional, text_size) : nullptr;
    if (font == nullptr) {
        font = ImGui::GetFont();
    }
    ImGui::PushFont(font);
    const float line = ImGui::GetFontSize();
    // The height left over by the font is split into top and bottom padding: 30 high with a 14
    // font gives 8 each. A rectangle lower than the font gets none.
    const float pad_y = std::max((rect.height() - line) / 2.0f, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, pad_y});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(text_color));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_imgui_color(hint_color));
    ImGui::SetCursorScreenPos({rect.left, rect.top});
    ImGui::SetNextItemWidth(std::max(rect.width(), 1.0f));
    ImGui::PushID(static_cast<int>(imgui_id));
    const ImGuiContext& g = *GImGui;
    // Taken inside the PushID scope, so it equals the id that the input below derives from the
    // same label.
    const bool active = g.ActiveId == ImGui::GetID("##edit");
    // A focus request lands one frame later; asking again meanwhile would restart the editor.
    const bool pending = g.NavMoveSubmitted || g.NavActivateInputId != 0;
    if (focus && !active && !pending) {
        ImGui::SetKeyboardFocusHere();
    }
    const std::string hint_text(hint);
    out.changed = ImGui::InputTextWithHint("##edit", hint_text.c_str(), &text);
    ImGui::PopID();
    // These queries describe the last submitted item, so no other item may come between the input
    // and them.
    out.activated = ImGui::IsItemActivated();
    out.deactivated = ImGui::IsItemDeactivated();
    out.response.rect = rect;
    out.response.hovered = ImGui::IsItemHovered();
    out.response.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    out.response.focused = ImGui::IsItemActive();
    out.response.enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    return out;
}

void hide_escape_from_editor() {
    // The key reads as held for so long that adding a frame's time neither
    // presses nor repeats it.
    ImGui::GetIO().KeysDownDuration[static_cast<int>(Key::Escape)] = 1.0e9f;
}

void release_search_field_editor() {
    ImGuiContext& g = *GImGui;
    // Another widget may be the active one; it keeps its state.
    if (g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId) {
        ImGui::ClearActiveID();
    }
    // Without an id the stored state matches no input, so the next activation sets up cursor and
    // selection afresh.
    g.InputTextState.ID = 0;
    g.NavActivateInputId = 0;
    if (g.NavMoveSubmitted) {
        ImGui::NavMoveRequestCancel();
    }
}

}  // namespace kavri::detail
