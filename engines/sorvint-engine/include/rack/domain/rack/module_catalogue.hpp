#pragma once
// The 21 module kinds of the rack: identities, texts, colours, groups and
// control lists. Constant data; every function here is [any-thread] and
// allocates nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rack/domain/rack/param_spec.hpp"

namespace rack {

// Kinds 0..15 are present in every rack; 16..20 are optional.
enum class ModuleKind : std::uint8_t {
    Gate = 0,
    Pitch = 1,
    Deesser = 2,
    Deharsh = 3,
    Comp = 4,
    Preamp = 5,
    Eq = 6,
    Exciter = 7,
    Formant = 8,
    Harmonizer = 9,
    Doubler = 10,
    Chorus = 11,
    Radio = 12,
    Delay = 13,
    Reverb = 14,
    Limiter = 15,
    DynamicEq = 16,
    Expander = 17,
    AcousticRoom = 18,
    ResonanceSuppressor = 19,
    StereoDetune = 20,
};

inline constexpr std::size_t kModuleCount = 21;
inline constexpr std::size_t kBaseModuleCount = 16;
inline constexpr std::size_t kMaxControls = 18;
inline constexpr std::size_t kControlCount = 198;
// The unit id of the master section in the host's unit list.
inline constexpr std::int32_t kMasterUnitId = 17;

constexpr std::size_t kind_index(ModuleKind kind) noexcept { return static_cast<std::size_t>(kind); }
constexpr bool is_valid_kind(ModuleKind kind) noexcept { return kind_index(kind) < kModuleCount; }
constexpr bool is_optional_kind(ModuleKind kind) noexcept {
    return kind_index(kind) >= kBaseModuleCount && is_valid_kind(kind);
}

struct ModuleSpec {
    std::string_view id;                  // stable key in preset documents ("dynamic-eq")
    std::string_view name;                // the editor's display name
    std::string_view description;         // one line
    std::string_view colour;              // "#rrggbb", lower-case hexadecimal
    std::span<const ParamSpec> controls;  // at most kMaxControls; position = control index
    ModuleKind kind = ModuleKind::Gate;
    std::uint8_t group = 0;  // 0..3, for the editor's grouping only
    std::uint8_t default_enabled = 0;
};

// The record of `kind`; a kind outside 0..20 is the caller's fault.
const ModuleSpec& module_spec_of(ModuleKind kind) noexcept;
// The record whose id equals `id` byte for byte.
const ModuleSpec* module_spec_by_id(std::string_view id) noexcept;
std::span<const ModuleSpec, kModuleCount> module_catalogue() noexcept;

std::string_view module_id_text(ModuleKind kind) noexcept;
// The name hosts see: the catalogue name, "True Limiter" for the Peak Limiter.
std::string_view module_display_name(ModuleKind kind) noexcept;
// Host unit ids: kind + 1 for the base kinds, kind + 2 for the optional ones
// (17 is the master unit).
std::int32_t module_unit_id(ModuleKind kind) noexcept;
// The kind of a unit id; nothing for 0, the master unit and ids above 22.
std::optional<ModuleKind> unit_module_kind(std::int32_t unit_id) noexcept;

// Walks the kinds of a list that belong to one group, in list order, without
// allocating: next() gives the next such kind, or nothing when none is left.
class KindsInGroup {
public:
    KindsInGroup(std::span<const ModuleKind> kinds, std::uint8_t group) noexcept : kinds_(kinds), group_(group) {}
    std::optional<ModuleKind> next() noexcept;

private:
    std::span<const ModuleKind> kinds_;
    std::uint8_t group_;
    std::size_t at_ = 0;
};
KindsInGroup module_kinds_in_group(std::span<const ModuleKind> kinds, std::uint8_t group) noexcept;

// The index of the first control whose id equals `control_id` byte for byte.
std::optional<std::size_t> spec_control_position(const ModuleSpec& spec, std::string_view control_id) noexcept;
const ParamSpec* spec_control_by_id(const ModuleSpec& spec, std::string_view control_id) noexcept;

}  // namespace rack
