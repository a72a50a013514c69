#pragma once
// Automation lanes of a host block: their check, the chunk boundary they
// impose and the queue points they give each chunk. Nothing here allocates.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "vst3host/automation_error.hpp"
#include "vst3host/com/parameter_changes.hpp"

namespace vst3host {

// A normalized value (0..1) at a sample of the host block.
struct AutomationPoint {
    std::uint64_t sample_offset = 0;
    double value = 0.0;
};

// The separate form: one lane with its own points.
struct AutomationLane {
    std::uint32_t parameter_id = 0;
    std::vector<AutomationPoint> points;
};

// The packed form: lanes as index ranges [start, end) into one point array.
struct PackedLaneRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t parameter_id = 0;
};
struct PackedLanes {
    std::span<const PackedLaneRange> ranges;
    std::span<const AutomationPoint> points;
    std::size_t size() const { return ranges.size(); }
};

// Either form, read-only for one block; the default has no lanes.
class AutomationLanes {
public:
    AutomationLanes() = default;
    AutomationLanes(std::span<const AutomationLane> separate) : lanes_(separate) {}
    AutomationLanes(const std::vector<AutomationLane>& separate) : lanes_(std::span<const AutomationLane>(separate)) {}
    AutomationLanes(PackedLanes packed) : lanes_(packed) {}

    std::size_t size() const;
    std::uint32_t parameter_id(std::size_t lane) const;
    std::span<const AutomationPoint> points(std::size_t lane) const;
    // Whether `id` has a lane (the ids are ascending once checked).
    bool has_lane(std::uint32_t id) const;

private:
    std::variant<std::span<const AutomationLane>, PackedLanes> lanes_;
};

// `ranges` over `points`; PointSlice for a range that is reversed or runs
// past the array.
[[nodiscard]] std::expected<AutomationLanes, AutomationError> pack_automation_lanes(
    std::span<const PackedLaneRange> ranges, std::span<const AutomationPoint> points);

// The lanes of a block of `frames`: at most `lane_limit` of them (LaneLimit),
// ids ascending (LaneOrder), each starting at sample 0 (MissingStart), points
// strictly ascending inside the block (Offset, PointOrder) with finite values
// in 0..1 (Value). The first failing lane and point win.
[[nodiscard]] std::expected<AutomationLanes, AutomationError> check_automation_lanes(const AutomationLanes& lanes,
                                                                                     std::uint64_t frames,
                                                                                     std::size_t lane_limit);

// The value of a checked lane at sample `t`: a point's own value, the last
// value after the last point, else linear between its neighbours.
double lane_value_at(std::span<const AutomationPoint> points, std::uint64_t t);

// `proposed_end` lowered so that no lane has more than 31 points strictly
// inside the chunk that starts at `chunk_start`.
std::uint64_t automation_chunk_end(const AutomationLanes& lanes, std::uint64_t chunk_start,
                                   std::uint64_t proposed_end);

// One queue per lane for the chunk [chunk_start, chunk_end): the value at
// the start, every point inside, and the value at the last sample when it
// differs from the last one written. QueueUnavailable when the store has no
// free queue or a queue would need a 33rd point.
[[nodiscard]] std::expected<void, AutomationError> write_automation_chunk(const AutomationLanes& lanes,
                                                                          HostParameterChanges& store,
                                                                          std::uint64_t chunk_start,
                                                                          std::uint64_t chunk_end);

}  // namespace vst3host
