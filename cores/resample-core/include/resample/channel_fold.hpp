#pragma once
// The fold of three or more channels into a stereo pair, shared by rate
// conversion and by playback reads so that a buffer folds alike either way.
// A channel count names no channel roles: this is an average of the even
// and of the odd channels, not a surround downmix. [any-thread], no allocation.

#include <cstdint>
#include <span>
#include <utility>

namespace resample {

// Left and right gains of an n-channel fold: 1 / ceil(n / 2) and
// 1 / floor(n / 2) (n at least 2).
std::pair<float, float> fold_gains(std::uint64_t channels) noexcept;

// Channel c of the frame is samples[first + c * step]. The even-numbered
// channels are summed into the left, the odd-numbered ones into the right
// (in channel order), and each sum is multiplied by its gain. Every index
// must lie inside `samples` (asserted).
std::pair<float, float> fold_channels(std::span<const float> samples, std::uint64_t first, std::uint64_t step,
                                      std::uint64_t channels, float left_gain, float right_gain) noexcept;

}  // namespace resample
