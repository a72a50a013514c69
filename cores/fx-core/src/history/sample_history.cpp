/*
 * Makes zero-filled ring histories and clears them in place, one by one or as a chain, without
 * changing their length.
 */
#include "fx/history/sample_history.hpp"

#include <algorithm>

namespace fx {

void SampleHistory::clear() noexcept {
    std::fill(samples.begin(), samples.end(), 0.0f);
    write = 0;
    nonzero = 0;
}

SampleHistory new_history_buffer(std::size_t samples) {
    SampleHistory history;
    history.samples.assign(samples, 0.0f);
    history.samples.shrink_to_fit();
    return history;
}

// The spans only view the histories, so the caller's own are cleared.
void clear_ring_chain(std::initializer_list<std::span<SampleHistory>> chain) noexcept {
    for (const std::span<SampleHistory> histories : chain) {
        for (SampleHistory& history : histories) history.clear();
    }
}

}  // namespace fx
