#pragma once
// Piecewise linear, monotone map from source frames to render frames, given by
// warp markers, with its lookups and edits. Every call is [any-thread] on a map
// the caller does not edit concurrently. Positions are frames at the source rate.

#include <cstddef>
#include <cstdint>

#include "pcm/frame_range.hpp"
#include <expected>
#include <optional>
#include <vector>

#include "resample/stretch_error.hpp"

namespace resample {

// Half-open frame range [start, end).
using FrameRange = pcm::FrameRange;

struct WarpMarker {
    std::uint64_t source = 0;
    std::uint64_t render = 0;

    friend bool operator==(const WarpMarker&, const WarpMarker&) = default;
};

// Markers starting at (0, 0), non-decreasing in both coordinates, each segment
// advancing in at least one. Segments that advance in both may be stretched or
// squeezed; the four-times limit is checked by check_stretch_ratio_limits, not
// here. A default-constructed map holds no markers; the lookups treat it as
// empty, and no constructor below makes one.
class TimeMap {
public:
    TimeMap() = default;

    const std::vector<WarpMarker>& markers() const { return markers_; }

    friend bool operator==(const TimeMap&, const TimeMap&) = default;

private:
    explicit TimeMap(std::vector<WarpMarker> markers) : markers_(std::move(markers)) {}

    friend std::expected<TimeMap, StretchError> time_map_from_markers(std::vector<WarpMarker> markers);
    friend TimeMap identity_time_map(std::uint64_t source_frames);
    friend std::expected<std::size_t, StretchError> insert_warp_marker(TimeMap&, std::uint64_t, std::uint64_t);
    friend std::expected<void, StretchError> move_warp_marker(TimeMap&, std::size_t, std::uint64_t, std::uint64_t);
    friend std::expected<void, StretchError> shift_warp_markers(TimeMap&, std::size_t, std::uint64_t);
    friend std::expected<WarpMarker, StretchError> remove_warp_marker(TimeMap&, std::size_t);

    std::vector<WarpMarker> markers_;
};

// Takes the list over when it is a valid map; InvalidMap otherwise (an empty list too).
[[nodiscard]] std::expected<TimeMap, StretchError> time_map_from_markers(std::vector<WarpMarker> markers);

// [(0, 0), (n, n)], or [(0, 0)] for n = 0.
TimeMap identity_time_map(std::uint64_t source_frames);

// True when every marker has source = render (and for an empty map).
bool time_map_is_identity(const TimeMap& map);

// The first segment that is more than four times longer or shorter, as
// UnsupportedRatio with its source range. Cuts and gaps are exempt.
[[nodiscard]] std::expected<void, StretchError> check_stretch_ratio_limits(const TimeMap& map);

// Coordinates of the last marker (0 for an empty map).
std::uint64_t time_map_source_end(const TimeMap& map);
std::uint64_t time_map_render_end(const TimeMap& map);
// [0, render end).
FrameRange time_map_render_range(const TimeMap& map);

struct MappedFrame {
    bool inside = false;  // false in a cut, past the last marker, or for an empty map
    std::uint64_t render = 0;

    friend bool operator==(const MappedFrame&, const MappedFrame&) = default;
};

// Render frame of source frame x, rounded down inside a segment.
MappedFrame map_source_to_render(const TimeMap& map, std::uint64_t source_frame);

// The render ranges that source range [a, b) covers, in render order; touching
// ranges merge, cuts contribute nothing.
std::vector<FrameRange> map_source_span_to_render(const TimeMap& map, FrameRange source_range);

// Render range of the old map that differs between the maps, from the render
// position of the last common leading marker to that of the first common
// trailing marker (or the larger render end); nothing for equal maps.
std::optional<FrameRange> time_map_changed_range(const TimeMap& old_map, const TimeMap& new_map);

// Edits. Each either succeeds in full or leaves the map unchanged; none checks
// the stretch limit. Position and index problems are InvalidMarker.

// Inserts (s, r) strictly between two markers that bound it in both
// coordinates; returns its index.
[[nodiscard]] std::expected<std::size_t, StretchError> insert_warp_marker(TimeMap& map, std::uint64_t source,
                                                                          std::uint64_t render);

// Moves inner marker i to (s, r), which must stay between its neighbours.
[[nodiscard]] std::expected<void, StretchError> move_warp_marker(TimeMap& map, std::size_t index,
                                                                 std::uint64_t source, std::uint64_t render);

// Ripple retime: moves marker i (0 < i < count) to render r and every later
// marker by the same amount. Capacity when the last render position would
// leave 64 bits.
[[nodiscard]] std::expected<void, StretchError> shift_warp_markers(TimeMap& map, std::size_t index,
                                                                   std::uint64_t render);

// Removes inner marker i; its segments merge.
[[nodiscard]] std::expected<WarpMarker, StretchError> remove_warp_marker(TimeMap& map, std::size_t index);

}  // namespace resample
