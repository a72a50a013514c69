#pragma once
// The processing order of a rack: which kinds run and in what order. These
// operations change only the chain (and, for add and remove, the module's
// switch), never control values. [any-thread] on the caller's copy; nothing
// allocates. An operation that cannot apply answers false and changes nothing;
// kinds outside 0..20 never enter the chain.

#include <array>
#include <cstddef>
#include <span>

#include "rack/domain/rack/rack_state.hpp"

namespace rack {

// chain_len capped at kModuleCount.
std::size_t rack_chain_length(const RackState& rack) noexcept;
std::span<const ModuleKind> rack_chain_slots(const RackState& rack) noexcept;
bool rack_chain_contains(const RackState& rack, ModuleKind kind) noexcept;

// Appends `kind` (an optional kind goes right after its anchor when that is in
// the chain: Dynamic EQ after the EQ, the Expander after the Gate, the
// Acoustic Room after the Space, Stereo Detune after the Doubler) and switches
// it on whenever it is in the chain afterwards. True only when newly added.
bool rack_chain_add(RackState& rack, ModuleKind kind) noexcept;
// Removes `kind`, closing the gap, and switches it off.
bool rack_chain_remove(RackState& rack, ModuleKind kind) noexcept;
// Moves `kind` to `position` (limited to the last place), shifting the entries between.
bool rack_chain_move_to(RackState& rack, ModuleKind kind, std::size_t position) noexcept;
bool rack_chain_swap(RackState& rack, ModuleKind a, ModuleKind b) noexcept;

// Kinds outside the chain in kind order, for the editor's add menu.
struct KindList {
    std::array<ModuleKind, kModuleCount> kinds{};
    std::size_t count = 0;
    std::span<const ModuleKind> view() const& noexcept { return {kinds.data(), count}; }
    std::span<const ModuleKind> view() const&& = delete;  // would outlive the list
};
KindList rack_kinds_not_in_chain(const RackState& rack) noexcept;

// Chain entries whose module is switched on.
std::size_t rack_active_module_count(const RackState& rack) noexcept;
// Same capped length and the same entries up to it.
bool rack_chain_equal(const RackState& a, const RackState& b) noexcept;

}  // namespace rack
