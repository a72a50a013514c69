/*
 * Lays out the popup body of a plugin slot: a status line with dot, name and state text, then the
 * optional presets, controls and note. The slot record supplies the texts and several colors,
 * while the two callbacks draw their own parts between the status line and the note.
 */
#include "kavri/menu/plugin_slot_popup.hpp"

#include <imgui.h>

#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"

namespace kavri {

namespace {

void show_label(std::string_view text, float size, Color color) {
    const Painter painter = Painter::for_current_window();
    const LaidOutText laid = layout_plain_text(painter, text, {FontFamily::Proportional, size});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The Dummy reserves the text's space in ImGui's layout and moves the cursor, so the position
    // is read before it.
    ImGui::Dummy({laid.width, laid.height});
    paint_text_galley(painter, at.x, at.y, laid, color);
}

}  // namespace

Color plugin_slot_dot_color(const PluginSlotRecord& slot) {
    // A known state outranks the loaded and scanning flags, here and in plugin_slot_state_text.
    if (slot.state_known) return slot.bypassed ? Color::rgb(0xFBBF24) : Color::rgb(0x34D399);
    return slot.loaded ? slot.ready_color : slot.muted_color;
}

std::string_view plugin_slot_state_text(const PluginSlotRecord& slot) {
    if (slot.state_known) return slot.bypassed ? slot.bypassed_text : slot.active_text;
    // Scanning wins over loaded: a slot with both flags shows the scanning text.
    if (slot.loaded && !slot.scanning) return "VST3";
    return slot.scanning ? slot.scanning_text : slot.not_loaded_text;
}

void show_plugin_slot_status_line(const PluginSlotRecord& slot) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    // The dot on the line's middle.
    ImGui::SetCursorScreenPos({at.x, at.y + (line - 8.0f) / 2.0f});
    ImGui::Dummy({8.0f, 8.0f});
    Painter::for_current_window().fill_circle({at.x + 4.0f, at.y + line / 2.0f}, 4.0f, plugin_slot_dot_color(slot));
    ImGui::SameLine();
    // The dot was placed lower than the line's top, so y is set back to the top while x stays
    // where SameLine put it.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, at.y});
    show_label(slot.name, 13.0f, slot.name_color);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, at.y + 1.0f});
    show_label(plugin_slot_state_text(slot), 11.0f, slot.muted_color);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void show_plugin_slot_popup_body(const PluginSlotRecord& slot, const std::function<void()>& preset_list,
                                 const std::function<void()>& control_row) {
    // Sets the vertical gap between parts to 6; the status line reads this value again when it
    // pushes its own horizontal spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6.0f});
    show_plugin_slot_status_line(slot);
    // The list needs all three slot flags and a callable function; an empty callback is skipped.
    if (slot.presets_wanted && slot.loaded && slot.has_presets && preset_list) preset_list();
    if (control_row) control_row();
    if (slot.note) show_label(*slot.note, 11.0f, slot.note_color);
    ImGui::PopStyleVar();
}

}  // namespace kavri
