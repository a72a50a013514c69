#pragma once
// Integer helpers shared by the time map, WSOLA and transient code.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "resample/time_map.hpp"

namespace resample::detail {

inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return a > max - b ? max : a + b;
}

inline std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// floor(x * num / den) with a 128-bit product; den > 0 and x <= den keep it in 64 bits.
inline std::uint64_t scale_floor(std::uint64_t x, std::uint64_t num, std::uint64_t den) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(x) * num / den);
}

// Quarter rounded up.
inline std::uint64_t ceil_quarter(std::uint64_t n) { return n / 4 + (n % 4 != 0 ? 1 : 0); }

// Both lengths non-zero: each at least a quarter (rounded up) of the other.
inline bool within_stretch_limit(std::uint64_t source_frames, std::uint64_t render_frames) {
    return render_frames >= ceil_quarter(source_frames) && source_frames >= ceil_quarter(render_frames);
}

// Number of markers whose source coordinate is <= x.
inline std::size_t markers_at_or_before(const std::vector<WarpMarker>& markers, std::uint64_t x) {
    return static_cast<std::size_t>(
        std::upper_bound(markers.begin(), markers.end(), x,
                         [](std::uint64_t v, const WarpMarker& m) { return v < m.source; }) -
        markers.begin());
}

// Linear rule of segment p -> q (source length > 0) at source x in [p.source, q.source].
inline std::uint64_t map_in_segment(const WarpMarker& p, const WarpMarker& q, std::uint64_t x) {
    return p.render + scale_floor(x - p.source, q.render - p.render, q.source - p.source);
}

inline FrameRange intersect_ranges(FrameRange a, FrameRange b) {
    return {std::max(a.start, b.start), std::min(a.end, b.end)};
}

}  // namespace resample::detail
