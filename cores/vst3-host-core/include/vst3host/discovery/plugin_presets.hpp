#pragma once
// The factory presets a plug-in publishes in its first program list, as the
// probe child reports them and the insert layer lists them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vst3host {

struct PluginPresetInfo {
    std::uint64_t index = 0;  // the program's index within its list
    std::int32_t list_id = 0;
    std::string name;
    std::string category;  // empty when the plug-in gives none
    bool is_user = false;  // the category is "User" in any ASCII case

    friend bool operator==(const PluginPresetInfo&, const PluginPresetInfo&) = default;
};

// The presets in the order the plug-in's program list gives them.
struct PluginPresetCatalog {
    std::vector<PluginPresetInfo> presets;

    friend bool operator==(const PluginPresetCatalog&, const PluginPresetCatalog&) = default;
};

// The first preset whose index is `index`, or null.
const PluginPresetInfo* find_preset_by_index(std::span<const PluginPresetInfo> presets, std::uint64_t index);

}  // namespace vst3host
