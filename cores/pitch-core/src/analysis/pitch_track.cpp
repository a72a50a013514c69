/*
 * Holds the arithmetic and checks around a pitch track: mapping analysis positions to source
 * positions, finding frames by source position, validating tracks and thresholds, and comparing or
 * exporting frames. The rounding in analysis_to_source_position is shared: frames are stamped with
 * it and the consistency check recomputes it, so a change there makes previously stored tracks
 * fail the check wherever the result differs.
 */
#include "pitch/analysis/pitch_track.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

std::string_view detector_kind_text(PitchDetectorKind kind) {
    return kind == PitchDetectorKind::SwiftF0 ? "swift-f0-v030" : "yin";
}

std::optional<std::uint64_t> analysis_to_source_position(std::uint64_t analysis_position, std::uint32_t source_rate,
                                                         std::uint32_t analysis_rate) {
    if (analysis_rate == 0) return std::nullopt;
    // Adding half the divisor rounds to the nearest frame: position 256 with rates 44100 and 16000
    // is 705.6 and becomes 706. The 128-bit product of a 64-bit and a 32-bit value cannot
    // overflow.
    const unsigned __int128 scaled =
        (static_cast<unsigned __int128>(analysis_position) * source_rate + analysis_rate / 2) / analysis_rate;
    if (scaled > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(scaled);
}

// Binary search, so the frames must be in ascending source order. The result is also the index of
// the first frame at or after the position, or the frame count if there is none.
std::size_t frames_before(const PitchTrack& track, std::uint64_t source_position) {
    const auto& frames = track.frames;
    return static_cast<std::size_t>(
        std::partition_point(frames.begin(), frames.end(),
                             [&](const PitchFrame& f) { return f.source_position < source_position; }) -
        frames.begin());
}

// Frame i must sit exactly at i hops, so a gap, a duplicate or a swap fails. A NaN confidence
// fails its range comparisons, and a track without frames passes.
bool pitch_frames_are_consistent(const PitchTrack& track) {
    for (std::size_t i = 0; i < track.frames.size(); ++i) {
        const PitchFrame& f = track.frames[i];
        const auto source = analysis_to_source_position(f.analysis_position, track.source_rate, track.analysis_rate);
        const bool valid =
            static_cast<unsigned __int128>(i) * track.analysis_hop == f.analysis_position && source &&
            *source == f.source_position && f.source_position < track.source_frames && f.raw_confidence >= 0.0f &&
            f.raw_confidence <= 1.0f && f.confidence >= 0.0f && f.confidence <= 1.0f && std::isfinite(f.level_dbfs) &&
            (!f.raw_pitch_hz || (std::isfinite(*f.raw_pitch_hz) && *f.raw_pitch_hz > 0.0));
        if (!valid) return false;
    }
    return true;
}

std::expected<void, PitchAnalysisError> validate_detection_thresholds(const DetectionThresholds& t) {
    // Confidence and level need no isfinite call: NaN fails the comparisons and the closed bounds
    // exclude infinities.
    const bool valid = std::isfinite(t.min_hz) && t.min_hz >= 16.0f && std::isfinite(t.max_hz) &&
                       t.max_hz <= 8000.0f && t.max_hz > t.min_hz && t.confidence_threshold >= 0.0f &&
                       t.confidence_threshold <= 1.0f && t.min_level_dbfs >= -140.0f && t.min_level_dbfs <= 0.0f;
    if (!valid) {
        return std::unexpected(PitchAnalysisError::invalid_input("invalid pitch range, confidence or level threshold"));
    }
    return {};
}

bool pitch_frames_equal(std::span<const PitchFrame> a, std::span<const PitchFrame> b) {
    auto same = [](const auto& x, const auto& y) {
        if (x.has_value() != y.has_value()) return false;
        return !x || *x == *y;
    };
    // Floats are compared exactly, without a tolerance, and spans of different length are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const PitchFrame& x, const PitchFrame& y) {
        return x.analysis_position == y.analysis_position && x.source_position == y.source_position &&
               same(x.raw_pitch_hz, y.raw_pitch_hz) && x.raw_confidence == y.raw_confidence &&
               x.confidence == y.confidence && same(x.pitch, y.pitch) && x.level_dbfs == y.level_dbfs;
    });
}

// Unvoiced frames become points with an empty pitch, so the points match the frames one to one.
std::expected<PitchCurve, PitchAnalysisError> collect_pitch_points(const PitchTrack& track) {
    std::vector<PitchPoint> points(track.frames.size());
    std::transform(track.frames.begin(), track.frames.end(), points.begin(),
                   [](const PitchFrame& f) { return PitchPoint{f.source_position, f.pitch}; });
    return make_pitch_curve(track.source_rate, track.source_frames, std::move(points));
}

}  // namespace pitch
