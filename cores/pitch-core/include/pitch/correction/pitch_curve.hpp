#pragma once
// A pitch curve on a source timeline, and reading it at any source frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/analysis/pitch_analysis_error.hpp"

namespace pitch {

struct PitchPoint {
    std::uint64_t position = 0;  // source frame
    std::optional<float> pitch;  // Hz; absent means unvoiced here
    friend bool operator==(const PitchPoint&, const PitchPoint&) = default;
};

// Positions rise strictly and the last one is below `frames`.
struct PitchCurve {
    std::uint32_t rate = 0;      // source sample rate, Hz
    std::uint64_t frames = 0;    // source length in frames
    std::vector<PitchPoint> points;
};

// The curve, or InvalidInput "invalid source-time pitch point order or extent".
[[nodiscard]] std::expected<PitchCurve, PitchAnalysisError> make_pitch_curve(std::uint32_t rate, std::uint64_t frames,
                                                                             std::vector<PitchPoint> points);

// Pitch at `position` in Hz: the last point at or before it, interpolated in
// cents towards a voiced next point; none past the end or where unvoiced.
std::optional<float> pitch_at(const PitchCurve& curve, std::uint64_t position);

// Same length and, point by point, equal positions and pitches (NaN equals nothing).
bool pitch_points_equal(std::span<const PitchPoint> a, std::span<const PitchPoint> b);

}  // namespace pitch
