/*
 * Finds a preset by its stored index, not its position; the first match wins, and the result
 * points into the caller's span.
 */
#include "vst3host/discovery/plugin_presets.hpp"

#include <algorithm>

namespace vst3host {

const PluginPresetInfo* find_preset_by_index(std::span<const PluginPresetInfo> presets, std::uint64_t index) {
    const auto found =
        std::find_if(presets.begin(), presets.end(), [index](const PluginPresetInfo& p) { return p.index == index; });
    return found != presets.end() ? &*found : nullptr;
}

}  // namespace vst3host
