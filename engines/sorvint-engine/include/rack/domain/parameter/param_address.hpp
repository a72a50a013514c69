#pragma once
// What each of the rack's 225 host parameter ids stands for. The order is the
// plug-in's compatibility with host automation, saved states and projects:
// the base kinds 0..15, each as its switch and first-block controls; master
// level; master switch; the later controls of the Delay, Space, Compressor and
// Dimension; the four peak-guard controls; the optional kinds 16..20, each as
// its switch and all its controls. Decoding and encoding are [any-thread] and
// allocate nothing (they run on the audio thread).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rack/domain/rack/module_catalogue.hpp"

namespace rack {

// Host parameter ids are 0..224; a larger one (any 32-bit value) means nothing.
using ParamId = std::uint32_t;

inline constexpr std::size_t kParamCount = 225;

enum class ParamOperation : std::uint8_t {
    ModuleSwitch = 0,
    ModuleControl = 1,
    MasterLevel = 2,
    MasterSwitch = 3,
    PeakGuardControl = 4,
    None = 5,  // an id outside the list
};

struct ParamAddress {
    ParamOperation operation = ParamOperation::None;
    // The module kind for module switches and controls; the peak-guard control
    // 0..3 (ceiling, release, hold, auto release) for peak-guard controls; else 0.
    std::uint8_t kind = 0;
    std::uint64_t control = 0;  // the control index of a module control, else 0

    friend bool operator==(const ParamAddress&, const ParamAddress&) = default;
};

constexpr std::size_t param_count() noexcept { return kParamCount; }
// The ids 0..224 in ascending order.
std::span<const ParamId, kParamCount> param_index_list() noexcept;

ParamAddress param_address_decode(ParamId id) noexcept;
// The id of the first entry equal to `address`; nothing when none is.
std::optional<ParamId> param_index_of(const ParamAddress& address) noexcept;

// True for the peak-guard controls and for module controls past their kind's
// first block (7 controls of the Compressor and Space, 6 of the Dimension and
// Delay, 4 of the optional kinds): a shorter, older state resets these to
// their defaults.
bool param_is_extended(ParamId id) noexcept;

}  // namespace rack
