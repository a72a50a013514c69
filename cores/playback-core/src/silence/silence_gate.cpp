/*
 * Turns a track's silent frame ranges into a sorted, merged gate and answers, for a playback
 * position, whether it lies in silence and whether it has just entered some. Normalizing has to
 * come first: the query's binary search, and its look at the one region before the result, rely on
 * ordered, disjoint ranges. The gate also stores the last query, so asking changes it.
 */
#include "playback/silence/silence_gate.hpp"

#include <algorithm>

namespace playback {

std::expected<SilenceGate, TrackSilenceError> normalize_silence_gate(std::vector<pcm::FrameRange> regions,
                                                                     std::uint64_t frames) {
    using E = TrackSilenceError;
    if (regions.size() > kMaxSilenceRegions) {
        return std::unexpected(E{E::TooManyRegions{regions.size(), kMaxSilenceRegions}});
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const pcm::FrameRange& r = regions[i];
        if (!(r.start < r.end && r.end <= frames)) {
            return std::unexpected(E{E::InvalidRegion{i, r.start, r.end, frames}});
        }
    }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const pcm::FrameRange& a, const pcm::FrameRange& b) { return a.start < b.start; });
    SilenceGate gate;
    gate.regions.reserve(regions.size());
    for (const pcm::FrameRange& r : regions) {
        // Touching ranges merge too: [0, 10) and [10, 20) become [0, 20), so crossing frame 10 is
        // no new entry.
        if (!gate.regions.empty() && r.start <= gate.regions.back().end) {
            gate.regions.back().end = std::max(gate.regions.back().end, r.end);
        } else {
            gate.regions.push_back(r);
        }
    }
    return gate;
}

SilenceQuery query_silence_gate(SilenceGate& gate, double position) noexcept {
    if (gate.regions.empty()) return {};
    const auto after =
        std::upper_bound(gate.regions.begin(), gate.regions.end(), position,
                         [](double p, const pcm::FrameRange& r) { return p < static_cast<double>(r.start); });
    const auto k = static_cast<std::uint64_t>(after - gate.regions.begin());
    const bool silent = k > 0 && position < static_cast<double>(gate.regions[k - 1].end);
    const bool onward = gate.has_previous_query != 0 && position >= gate.previous_position;
    // Going forward, passing a region's start counts as entering even if the step jumps over the
    // whole region; on a first query or after a step back, only landing inside one does.
    const bool entered = onward ? k > gate.cursor : silent;
    gate.has_previous_query = 1;
    gate.previous_position = position;
    gate.cursor = k;
    return {silent, entered};
}

}  // namespace playback
