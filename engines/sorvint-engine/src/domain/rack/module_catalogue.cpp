/*
 * Looks up module specs in one constant table, by direct index for a kind and by linear scan for a
 * text id. It also maps kinds to numeric unit ids and back, and steps through the kinds of one
 * group. Lookups by text id or unit id report a miss with null or nullopt.
 */
#include "rack/domain/rack/module_catalogue.hpp"

#include "domain/rack/catalogue_tables.hpp"

namespace rack {

// There is no range check here, so the kind must be valid; callers with unchecked kinds test
// is_valid_kind first, as KindsInGroup::next does.
const ModuleSpec& module_spec_of(ModuleKind kind) noexcept { return detail::kModules[kind_index(kind)]; }

const ModuleSpec* module_spec_by_id(std::string_view id) noexcept {
    for (const ModuleSpec& spec : detail::kModules) {
        if (spec.id == id) return &spec;
    }
    return nullptr;
}

std::span<const ModuleSpec, kModuleCount> module_catalogue() noexcept { return detail::kModules; }

std::string_view module_id_text(ModuleKind kind) noexcept { return module_spec_of(kind).id; }

std::string_view module_display_name(ModuleKind kind) noexcept {
    return kind == ModuleKind::Limiter ? std::string_view("True Limiter") : module_spec_of(kind).name;
}

std::int32_t module_unit_id(ModuleKind kind) noexcept {
    const auto k = static_cast<std::int32_t>(kind_index(kind));
    // Kinds from kBaseModuleCount on skip one id: with a base count of B, kind B - 1 gets id B and
    // kind B gets B + 2. unit_module_kind must mirror this gap.
    return k < static_cast<std::int32_t>(kBaseModuleCount) ? k + 1 : k + 2;
}

std::optional<ModuleKind> unit_module_kind(std::int32_t unit_id) noexcept {
    constexpr auto kBase = static_cast<std::int32_t>(kBaseModuleCount);
    constexpr auto kLast = static_cast<std::int32_t>(kModuleCount) + 1;
    if (unit_id >= 1 && unit_id <= kBase) return static_cast<ModuleKind>(unit_id - 1);
    if (unit_id > kMasterUnitId && unit_id <= kLast) return static_cast<ModuleKind>(unit_id - 2);
    return std::nullopt;
}

std::optional<ModuleKind> KindsInGroup::next() noexcept {
    // at_ moves past each kind it looks at, so the next call resumes after the last match.
    while (at_ < kinds_.size()) {
        const ModuleKind kind = kinds_[at_++];
        if (is_valid_kind(kind) && module_spec_of(kind).group == group_) return kind;
    }
    return std::nullopt;
}

KindsInGroup module_kinds_in_group(std::span<const ModuleKind> kinds, std::uint8_t group) noexcept {
    return KindsInGroup(kinds, group);
}

std::optional<std::size_t> spec_control_position(const ModuleSpec& spec, std::string_view control_id) noexcept {
    for (std::size_t i = 0; i < spec.controls.size(); ++i) {
        if (spec.controls[i].id == control_id) return i;
    }
    return std::nullopt;
}

const ParamSpec* spec_control_by_id(const ModuleSpec& spec, std::string_view control_id) noexcept {
    const auto position = spec_control_position(spec, control_id);
    return position ? &spec.controls[*position] : nullptr;
}

}  // namespace rack
