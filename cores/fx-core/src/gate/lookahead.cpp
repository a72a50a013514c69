/*
 * Delays four-channel frames by a fixed number of calls, using a ring buffer whose slot is read
 * and then overwritten in each exchange.
 */
#include "fx/gate/lookahead.hpp"

#include <algorithm>

namespace fx {

LookaheadLine new_lookahead_line(std::uint64_t frames) {
    LookaheadLine line;
    line.storage.assign(static_cast<std::size_t>(frames) * 4, 0.0f);
    line.frames = frames;
    return line;
}

LookaheadFrame lookahead_exchange(LookaheadLine& line, LookaheadFrame frame) noexcept {
    // Zero frames means no storage at all, so the frame must return before a slot is touched.
    if (line.frames == 0) return frame;
    float* slot = line.storage.data() + line.position * 4;
    LookaheadFrame delayed;
    std::copy_n(slot, 4, delayed.begin());
    std::copy_n(frame.begin(), 4, slot);
    // Wraps after the last slot, so a frame comes back exactly line.frames calls later.
    line.position = line.position + 1 == line.frames ? 0 : line.position + 1;
    return delayed;
}

void clear_lookahead_line(LookaheadLine& line) noexcept {
    std::fill(line.storage.begin(), line.storage.end(), 0.0f);
    line.position = 0;
}

}  // namespace fx
