#include "playback/rendering/transport.hpp"

#include <algorithm>

namespace playback {

void request_transport_seek(TransportShared& shared, std::uint64_t frame) noexcept {
    shared.seek_request.store(std::min(frame, kNoSeekRequest - 1), std::memory_order_seq_cst);
}

TransportStatus read_transport_status(const TransportShared& shared) noexcept {
    return {shared.published_frame.load(std::memory_order_relaxed), shared.playing.load(std::memory_order_relaxed) != 0,
            shared.ended.load(std::memory_order_relaxed) != 0};
}

// Sequentially consistent throughout: a field written after the first
// increment of a publication is ordered before the second read of the counter.
BlockTiming read_block_timing(const TransportShared& shared) noexcept {
    for (;;) {
        const std::uint64_t before = shared.sequence.load();
        if (before % 2 != 0) continue;
        BlockTiming timing{shared.block_position.load(), shared.block_time_ns.load(), shared.ready.load() != 0,
                           shared.block_time_valid.load() != 0};
        if (shared.sequence.load() == before) return timing;
    }
}

void clear_transport_anchor(TransportShared& shared) noexcept { shared.anchored.store(0); }

}  // namespace playback
