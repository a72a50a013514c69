/*
 * Turns lane values into text, limits them to their lane's range and step, and snaps pitches to a
 * scale. The lane functions read their limits through lane_spec, and the formatter builds its text
 * from number_text and signed_text. Non-finite input is replaced by a default in both the clamping
 * and the snapping.
 */
#include "components/canvas/lanes_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kavri_pitch::canvas {

namespace {

constexpr std::string_view kMinus = "\u2212";

}  // namespace

std::string number_text(double v, int decimals) {
    char buffer[64];
    // The cast to float gives the shortest text, so 0.1f reads 0.1 and not the longer digits of
    // its double value.
    const std::to_chars_result r =
        decimals < 0 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                     : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(buffer, r.ptr) : std::string("0");
}

std::string signed_text(double v, int decimals) {
    const std::string digits = number_text(std::abs(v), decimals);
    // The sign is chosen from the rounded digits: -0.04 with one decimal reads +0.0, not minus
    // zero.
    const bool shows_zero = digits.find_first_not_of("0.") == std::string::npos;
    return std::string(v < 0.0 && !shows_zero ? kMinus : "+") + digits;
}

const LaneSpec& lane_spec(LaneKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return kLaneSpecs[index < kLaneSpecs.size() ? index : 0];
}

float clamp_lane_value(LaneKind kind, float x) {
    const LaneSpec& spec = lane_spec(kind);
    if (!std::isfinite(x)) {
        return spec.default_value;
    }
    const float clamped = std::clamp(x, spec.min, spec.max);
    // Working in whole steps per unit avoids multiplying by an inexact step: for 0.1 this is 10,
    // so 3.14 becomes 31 / 10 = 3.1.
    const float per_step = std::round(1.0f / spec.step);
    return std::round(clamped * per_step) / per_step;
}

std::string format_lane_value(LaneKind kind, float x) {
    const LaneSpec& spec = lane_spec(kind);
    const double v = std::isfinite(x) ? static_cast<double>(x) : spec.default_value;
    // Switching on the table row's kind makes an unknown kind format as gain, matching its limits.
    switch (spec.kind) {
        case LaneKind::Gain:
            return signed_text(v, 1) + " dB";
        case LaneKind::Formant:
            return signed_text(v, 1) + " st";
        case LaneKind::Fine:
            return signed_text(v, -1) + "\u00a2";
        case LaneKind::Vibrato:
        case LaneKind::Drift: {
            // Percent to two decimals at most, so that 0.07 reads 7%, not 7.0000005%.
            const double percent = std::round(static_cast<double>(static_cast<float>(v) * 100.0f) * 100.0) / 100.0;
            // The comparison replaces negative zero, which would otherwise print as -0.
            return number_text(percent == 0.0 ? 0.0 : percent) + "%";
        }
    }
    return {};
}

float snap_pitch_to_scale(const SnapMask& mask, float pitch) {
    if (!std::isfinite(pitch)) {
        return 60.0f;
    }
    const float a = std::clamp(pitch, 0.0f, 127.0f);
    const float nearest = std::round(a);
    if (std::none_of(mask.allowed.begin(), mask.allowed.end(), [](bool b) { return b; })) {
        return nearest;
    }
    float best = nearest;
    float best_distance = std::numeric_limits<float>::infinity();
    // Twelve semitones either way reach every pitch class, so an allowed one is found.
    for (int j = -12; j <= 12; ++j) {
        const float candidate = nearest + static_cast<float>(j);
        const auto n = static_cast<std::int32_t>(candidate);
        // Adding 12 before the second remainder handles negative candidates: -1 gives class 11.
        if (!mask.allowed[static_cast<std::size_t>(((n % 12) + 12) % 12)]) {
            continue;
        }
        const float distance = std::abs(candidate - a);
        // Candidates rise and the comparison is strict, so a tie keeps the lower: with only C and
        // D allowed, 61 goes to 60, while 61.2 goes to 62.
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace kavri_pitch::canvas
