#pragma once
// The body of a plug-in slot's popup: a status line (dot, name, state text),
// the preset list, the control row and an optional note.
//
// [UI thread]

#include <functional>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"

namespace kavri {

struct PluginSlotRecord {
    std::string_view name;
    bool loaded = false;
    bool state_known = false;  // whether `bypassed` is known
    bool bypassed = false;
    bool scanning = false;
    std::string_view bypassed_text;
    std::string_view active_text;
    std::string_view scanning_text;
    std::string_view not_loaded_text;
    bool has_presets = false;
    bool presets_wanted = false;
    std::optional<std::string_view> note;
    Color name_color;
    Color muted_color;  // the state text; the dot of a slot with nothing loaded
    Color ready_color;  // the dot of a loaded plug-in whose state is not known
    Color note_color;
};

// Amber while bypassed, green while active; unknown: ready when loaded, else muted.
Color plugin_slot_dot_color(const PluginSlotRecord& slot);
// The bypassed or active text; unknown: "VST3" when loaded and not scanning,
// the scanning text while scanning, else the not-loaded text.
std::string_view plugin_slot_state_text(const PluginSlotRecord& slot);

// An 8 x 8 dot, the name, the state text at 11 points; 6 points apart.
void show_plugin_slot_status_line(const PluginSlotRecord& slot);
// The status line, `preset_list` when wanted and the plug-in is loaded with
// presets, `control_row`, then the note at 11 points; 6 points apart.
void show_plugin_slot_popup_body(const PluginSlotRecord& slot, const std::function<void()>& preset_list,
                                 const std::function<void()>& control_row);

}  // namespace kavri
