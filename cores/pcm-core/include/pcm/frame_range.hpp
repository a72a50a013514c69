#pragma once
// A half-open range [start, end) of frames on one take's timeline.

#include <cstdint>
#include <vector>

namespace pcm {

struct FrameRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    friend constexpr bool operator==(const FrameRange&, const FrameRange&) = default;
};

// The non-empty ranges of `ranges` in order, overlapping and touching ones merged.
std::vector<FrameRange> merge_frame_ranges(std::vector<FrameRange> ranges);

}  // namespace pcm
