#pragma once
// The 28 factory vocal chains: their names in program-list order, their
// categories and their racks. Names are compared byte for byte. Every
// function is [any-thread]; only factory_preset_rack's failure allocates.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rack/domain/rack/rack_state.hpp"

namespace rack {

inline constexpr std::size_t kFactoryPresetCount = 28;
// Category bytes 0..5; every name that is not a factory name of 0..4 is 5.
inline constexpr std::uint8_t kFactoryCategoryFx = 5;

std::span<const std::string_view, kFactoryPresetCount> factory_preset_names() noexcept;

// The default rack with the preset's switches, control values (clamped) and
// master level, sanitised; none for any other name. Throws ContractFailure
// only when the catalogue lost a control the table names.
std::optional<RackState> factory_preset_rack(std::string_view name);

std::uint8_t factory_preset_category(std::string_view name) noexcept;

// "Pop", "R&B", "Rock", "Voice", "Choir", "FX"; "FX" for a byte above 5.
std::string_view factory_category_text(std::uint8_t category) noexcept;

}  // namespace rack
