#pragma once
// The six built-in knob presets and the preset applied last.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace app {

// In menu order: "preset.clean", "preset.natural", "preset.balanced",
// "preset.tight", "preset.hard_tune", "preset.leveling_only".
enum class BuiltinPreset : std::uint8_t { Clean = 0, Natural = 1, Balanced = 2, Tight = 3, HardTune = 4, LevelingOnly = 5 };

// The presets' catalogue keys, in BuiltinPreset order.
inline constexpr std::array<std::string_view, 6> kBuiltinPresetKeys = {
    "preset.clean", "preset.natural", "preset.balanced", "preset.tight", "preset.hard_tune", "preset.leveling_only"};

// The key of `preset`; an unknown value reads as the clean preset's.
inline std::string_view builtin_preset_key(BuiltinPreset preset) {
    const auto index = static_cast<std::size_t>(preset);
    return index < kBuiltinPresetKeys.size() ? kBuiltinPresetKeys[index] : kBuiltinPresetKeys[0];
}

// The preset applied last: a built-in one, or a custom preset by its name.
// It marks the checked entry of the preset menu.
using PresetChoice = std::variant<BuiltinPreset, std::string>;
// The name the views use for the same record.
using ActivePreset = PresetChoice;

}  // namespace app
