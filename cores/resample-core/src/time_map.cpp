/*
 * Builds, queries and edits piecewise linear maps from source frames to render frames. A map is a
 * list of markers that starts at (0, 0), and from one marker to the next neither coordinate may
 * fall and at least one must grow. A segment may thus have no source length (a gap in the render)
 * or no render length (dropped source), and the queries treat both apart from the linear rule. The
 * editing functions test the affected neighbours before they write, so a rejected edit leaves the
 * map unchanged.
 */
#include "resample/time_map.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <tuple>

#include "stretch_math.hpp"

namespace resample {

namespace {

using Kind = StretchError::Kind;

// a <= b in both coordinates and a != b: a legal segment a -> b.
bool advances_to(const WarpMarker& a, const WarpMarker& b) {
    return a.source <= b.source && a.render <= b.render && a != b;
}

bool valid_markers(const std::vector<WarpMarker>& markers) {
    if (markers.empty() || markers.front() != WarpMarker{0, 0}) return false;
    for (std::size_t k = 1; k < markers.size(); ++k) {
        if (!advances_to(markers[k - 1], markers[k])) return false;
    }
    return true;
}

std::unexpected<StretchError> invalid_marker() { return std::unexpected(StretchError::of(Kind::InvalidMarker)); }

}  // namespace

std::expected<TimeMap, StretchError> time_map_from_markers(std::vector<WarpMarker> markers) {
    if (!valid_markers(markers)) return std::unexpected(StretchError::of(Kind::InvalidMap));
    return TimeMap(std::move(markers));
}

TimeMap identity_time_map(std::uint64_t source_frames) {
    // A second marker at (0, 0) would not advance, so an empty source gets a single one.
    if (source_frames == 0) return TimeMap({{0, 0}});
    return TimeMap({{0, 0}, {source_frames, source_frames}});
}

// Checking the markers is enough, since the linear rule between two points with equal coordinates
// gives equal coordinates too.
bool time_map_is_identity(const TimeMap& map) {
    return std::all_of(map.markers().begin(), map.markers().end(),
                       [](const WarpMarker& m) { return m.source == m.render; });
}

// Reports the source range of the first segment outside the limit. A source of 400 frames may
// shrink to 100 render frames but not to 99.
std::expected<void, StretchError> check_stretch_ratio_limits(const TimeMap& map) {
    const auto& m = map.markers();
    for (std::size_t k = 1; k < m.size(); ++k) {
        const std::uint64_t source_frames = m[k].source - m[k - 1].source;
        const std::uint64_t render_frames = m[k].render - m[k - 1].render;
        // Gaps and dropped source have no ratio to check.
        if (source_frames == 0 || render_frames == 0) continue;
        if (!detail::within_stretch_limit(source_frames, render_frames)) {
            return std::unexpected(StretchError::unsupported_ratio(m[k - 1].source, m[k].source));
        }
    }
    return {};
}

std::uint64_t time_map_source_end(const TimeMap& map) {
    return map.markers().empty() ? 0 : map.markers().back().source;
}

std::uint64_t time_map_render_end(const TimeMap& map) {
    return map.markers().empty() ? 0 : map.markers().back().render;
}

FrameRange time_map_render_range(const TimeMap& map) { return {0, time_map_render_end(map)}; }

MappedFrame map_source_to_render(const TimeMap& map, std::uint64_t x) {
    const auto& m = map.markers();
    if (m.empty()) return {false, 0};
    // Among markers with the same source the last one counts, so a frame at a gap maps to the
    // render position after it.
    const std::size_t u = detail::markers_at_or_before(m, x);
    if (u == 0) return {false, 0};  // only for a map whose first marker is not at 0
    const WarpMarker& p = m[u - 1];
    // Past the last marker the render end is returned, and the flag is true only for x exactly on
    // that marker.
    if (u == m.size()) return {x == p.source, p.render};
    const WarpMarker& q = m[u];
    if (q.render == p.render) return {false, p.render};
    return {true, detail::map_in_segment(p, q, x)};
}

// Maps the span segment by segment and joins pieces that touch. A render gap splits the result:
// with markers (0,0), (100,100), (100,150), (200,250), the span 50..150 gives 50..100 and
// 150..200.
std::vector<FrameRange> map_source_span_to_render(const TimeMap& map, FrameRange span) {
    const auto& m = map.markers();
    std::vector<FrameRange> ranges;
    if (m.size() < 2) return ranges;
    const std::size_t u = detail::markers_at_or_before(m, span.start);
    for (std::size_t k = u > 0 ? u - 1 : 0; k + 1 < m.size() && m[k].source < span.end; ++k) {
        const WarpMarker& p = m[k];
        const WarpMarker& q = m[k + 1];
        const std::uint64_t lo = std::max(span.start, p.source);
        const std::uint64_t hi = std::min(span.end, q.source);
        if (lo >= hi || q.render == p.render) continue;
        const std::uint64_t h = detail::map_in_segment(p, q, lo);
        const std::uint64_t e = detail::map_in_segment(p, q, hi);
        // Rounding down can leave nothing: in a segment 0..400 -> 0..100, the span 1..3 maps to
        // 0..0.
        if (h >= e) continue;
        if (!ranges.empty() && ranges.back().end == h) {
            assert(ranges.back().start < e && "consecutive mapped spans");
            ranges.back().end = e;
        } else {
            ranges.push_back({h, e});
        }
    }
    return ranges;
}

// Compares the marker lists from both ends and returns the render range between the common parts.
// Moving the middle marker of (0,0), (100,100), (200,200) to (100,120) gives 0..200, as both
// adjoining segments change. The range can be empty, for example when a marker is added inside a
// segment without render length.
std::optional<FrameRange> time_map_changed_range(const TimeMap& old_map, const TimeMap& new_map) {
    const auto& a = old_map.markers();
    const auto& b = new_map.markers();
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < shorter && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return std::nullopt;

    const std::uint64_t start = i > 0 ? a[i - 1].render : 0;
    // Limiting the tail to shorter - i keeps a marker from counting in both the common start and
    // the common tail.
    std::size_t j = 0;
    while (j < shorter - i && a[a.size() - 1 - j] == b[b.size() - 1 - j]) ++j;
    // Without a common tail the range runs to the later of the two render ends, so it also covers
    // what the longer map had.
    const std::uint64_t end =
        j > 0 ? a[a.size() - j].render : std::max(time_map_render_end(old_map), time_map_render_end(new_map));
    if (end < start) return std::nullopt;
    return FrameRange{start, end};
}

std::expected<std::size_t, StretchError> insert_warp_marker(TimeMap& map, std::uint64_t source,
                                                            std::uint64_t render) {
    auto& m = map.markers_;
    const WarpMarker marker{source, render};
    // Sources can repeat, so render breaks the tie. An exact duplicate is found at c itself and
    // then fails the advance test.
    const std::size_t c = static_cast<std::size_t>(
        std::lower_bound(m.begin(), m.end(), marker,
                         [](const WarpMarker& x, const WarpMarker& y) {
                             return std::tie(x.source, x.render) < std::tie(y.source, y.render);
                         }) -
        m.begin());
    // A new marker needs a neighbour on both sides, so it can neither precede the first marker nor
    // extend the map.
    if (c == 0 || c >= m.size()) return invalid_marker();
    if (!advances_to(m[c - 1], marker) || !advances_to(marker, m[c])) return invalid_marker();
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(c), marker);
    return c;
}

std::expected<void, StretchError> move_warp_marker(TimeMap& map, std::size_t index, std::uint64_t source,
                                                   std::uint64_t render) {
    auto& m = map.markers_;
    // Both end markers are fixed here; shift_warp_markers can move the last one.
    if (index == 0 || index + 1 >= m.size()) return invalid_marker();
    const WarpMarker marker{source, render};
    if (!advances_to(m[index - 1], marker) || !advances_to(marker, m[index + 1])) return invalid_marker();
    m[index] = marker;
    return {};
}

// Moves marker `index` to `render` and all later ones by the same distance, so the segments after
// it keep their lengths. Render positions 0, 100, 200 with index 1 moved to 120 become 0, 120,
// 220.
std::expected<void, StretchError> shift_warp_markers(TimeMap& map, std::size_t index, std::uint64_t render) {
    auto& m = map.markers_;
    if (index == 0 || index >= m.size()) return invalid_marker();
    // Sharing the previous marker's render position is allowed only if the source differs.
    if (render < m[index - 1].render || WarpMarker{m[index].source, render} == m[index - 1]) return invalid_marker();
    const std::uint64_t old_render = m[index].render;
    if (render >= old_render) {
        const std::uint64_t d = render - old_render;
        // The last marker has the largest render position, so if it does not overflow, none does.
        // The test comes before the first write.
        if (m.back().render > std::numeric_limits<std::uint64_t>::max() - d) {
            return std::unexpected(StretchError::of(Kind::Capacity));
        }
        for (std::size_t k = index; k < m.size(); ++k) m[k].render += d;
    } else {
        // Later markers sit at or after marker i, so none goes below `render`.
        const std::uint64_t d = old_render - render;
        for (std::size_t k = index; k < m.size(); ++k) m[k].render -= d;
    }
    return {};
}

std::expected<WarpMarker, StretchError> remove_warp_marker(TimeMap& map, std::size_t index) {
    auto& m = map.markers_;
    if (index == 0 || index + 1 >= m.size()) return invalid_marker();
    const WarpMarker removed = m[index];
    // The map stays valid: the neighbours were ordered through the removed marker and cannot be
    // equal, since each step between them advanced.
    m.erase(m.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

}  // namespace resample
