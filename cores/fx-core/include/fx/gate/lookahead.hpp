#pragma once
// The expander's look-ahead ring: D frames of four f32 samples (left, right,
// sidechain left, sidechain right). Built on the main thread (allocates);
// the exchange and the clear are [audio-thread].

#include <array>
#include <cstdint>
#include <vector>

namespace fx {

using LookaheadFrame = std::array<float, 4>;  // left, right, sidechain left, sidechain right

struct LookaheadLine {
    std::vector<float> storage;  // four per frame
    std::uint64_t frames = 0;    // D
    std::uint64_t position = 0;  // 0 .. D - 1
};

// A zeroed ring of `frames` frames; 0 frames owns no storage.
LookaheadLine new_lookahead_line(std::uint64_t frames);

// With D = 0 the frame itself; otherwise the frame stored D frames earlier,
// replaced by `frame`, and the position advances modulo D.
LookaheadFrame lookahead_exchange(LookaheadLine& line, LookaheadFrame frame) noexcept;

// Zero-fills the ring and rewinds it.
void clear_lookahead_line(LookaheadLine& line) noexcept;

}  // namespace fx
