#pragma once
// A half-open range [start, end) of frames on one take's timeline.

#include <cstdint>

namespace pcm {

struct FrameRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend constexpr bool operator==(const FrameRange&, const FrameRange&) = default;
};

}  // namespace pcm
