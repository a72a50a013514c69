/*
 * Builds a parameter address from a module kind or control number and looks up its host id. The
 * lookup is dereferenced unchecked, so the address must name an existing parameter.
 */
#pragma once
// Host parameter ids the plug-in tests address by meaning.

#include <cstdint>

#include "rack/domain/parameter/param_address.hpp"

namespace sorvint::testing {

inline std::uint32_t switch_id(rack::ModuleKind kind) {
    return *rack::param_index_of({rack::ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kind), 0});
}
inline std::uint32_t control_id(rack::ModuleKind kind, std::uint64_t control) {
    return *rack::param_index_of({rack::ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), control});
}
inline std::uint32_t master_level_id() { return *rack::param_index_of({rack::ParamOperation::MasterLevel, 0, 0}); }
inline std::uint32_t master_switch_id() { return *rack::param_index_of({rack::ParamOperation::MasterSwitch, 0, 0}); }
// The control number goes into the second field here, where module addresses carry the kind;
// control_id puts its control into the third.
inline std::uint32_t guard_id(std::uint8_t control) {
    return *rack::param_index_of({rack::ParamOperation::PeakGuardControl, control, 0});
}

}  // namespace sorvint::testing
