#pragma once
// The attack rule, shared by detection on PCM and on stretch pages.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stretch_math.hpp"

namespace resample::detail {

struct TransientDetector {
    std::vector<std::uint64_t> transients;
    std::uint64_t unit_frames = 1;
    std::uint64_t hold = 0;  // next unit start at which an attack may be reported
    double average = 0.0;
    double previous_peak = 0.0;

    // Closes the unit starting at `unit_start` with peak level `peak`.
    // `first_above(threshold)` returns the first frame of the unit whose level
    // exceeds the threshold; it is called only when the peak does.
    template <class FirstAbove>
    void close_unit(std::uint64_t unit_start, float peak, FirstAbove&& first_above) {
        const double threshold = std::max({previous_peak * 2.7, average * 4.5, 0.006});
        if (peak > threshold && unit_start >= hold) {
            const std::uint64_t at = first_above(threshold);
            transients.push_back(at);
            hold = saturating_add(at, 24 * unit_frames);
        }
        average = std::max(peak * 0.09 + average * 0.91, 0.0001);
        previous_peak = peak;
    }
};

inline std::uint64_t unit_frames_for_rate(std::uint32_t rate) { return std::max<std::uint64_t>(rate / 1000, 1); }

}  // namespace resample::detail
