/*
 * Folds one multichannel frame to a stereo pair: even channels sum into the left, odd ones into
 * the right, each scaled by the gain passed in.
 */
#include "resample/channel_fold.hpp"

#include <cassert>

namespace resample {

std::pair<float, float> fold_gains(std::uint64_t channels) noexcept {
    // Reciprocals of the even and odd channel counts, making each side an average: 5 channels give
    // 1/3 and 1/2.
    return {1.0f / static_cast<float>((channels + 1) / 2), 1.0f / static_cast<float>(channels / 2)};
}

std::pair<float, float> fold_channels(std::span<const float> samples, std::uint64_t first, std::uint64_t step,
                                      std::uint64_t channels, float left_gain, float right_gain) noexcept {
    float left = 0.0f;
    float right = 0.0f;
    for (std::uint64_t c = 0; c < channels; ++c) {
        const std::uint64_t index = first + c * step;
        assert(index < samples.size());
        (c % 2 == 0 ? left : right) += samples[index];
    }
    return {left * left_gain, right * right_gain};
}

}  // namespace resample
