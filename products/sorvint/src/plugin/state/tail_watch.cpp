/*
 * Tracks which of the module kinds in kTailKinds sit in the rack chain, as one bit per table
 * position. Setup stores the parameter index of each kind's switch, then publishes the mask with a
 * release store, so a thread that acquires the mask also sees the indices.
 */
#include "sorvint/plugin/state/tail_watch.hpp"

#include "rack/domain/parameter/param_address.hpp"
#include "rack/domain/rack/contract_failure.hpp"
#include "rack/domain/rack/rack_chain.hpp"

namespace sorvint {

std::uint8_t tail_modules_in_chain(const rack::RackState& rack) noexcept {
    std::uint8_t mask = 0;
    for (std::size_t n = 0; n < kTailKinds.size(); ++n) {
        // Bit n stands for kTailKinds[n]: entries 0 and 2 present give 5. Eight bits limit the
        // table to eight kinds.
        if (rack::rack_chain_contains(rack, kTailKinds[n])) mask |= static_cast<std::uint8_t>(1u << n);
    }
    return mask;
}

void tail_watch_init(TailWatch& watch, const rack::RackState& rack) {
    for (std::size_t n = 0; n < kTailKinds.size(); ++n) {
        const auto index = rack::param_index_of(
            {rack::ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kTailKinds[n]), 0});
        if (!index) throw rack::ContractFailure("registered module switch");
        watch.switch_indices[n] = static_cast<std::uint16_t>(*index);
    }
    watch.in_chain_mask.store(tail_modules_in_chain(rack), std::memory_order_release);
}

}  // namespace sorvint
