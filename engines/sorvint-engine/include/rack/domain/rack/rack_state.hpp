#pragma once
// The whole value of one rack: every module's control values and switch, the
// processing chain, the master level, master switch and peak guard. A plain
// fixed-size value without pointers: copying it allocates nothing, so it may
// be copied on the audio thread and handed between threads.
//
// Each function is [any-thread] on the caller's own copy and allocates nothing
// unless it says otherwise.

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "fx/outputdynamics/controls.hpp"
#include "rack/domain/rack/module_catalogue.hpp"

namespace rack {

using ModuleValues = std::array<float, kMaxControls>;

struct ModuleState {
    // By control index; slots at or past the kind's control count are unused.
    ModuleValues values{};
    std::uint8_t enabled = 0;  // the module's switch, 0 or 1
};

inline constexpr float kMasterLevelMinDb = -24.0f;
inline constexpr float kMasterLevelMaxDb = 12.0f;

// Build one with rack_default(); a value-initialised RackState has no
// catalogue defaults in its modules.
struct RackState {
    float master_level_db = 0.0f;  // -24..+12
    fx::PeakGuardSettings guard;
    std::uint8_t master_switch = 1;                   // the master limiter switch, 0 or 1
    std::array<ModuleState, kModuleCount> modules{};  // indexed by kind
    // Kinds in processing order; only the first chain_len entries count and
    // every reader caps chain_len at kModuleCount.
    std::array<ModuleKind, kModuleCount> chain{};
    std::uint8_t chain_len = 0;
};
static_assert(std::is_trivially_copyable_v<RackState>);
static_assert(std::is_trivially_copyable_v<ModuleState>);

// The fresh rack: catalogue defaults, the base kinds 0..15 in the chain,
// master 0 dB, the default guard and the master switch on.
RackState rack_default() noexcept;

// Repairs a rack read from outside: the chain keeps each valid kind at its
// first place only, every control value is clamped to its control (non-finite
// values become defaults), the guard and master level come into range.
// Enabled bytes, the guard mode and the master switch stay.
void rack_sanitize(RackState& rack) noexcept;

// Every control of `kind` at its default, other slots 0, the kind's default switch.
ModuleState module_default_values(ModuleKind kind) noexcept;

const ModuleValues& rack_module_values(const RackState& rack, ModuleKind kind) noexcept;
std::uint8_t rack_module_enabled(const RackState& rack, ModuleKind kind) noexcept;

// Stores `value` clamped to the control `control_id` of `spec`; false (and no
// change) when the module has no such control.
bool module_set_control(ModuleValues& values, const ModuleSpec& spec, std::string_view control_id,
                        float value) noexcept;
// Clamps every used slot to its control.
void module_clamp_values(ModuleValues& values, const ModuleSpec& spec) noexcept;
// The slot of `control_id`, or null when the module has no such control.
float* module_control_slot(ModuleValues& values, const ModuleSpec& spec, std::string_view control_id) noexcept;

// The slot of a control id fixed in the program. Throws ContractFailure
// ("<module id> declares no control <id>") when the kind does not declare it.
float& rack_control_slot_expect(RackState& rack, ModuleKind kind, std::string_view control_id);

// Whether two racks sound and show the same: master level, guard, master
// switch, every module's switch and the control values its kind uses, and the
// chain's counted entries. Floats compare as numbers (a NaN equals nothing).
bool rack_state_equal(const RackState& a, const RackState& b) noexcept;

// Whether the state blob and preset documents must carry `kind`: always for
// the base kinds; an optional kind when it is in the chain, its switch differs
// from its default, or any control value differs bit for bit from its default.
bool rack_module_in_use(const RackState& rack, ModuleKind kind) noexcept;

}  // namespace rack
