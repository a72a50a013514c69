/*
 * Reads parameter automation from separate lanes or from ranges in one shared point array, and
 * turns it into parameter queues for one chunk at a time. A lane is a curve of straight segments
 * over sample offsets counted from the block start. check_automation_lanes has to pass first,
 * since the searches and the interpolation depend on the order and the starting point it demands.
 * automation_chunk_end then shortens a chunk where points are dense, and write_automation_chunk
 * fills the queues with offsets counted from the chunk start.
 */
#include "vst3host/runtime/automation_lanes.hpp"

#include <algorithm>
#include <cmath>

namespace vst3host {

namespace {

AutomationError lane_error(AutomationError::Kind kind, std::uint32_t id) {
    AutomationError error;
    error.kind = kind;
    error.parameter_id = id;
    return error;
}

AutomationError point_error(AutomationError::Kind kind, std::uint32_t id, std::uint64_t offset) {
    AutomationError error = lane_error(kind, id);
    // Offsets are unsigned in the lanes but signed in the error, so a huge one is capped instead
    // of turning negative.
    error.offset = static_cast<std::int64_t>(std::min<std::uint64_t>(offset, INT64_MAX));
    return error;
}

AutomationError queue_unavailable() { return AutomationError{}; }

// Index of the first point after `t`.
std::size_t first_after(std::span<const AutomationPoint> points, std::uint64_t t) {
    // A point exactly at t counts as not after it. For offsets 0, 10 and 20, t = 9 gives 1, t = 10
    // gives 2 and t = 20 gives 3, the size of the list.
    const auto after = std::upper_bound(points.begin(), points.end(), t,
                                        [](std::uint64_t at, const AutomationPoint& p) { return at < p.sample_offset; });
    return static_cast<std::size_t>(after - points.begin());
}

}  // namespace

std::size_t AutomationLanes::size() const {
    return std::visit([](const auto& lanes) { return lanes.size(); }, lanes_);
}

std::uint32_t AutomationLanes::parameter_id(std::size_t lane) const {
    if (const auto* separate = std::get_if<std::span<const AutomationLane>>(&lanes_)) {
        return (*separate)[lane].parameter_id;
    }
    return std::get<PackedLanes>(lanes_).ranges[lane].parameter_id;
}

std::span<const AutomationPoint> AutomationLanes::points(std::size_t lane) const {
    if (const auto* separate = std::get_if<std::span<const AutomationLane>>(&lanes_)) {
        return (*separate)[lane].points;
    }
    const PackedLanes& packed = std::get<PackedLanes>(lanes_);
    const PackedLaneRange& range = packed.ranges[lane];
    // No bounds are tested here; pack_automation_lanes has already ensured start <= end <=
    // points.size().
    return packed.points.subspan(range.start, range.end - range.start);
}

// Binary search over the ids, which works only while they rise from lane to lane, as
// check_automation_lanes requires.
bool AutomationLanes::has_lane(std::uint32_t id) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::uint32_t at = parameter_id(middle);
        if (at == id) return true;
        if (at < id) low = middle + 1;
        else high = middle;
    }
    return false;
}

std::expected<AutomationLanes, AutomationError> pack_automation_lanes(std::span<const PackedLaneRange> ranges,
                                                                      std::span<const AutomationPoint> points) {
    // Tests just the slice bounds, so that points() can cut them out. Empty slices pass here and
    // are rejected later by check_automation_lanes, along with wrong order and values. Ranges may
    // overlap.
    for (const PackedLaneRange& range : ranges) {
        if (range.end < range.start || range.end > points.size()) {
            return std::unexpected(lane_error(AutomationError::Kind::PointSlice, range.parameter_id));
        }
    }
    return AutomationLanes(PackedLanes{ranges, points});
}

std::expected<AutomationLanes, AutomationError> check_automation_lanes(const AutomationLanes& lanes,
                                                                       std::uint64_t frames, std::size_t lane_limit) {
    if (lanes.size() > lane_limit) {
        AutomationError error;
        error.kind = AutomationError::Kind::LaneLimit;
        error.lanes = lanes.size();
        error.maximum = lane_limit;
        return std::unexpected(error);
    }
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        const std::uint32_t id = lanes.parameter_id(lane);
        // Ids must rise strictly, which also rules out two lanes for one parameter.
        if (lane > 0 && id <= lanes.parameter_id(lane - 1)) {
            return std::unexpected(lane_error(AutomationError::Kind::LaneOrder, id));
        }
        const std::span<const AutomationPoint> points = lanes.points(lane);
        // A point at offset 0 gives the curve a value at every position of the block, so
        // lane_value_at never has to guess what precedes the first point.
        if (points.empty() || points.front().sample_offset != 0) {
            return std::unexpected(lane_error(AutomationError::Kind::MissingStart, id));
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const AutomationPoint& point = points[i];
            // With frames == 0 even the required point at offset 0 lands here, so an empty block
            // accepts no lanes.
            if (point.sample_offset >= frames) {
                AutomationError error = point_error(AutomationError::Kind::Offset, id, point.sample_offset);
                error.frames = frames;
                return std::unexpected(error);
            }
            if (i > 0 && point.sample_offset <= points[i - 1].sample_offset) {
                return std::unexpected(point_error(AutomationError::Kind::PointOrder, id, point.sample_offset));
            }
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // rejected too.
            if (!(point.value >= 0.0 && point.value <= 1.0)) {
                return std::unexpected(point_error(AutomationError::Kind::Value, id, point.sample_offset));
            }
        }
    }
    return lanes;
}

// Interpolates linearly between the neighbouring points and holds the last value after the final
// one. With points (0, 0.0) and (100, 1.0), t = 25 gives 0.25 and t = 150 gives 1.0. The list must
// not be empty.
double lane_value_at(std::span<const AutomationPoint> points, std::uint64_t t) {
    const std::size_t after = first_after(points, t);
    if (after == 0) return points.front().value;
    const AutomationPoint& before = points[after - 1];
    if (before.sample_offset == t || after == points.size()) return before.value;
    const AutomationPoint& next = points[after];
    const double fraction = static_cast<double>(t - before.sample_offset) /
                            static_cast<double>(next.sample_offset - before.sample_offset);
    return before.value + (next.value - before.value) * fraction;
}

std::uint64_t automation_chunk_end(const AutomationLanes& lanes, std::uint64_t chunk_start,
                                   std::uint64_t proposed_end) {
    std::uint64_t end = proposed_end;
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        const std::span<const AutomationPoint> points = lanes.points(lane);
        const std::size_t at_or_before = first_after(points, chunk_start);
        // Bounds each queue to 32 entries. If the chunk ends on the point chosen here, it holds
        // the start value and 31 points, and no separate end value is needed. If it ends earlier,
        // at most 30 points join a start and an end value. With a point on every sample and
        // chunk_start 0, the chosen point is at 31 and the chunk ends at 32.
        if (points.size() > at_or_before + 30) {
            end = std::min(end, points[at_or_before + 30].sample_offset + 1);
        }
    }
    return end;
}

std::expected<void, AutomationError> write_automation_chunk(const AutomationLanes& lanes, HostParameterChanges& store,
                                                            std::uint64_t chunk_start, std::uint64_t chunk_end) {
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        HostParamValueQueue* queue = store.take_queue(lanes.parameter_id(lane));
        if (queue == nullptr) return std::unexpected(queue_unavailable());
        const std::span<const AutomationPoint> points = lanes.points(lane);
        // The chunk must hold at least one frame, as chunk_end - 1 is its last position. The curve
        // is restated at offset 0 because the previous point may lie in an earlier chunk.
        double last = lane_value_at(points, chunk_start);
        bool written = queue->push(0, last);
        for (std::size_t i = first_after(points, chunk_start); i < points.size(); ++i) {
            if (points[i].sample_offset > chunk_end - 1) break;
            last = points[i].value;
            written = written && queue->push(static_cast<std::int32_t>(points[i].sample_offset - chunk_start), last);
        }
        const double at_end = lane_value_at(points, chunk_end - 1);
        // Closes a segment that continues past the chunk. For points (0, 0.0) and (100, 1.0) and
        // the chunk [50, 100), the queue gets 0.5 at 0 and 0.99 at 49. A flat end needs no extra
        // entry.
        if (at_end != last) written = written && queue->push(static_cast<std::int32_t>(chunk_end - 1 - chunk_start), at_end);
        // After one refused push the later ones are skipped, and the chunk fails instead of
        // running with part of its automation.
        if (!written) return std::unexpected(queue_unavailable());
    }
    return {};
}

}  // namespace vst3host
