/*
 * Translates between a host parameter id and its structured address through the compile-time table
 * detail::kParamOrder, where the id is simply the position. Decoding is a direct index, the
 * reverse is a linear search, and the extended check builds on decoding.
 */
#include "rack/domain/parameter/param_address.hpp"

#include <array>
#include <numeric>

#include "domain/parameter/param_order.hpp"

namespace rack {

namespace {

constexpr std::array<ParamId, kParamCount> kIds = [] {
    std::array<ParamId, kParamCount> ids{};
    std::iota(ids.begin(), ids.end(), ParamId{0});
    return ids;
}();

}  // namespace

std::span<const ParamId, kParamCount> param_index_list() noexcept { return kIds; }

ParamAddress param_address_decode(ParamId id) noexcept {
    return id < kParamCount ? detail::kParamOrder.addresses[id] : ParamAddress{};
}

std::optional<ParamId> param_index_of(const ParamAddress& address) noexcept {
    for (std::size_t i = 0; i < kParamCount; ++i) {
        if (detail::kParamOrder.addresses[i] == address) return static_cast<ParamId>(i);
    }
    return std::nullopt;
}

bool param_is_extended(ParamId id) noexcept {
    const ParamAddress address = param_address_decode(id);
    switch (address.operation) {
        case ParamOperation::PeakGuardControl:
            return true;
        case ParamOperation::ModuleControl:
            // The boundary differs by kind: Comp has 7 first-block controls, so control 6 is not
            // extended and control 7 is.
            return address.control >= detail::kFirstBlockCounts[address.kind];
        default:
            return false;
    }
}

}  // namespace rack
