/*
 * Edits and queries the ordered module chain of a RackState, whose live part is the first
 * chain_len entries of a fixed array. Reads go through rack_chain_slots, which limits the length
 * to the array's capacity, and edits first find a kind with chain_position. Adding and removing
 * also keep the module's enabled flag in step with its place in the chain, while moving and
 * swapping change order only.
 */
#include "rack/domain/rack/rack_chain.hpp"

#include <algorithm>
#include <optional>

namespace rack {

namespace {

std::optional<std::size_t> chain_position(const RackState& rack, ModuleKind kind) {
    const auto slots = rack_chain_slots(rack);
    const auto found = std::ranges::find(slots, kind);
    if (found == slots.end()) return std::nullopt;
    return static_cast<std::size_t>(found - slots.begin());
}

// The kind an optional kind is placed after, when it has one.
std::optional<ModuleKind> anchor_of(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::DynamicEq:
            return ModuleKind::Eq;
        case ModuleKind::Expander:
            return ModuleKind::Gate;
        case ModuleKind::AcousticRoom:
            return ModuleKind::Reverb;
        case ModuleKind::StereoDetune:
            return ModuleKind::Doubler;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::size_t rack_chain_length(const RackState& rack) noexcept {
    // A stored length above kModuleCount is cut here, so the spans and loops built on it stay
    // within the array.
    return std::min<std::size_t>(rack.chain_len, kModuleCount);
}

std::span<const ModuleKind> rack_chain_slots(const RackState& rack) noexcept {
    return {rack.chain.data(), rack_chain_length(rack)};
}

bool rack_chain_contains(const RackState& rack, ModuleKind kind) noexcept {
    return chain_position(rack, kind).has_value();
}

bool rack_chain_add(RackState& rack, ModuleKind kind) noexcept {
    if (!is_valid_kind(kind)) return false;
    bool added = false;
    const std::size_t length = rack_chain_length(rack);
    if (!rack_chain_contains(rack, kind) && length < kModuleCount) {
        rack.chain[length] = kind;
        rack.chain_len = static_cast<std::uint8_t>(length + 1);
        added = true;
        // The kind is appended first and then moved behind its anchor. Adding DynamicEq to [Gate,
        // Eq, Reverb] puts it at 3, finds Eq at 1 and moves it to 2, giving [Gate, Eq, DynamicEq,
        // Reverb]. Without the anchor in the chain it stays last.
        if (const auto anchor = anchor_of(kind)) {
            if (const auto at = chain_position(rack, *anchor)) rack_chain_move_to(rack, kind, *at + 1);
        }
    }
    // A kind that was already in the chain is switched on too, though the result is then false.
    if (rack_chain_contains(rack, kind)) rack.modules[kind_index(kind)].enabled = 1;
    return added;
}

bool rack_chain_remove(RackState& rack, ModuleKind kind) noexcept {
    const auto at = chain_position(rack, kind);
    if (!at) return false;
    const std::size_t length = rack_chain_length(rack);
    // Closes the gap by moving later entries down one; the control values of the removed module
    // are kept.
    std::shift_left(rack.chain.begin() + static_cast<std::ptrdiff_t>(*at),
                    rack.chain.begin() + static_cast<std::ptrdiff_t>(length), 1);
    rack.chain_len = static_cast<std::uint8_t>(length - 1);
    rack.modules[kind_index(kind)].enabled = 0;
    return true;
}

bool rack_chain_move_to(RackState& rack, ModuleKind kind, std::size_t position) noexcept {
    const auto from = chain_position(rack, kind);
    if (!from) return false;
    // The kind was found, so the length is at least 1 and the subtraction can't wrap.
    const std::size_t to = std::min(position, rack_chain_length(rack) - 1);
    if (*from == to) return false;
    const auto begin = rack.chain.begin();
    // Each rotation covers only the entries between the two places, so the others keep their
    // relative order. In [A, B, C, D], moving 0 to 2 gives [B, C, A, D], and moving 3 to 1 gives
    // [A, D, B, C].
    if (*from < to) {
        std::rotate(begin + static_cast<std::ptrdiff_t>(*from), begin + static_cast<std::ptrdiff_t>(*from) + 1,
                    begin + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(begin + static_cast<std::ptrdiff_t>(to), begin + static_cast<std::ptrdiff_t>(*from),
                    begin + static_cast<std::ptrdiff_t>(*from) + 1);
    }
    return true;
}

bool rack_chain_swap(RackState& rack, ModuleKind a, ModuleKind b) noexcept {
    if (a == b) return false;
    const auto at_a = chain_position(rack, a);
    const auto at_b = chain_position(rack, b);
    if (!at_a || !at_b) return false;
    std::swap(rack.chain[*at_a], rack.chain[*at_b]);
    return true;
}

KindList rack_kinds_not_in_chain(const RackState& rack) noexcept {
    KindList list;
    for (std::size_t k = 0; k < kModuleCount; ++k) {
        const auto kind = static_cast<ModuleKind>(k);
        if (!rack_chain_contains(rack, kind)) list.kinds[list.count++] = kind;
    }
    return list;
}

std::size_t rack_active_module_count(const RackState& rack) noexcept {
    return static_cast<std::size_t>(std::ranges::count_if(rack_chain_slots(rack), [&](ModuleKind kind) {
        return is_valid_kind(kind) && rack.modules[kind_index(kind)].enabled == 1;
    }));
}

bool rack_chain_equal(const RackState& a, const RackState& b) noexcept {
    return std::ranges::equal(rack_chain_slots(a), rack_chain_slots(b));
}

}  // namespace rack
