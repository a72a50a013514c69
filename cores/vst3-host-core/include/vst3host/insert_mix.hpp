#pragma once
// The wet/dry blend of a track insert, shared by the live block and the
// engine's offline mix so that both compute it the same way.

#include <algorithm>
#include <cstddef>
#include <span>

namespace vst3host {

// A wet mix at or above this passes the processed signal without a blend.
inline constexpr float kFullWetMix = 0.9999f;

// out[i] = wet[i] x mix + dry[i] x (1 - mix) in 32-bit floats, for each index
// below the shortest of the three; `out` may be `wet` or `dry`. [any-thread]
inline void mix_insert_channel(std::span<const float> wet, std::span<const float> dry, std::span<float> out,
                               float mix) {
    const std::size_t n = std::min({wet.size(), dry.size(), out.size()});
    for (std::size_t i = 0; i < n; ++i) out[i] = wet[i] * mix + dry[i] * (1.0f - mix);
}

// The processed channels blended in place with their dry copies; samples
// past the shorter of a processed and its dry channel stay as they are.
inline void mix_insert_output(std::span<float> left, std::span<float> right, std::span<const float> dry_left,
                              std::span<const float> dry_right, float mix) {
    mix_insert_channel(left, dry_left, left, mix);
    mix_insert_channel(right, dry_right, right, mix);
}

}  // namespace vst3host
