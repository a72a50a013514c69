#pragma once
// Which modules give the plug-in an open-ended tail: the five tail kinds in
// the order they are examined, the host parameter of each one's switch, and
// which of them are in the chain of the current whole rack. The mask is
// written under the exchange's current-rack lock and read without a lock.

#include <array>
#include <atomic>
#include <cstdint>

#include "rack/domain/rack/rack_state.hpp"

namespace sorvint {

inline constexpr std::array<rack::ModuleKind, 5> kTailKinds{
    rack::ModuleKind::Delay, rack::ModuleKind::Reverb, rack::ModuleKind::Chorus,
    rack::ModuleKind::StereoDetune, rack::ModuleKind::AcousticRoom};

struct TailWatch {
    std::array<std::uint16_t, kTailKinds.size()> switch_indices{};
    std::atomic<std::uint8_t> in_chain_mask{0};  // bit n: kTailKinds[n] is in the chain
};

// Bit n set when kTailKinds[n] is among the rack's chain entries.
std::uint8_t tail_modules_in_chain(const rack::RackState& rack) noexcept;

// Resolves the switch indices and the mask of `rack`. Throws
// rack::ContractFailure("registered module switch") when a tail kind has no
// switch parameter.
void tail_watch_init(TailWatch& watch, const rack::RackState& rack);

}  // namespace sorvint
