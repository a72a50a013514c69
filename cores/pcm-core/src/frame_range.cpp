/*
 * Drops empty or reversed ranges, sorts the rest by start and joins those that overlap or touch,
 * so the result is ordered and disjoint.
 */
#include "pcm/frame_range.hpp"

#include <algorithm>
#include <tuple>

namespace pcm {

std::vector<FrameRange> merge_frame_ranges(std::vector<FrameRange> ranges) {
    std::erase_if(ranges, [](const FrameRange& r) { return r.start >= r.end; });
    std::sort(ranges.begin(), ranges.end(), [](const FrameRange& a, const FrameRange& b) {
        return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    std::vector<FrameRange> merged;
    for (const FrameRange& r : ranges) {
        // Ends are exclusive, so [0, 5) and [5, 8) touch and become [0, 8).
        if (!merged.empty() && r.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

}  // namespace pcm
