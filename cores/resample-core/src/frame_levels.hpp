#pragma once
// Frame level of a checked PCM view: |x| for mono, max(|left|, |right|) for stereo.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "resample/stretch_source.hpp"

namespace resample::detail {

class FrameLevels {
public:
    explicit FrameLevels(const StretchPcmView& view) : samples_(view.buffer->samples.data()) {
        if (view.channels == 2) {
            if (view.buffer->planar) {
                right_ = samples_ + view.frames;
            } else {
                right_ = samples_ + 1;
                stride_ = 2;
            }
        }
    }

    // Level of frame i of the view (counted from the view's first frame).
    float operator()(std::uint64_t i) const {
        const std::size_t at = static_cast<std::size_t>(i) * stride_;
        const float left = std::fabs(samples_[at]);
        return right_ == nullptr ? left : std::max(left, std::fabs(right_[at]));
    }

private:
    const float* samples_;
    const float* right_ = nullptr;
    std::size_t stride_ = 1;
};

}  // namespace resample::detail
