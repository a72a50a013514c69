/*
 * Builds, repairs, edits and compares the stored state of a rack: chain order, control values,
 * enabled flags and master settings. Control values sit in a plain array per module, and the
 * module's spec gives each position its id, default and limits. rack_sanitize brings a whole state
 * within those limits, and module_set_control does so for one value.
 */
#include "rack/domain/rack/rack_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "rack/domain/parameter/control_mapping.hpp"
#include "rack/domain/rack/contract_failure.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace rack {

namespace {

// Keeps each valid kind at its first place only, in order.
void normalise_chain(RackState& rack) {
    // Compacts in place: kept never passes i, so a write can't overwrite an entry still to be
    // read. [A, B, A, C] becomes [A, B, C] with length 3.
    std::array<bool, kModuleCount> seen{};
    std::size_t kept = 0;
    const std::size_t length = rack_chain_length(rack);
    for (std::size_t i = 0; i < length; ++i) {
        const ModuleKind kind = rack.chain[i];
        // A kind byte past the catalogue would index past the modules later.
        if (!is_valid_kind(kind) || seen[kind_index(kind)]) continue;
        seen[kind_index(kind)] = true;
        rack.chain[kept++] = kind;
    }
    rack.chain_len = static_cast<std::uint8_t>(kept);
}

}  // namespace

ModuleState module_default_values(ModuleKind kind) noexcept {
    const ModuleSpec& spec = module_spec_of(kind);
    ModuleState state;
    for (std::size_t i = 0; i < spec.controls.size(); ++i) state.values[i] = spec.controls[i].default_value;
    state.enabled = spec.default_enabled;
    return state;
}

RackState rack_default() noexcept {
    RackState rack;
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        rack.modules[k] = module_default_values(static_cast<ModuleKind>(k));
        // Every kind gets an entry, but chain_len below exposes only the first kBaseModuleCount;
        // the entries after that are spare until rack_chain_add overwrites them.
        rack.chain[k] = static_cast<ModuleKind>(k);
    }
    rack.chain_len = static_cast<std::uint8_t>(kBaseModuleCount);
    rack.master_level_db = 0.0f;
    rack.guard = fx::PeakGuardSettings{};
    rack.master_switch = 1;
    return rack;
}

void rack_sanitize(RackState& rack) noexcept {
    normalise_chain(rack);
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        module_clamp_values(rack.modules[k].values, module_spec_of(static_cast<ModuleKind>(k)));
    }
    fx::sanitize_peak_guard_settings(rack.guard);
    // The finite test comes first because std::clamp would let a NaN through; an infinite level
    // also becomes 0 dB rather than the nearest limit.
    rack.master_level_db = std::isfinite(rack.master_level_db)
                               ? std::clamp(rack.master_level_db, kMasterLevelMinDb, kMasterLevelMaxDb)
                               : 0.0f;
}

const ModuleValues& rack_module_values(const RackState& rack, ModuleKind kind) noexcept {
    return rack.modules[kind_index(kind)].values;
}

std::uint8_t rack_module_enabled(const RackState& rack, ModuleKind kind) noexcept {
    return rack.modules[kind_index(kind)].enabled;
}

bool module_set_control(ModuleValues& values, const ModuleSpec& spec, std::string_view control_id,
                        float value) noexcept {
    const auto position = spec_control_position(spec, control_id);
    // An unknown id leaves the values untouched.
    if (!position) return false;
    values[*position] = param_spec_clamp(spec.controls[*position], value);
    return true;
}

void module_clamp_values(ModuleValues& values, const ModuleSpec& spec) noexcept {
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = param_spec_clamp(spec.controls[i], values[i]);
}

float* module_control_slot(ModuleValues& values, const ModuleSpec& spec, std::string_view control_id) noexcept {
    const auto position = spec_control_position(spec, control_id);
    return position ? &values[*position] : nullptr;
}

// Hands out the stored float itself, so a write through it isn't clamped the way
// module_set_control clamps. An id the spec doesn't declare throws instead of giving null.
float& rack_control_slot_expect(RackState& rack, ModuleKind kind, std::string_view control_id) {
    const ModuleSpec& spec = module_spec_of(kind);
    float* slot = module_control_slot(rack.modules[kind_index(kind)].values, spec, control_id);
    if (slot == nullptr) throw ContractFailure(fmt::format("{} declares no control {}", spec.id, control_id));
    return *slot;
}

bool rack_state_equal(const RackState& a, const RackState& b) noexcept {
    if (a.master_level_db != b.master_level_db || a.guard != b.guard || a.master_switch != b.master_switch) {
        return false;
    }
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        const ModuleState& ma = a.modules[k];
        const ModuleState& mb = b.modules[k];
        if (ma.enabled != mb.enabled) return false;
        // Only the positions the spec declares are compared, so leftovers in the unused tail of
        // values can't make two racks differ.
        const std::size_t used = module_spec_of(static_cast<ModuleKind>(k)).controls.size();
        if (!std::equal(ma.values.begin(), ma.values.begin() + static_cast<std::ptrdiff_t>(used), mb.values.begin())) {
            return false;
        }
    }
    return rack_chain_equal(a, b);
}

bool rack_module_in_use(const RackState& rack, ModuleKind kind) noexcept {
    // Non-optional kinds count as in use whatever their state. An optional kind counts once it is
    // in the chain, or its enabled flag or a control value departs from the default.
    if (!is_optional_kind(kind)) return true;
    if (rack_chain_contains(rack, kind)) return true;
    const ModuleSpec& spec = module_spec_of(kind);
    const ModuleState& state = rack.modules[kind_index(kind)];
    if (state.enabled != spec.default_enabled) return true;
    for (std::size_t i = 0; i < spec.controls.size(); ++i) {
        // Comparing bits rather than floats makes -0.0 differ from 0.0 and lets a NaN match an
        // identical NaN, so only an exact copy of the default counts as unchanged.
        if (std::bit_cast<std::uint32_t>(state.values[i]) !=
            std::bit_cast<std::uint32_t>(spec.controls[i].default_value)) {
            return true;
        }
    }
    return false;
}

}  // namespace rack
