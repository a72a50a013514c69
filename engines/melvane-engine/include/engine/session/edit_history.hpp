#pragma once
// Undo and redo memory of an editing session: two stacks of shared earlier
// and later revision states, each entry weighed by an estimate of the memory
// it keeps alive, bounded by an entry count and a byte budget. Holding a
// state costs a reference, not a copy. The operations cannot fail; every one
// leaves the stacks within both limits when it returns. [one thread at a time
// per history; the states themselves are immutable and free to share]

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "engine/model/project.hpp"

namespace engine {

inline constexpr std::size_t kHistoryMaxEntries = 64;           // undo and redo together
inline constexpr std::uint64_t kHistoryMaxBytes = 268'435'456;  // 256 MiB of summed cost

struct HistoryEntry {
    std::shared_ptr<const RevisionState> state;  // never null
    std::uint64_t cost = 0;                      // bytes, from revision_cost
};

// Newest entry of each stack at its back, oldest at its front. `used_bytes`
// is the summed cost of the entries of both stacks.
struct EditHistory {
    std::deque<HistoryEntry> undo_stack;
    std::deque<HistoryEntry> redo_stack;
    std::size_t max_entries = kHistoryMaxEntries;
    std::uint64_t max_bytes = kHistoryMaxBytes;
    std::uint64_t used_bytes = 0;
};

// Remembers the state before a commit: empties the redo stack, pushes the
// state onto the undo stack and evicts the oldest entries beyond the limits.
// A cost above `max_bytes` (or a history of 0 entries) empties both stacks
// and drops the state instead.
void record_history(EditHistory& history, std::shared_ptr<const RevisionState> previous, std::uint64_t cost);

// Pops the newest undo entry and pushes `current` with `cost` onto the redo
// stack; null when there is nothing to undo. A `cost` the limits do not allow
// empties both stacks and gives null.
std::shared_ptr<const RevisionState> history_undo(EditHistory& history, std::shared_ptr<const RevisionState> current,
                                                  std::uint64_t cost);

// history_undo with the stacks exchanged.
std::shared_ptr<const RevisionState> history_redo(EditHistory& history, std::shared_ptr<const RevisionState> current,
                                                  std::uint64_t cost);

// Estimated bytes the state keeps alive: fixed sizes per record plus the
// capacities of its strings and lists; every sum and product saturates at
// 2^64 - 1. Serves the history budget only. [any-thread]
std::uint64_t revision_cost(const RevisionState& state);

}  // namespace engine
