/*
 * Builds, samples and compares pitch curves, which are lists of points over source time where a
 * point without a pitch marks an unvoiced stretch. make_pitch_curve enforces the strict point
 * order that the binary search and the division in pitch_at depend on.
 */
#include "pitch/correction/pitch_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

namespace {

// Smallest pitch that counts: 2^-150.
constexpr double kMinPitch = 7.006492321624085e-46;

// Two absent values are equal, and an absent one never equals a present one.
bool optional_floats_equal(std::optional<float> a, std::optional<float> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

}  // namespace

// Positions must strictly increase and stay below the frame count. An empty list is accepted and
// describes a curve with no pitch.
std::expected<PitchCurve, PitchAnalysisError> make_pitch_curve(std::uint32_t rate, std::uint64_t frames,
                                                               std::vector<PitchPoint> points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if ((i > 0 && points[i].position <= points[i - 1].position) || points[i].position >= frames) {
            return std::unexpected(PitchAnalysisError::invalid_input("invalid source-time pitch point order or extent"));
        }
    }
    return PitchCurve{rate, frames, std::move(points)};
}

// Interpolates in cents, so the pitch glides evenly by ear. Between 220 Hz at 0 and 440 Hz at 100,
// position 50 is 600 cents up, about 311.1 Hz. There is no pitch before the first point or past
// the end.
std::optional<float> pitch_at(const PitchCurve& curve, std::uint64_t position) {
    if (position >= curve.frames || curve.points.empty()) return std::nullopt;
    const auto after = std::upper_bound(curve.points.begin(), curve.points.end(), position,
                                        [](std::uint64_t p, const PitchPoint& point) { return p < point.position; });
    if (after == curve.points.begin()) return std::nullopt;
    const PitchPoint& p = *(after - 1);
    if (!p.pitch) return std::nullopt;
    // With no voiced point to the right the last pitch is held. On a point, or between equal
    // pitches, the stored value is returned without rounding.
    if (after != curve.points.end() && after->pitch && position != p.position && *after->pitch != *p.pitch) {
        const PitchPoint& q = *after;
        const double x = static_cast<double>(position - p.position) / static_cast<double>(q.position - p.position);
        const double cents = 1200.0 * std::log2(static_cast<double>(*q.pitch) / static_cast<double>(*p.pitch));
        const double pitch = static_cast<double>(*p.pitch) * std::exp2(cents * x / 1200.0);
        const float narrowed = static_cast<float>(pitch);
        if (!(pitch > kMinPitch) || !std::isfinite(narrowed)) return std::nullopt;
        return narrowed;
    }
    return p.pitch;
}

bool pitch_points_equal(std::span<const PitchPoint> a, std::span<const PitchPoint> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PitchPoint& x, const PitchPoint& y) {
        return x.position == y.position && optional_floats_equal(x.pitch, y.pitch);
    });
}

}  // namespace pitch
