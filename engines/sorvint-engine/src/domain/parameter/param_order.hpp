/*
 * Builds the table whose positions are the host parameter ids. Base modules come first, each as a
 * switch plus its first-block controls, then the two master entries, the remaining controls of
 * four base kinds, four guard entries and finally the optional modules in full. Reordering the
 * pushes changes the ids.
 */
#pragma once
// The host parameter order, generated from the catalogue at compile time.

#include <array>
#include <cstddef>

#include "domain/rack/catalogue_tables.hpp"
#include "rack/domain/parameter/param_address.hpp"

namespace rack::detail {

// Controls each kind carries in its first host block; the rest follow the
// master parameters (base kinds) or are marked extended (optional kinds).
inline constexpr std::array<std::size_t, kModuleCount> kFirstBlockCounts = [] {
    std::array<std::size_t, kModuleCount> counts{};
    for (std::size_t k = 0; k < kModuleCount; ++k) counts[k] = k < kBaseModuleCount ? kModules[k].controls.size() : 4;
    // A base kind shortened here needs its remaining controls pushed by the tail loop in
    // kParamOrder, or the total falls short of kParamCount.
    counts[kind_index(ModuleKind::Comp)] = 7;
    counts[kind_index(ModuleKind::Chorus)] = 6;
    counts[kind_index(ModuleKind::Delay)] = 6;
    counts[kind_index(ModuleKind::Reverb)] = 7;
    return counts;
}();

struct ParamOrder {
    std::array<ParamAddress, kParamCount> addresses{};
    std::size_t count = 0;  // entries generated; must equal kParamCount

    constexpr void push(ParamAddress address) {
        // Counting goes on past the capacity while the write is skipped, so a surplus shows up as
        // a mismatch in the static_assert.
        if (count < kParamCount) addresses[count] = address;
        ++count;
    }
    constexpr void push_controls(std::size_t kind, std::size_t from, std::size_t to) {
        for (std::size_t c = from; c < to; ++c) {
            push({ParamOperation::ModuleControl, static_cast<std::uint8_t>(kind), c});
        }
    }
    constexpr void push_module(std::size_t kind, std::size_t controls) {
        push({ParamOperation::ModuleSwitch, static_cast<std::uint8_t>(kind), 0});
        push_controls(kind, 0, controls);
    }
};

inline constexpr ParamOrder kParamOrder = [] {
    ParamOrder order;
    for (std::size_t k = 0; k < kBaseModuleCount; ++k) order.push_module(k, kFirstBlockCounts[k]);
    order.push({ParamOperation::MasterLevel, 0, 0});
    order.push({ParamOperation::MasterSwitch, 0, 0});
    // The order of this list is part of the numbering: Delay's controls from position 6 up come
    // first, then Reverb's from 7.
    for (ModuleKind kind : {ModuleKind::Delay, ModuleKind::Reverb, ModuleKind::Comp, ModuleKind::Chorus}) {
        const std::size_t k = kind_index(kind);
        order.push_controls(k, kFirstBlockCounts[k], kModules[k].controls.size());
    }
    for (std::uint8_t g = 0; g < 4; ++g) order.push({ParamOperation::PeakGuardControl, g, 0});
    for (std::size_t k = kBaseModuleCount; k < kModuleCount; ++k) order.push_module(k, kModules[k].controls.size());
    return order;
}();

static_assert(kParamOrder.count == kParamCount, "the host parameter order must hold exactly 225 entries");

}  // namespace rack::detail
