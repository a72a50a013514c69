/*
 * Filters a wet stereo signal and then scales its width. `started` ties the calls together: until
 * the first frame, settings apply at once, and afterwards they glide.
 */
#include "fx/filters/wet_filter_and_width.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

WetFilterAndWidth new_wet_filter_and_width(double sample_rate) noexcept {
    WetFilterAndWidth group;
    group.filter = new_filter_pair(sample_rate);
    group.width = {1.0, 1.0, smoothing_coefficient(0.012, std::max(sample_rate, 1.0))};
    return group;
}

void set_wet_filters_and_width(WetFilterAndWidth& group, double low_cut_hz, double high_cut_hz,
                               double width) noexcept {
    set_filter_pair_corners(group.filter, low_cut_hz, high_cut_hz, group.started);
    // The corners above are already updated at this point; a non-finite width just keeps the
    // former one.
    if (!std::isfinite(width)) return;
    group.width.target = std::clamp(width, 0.0, 2.0);
    if (!group.started) group.width.current = group.width.target;
}

namespace {

// The width w applied to a filtered frame.
StereoFrame64 widened(StereoFrame64 frame, double w) noexcept {
    // Width scales the side signal and leaves the mean alone: (1, 0) at width 2 becomes (1.5,
    // -0.5). Width 1 returns the frame without rounding, and 0 makes both sides identical.
    if (w == 1.0) return frame;
    if (w == 0.0) {
        const double mean = (frame[0] + frame[1]) * 0.5;
        return {mean, mean};
    }
    const double s = (w - 1.0) * (frame[0] - frame[1]) * 0.5;
    return {frame[0] + s, frame[1] - s};
}

}  // namespace

StereoFrame64 apply_wet_filter_and_width(WetFilterAndWidth& group, StereoFrame64 frame) noexcept {
    group.started = true;
    frame = run_filter_pair(group.filter, frame);
    return widened(frame, group.width.step());
}

bool wet_filter_and_width_settled(const WetFilterAndWidth& group) noexcept {
    return group.started && group.width.settled() && filter_stage_settled(group.filter.high_pass) &&
           filter_stage_settled(group.filter.low_pass);
}

// Call this only while wet_filter_and_width_settled() holds, because it reads the width without
// stepping its glide.
StereoFrame64 apply_settled_wet_filter_and_width(WetFilterAndWidth& group, StereoFrame64 frame) noexcept {
    frame = run_settled_stage(group.filter.low_pass, run_settled_stage(group.filter.high_pass, frame, true), false);
    return widened(frame, group.width.current);
}

// Clearing `started` lets the next settings take effect without a glide.
void settle_wet_filter_and_width(WetFilterAndWidth& group) noexcept {
    group.started = false;
    settle_filter_pair(group.filter);
    if (std::isfinite(group.width.target)) group.width.current = group.width.target;
}

}  // namespace fx
