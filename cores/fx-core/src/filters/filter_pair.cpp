/*
 * Sets up and retunes a high-pass and a low-pass stage whose coefficients and on/off amounts glide
 * to new targets. Before processing has started, values are taken at once instead.
 */
#include "fx/filters/filter_pair.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

constexpr double kGlideSeconds = 0.012;

void set_corner(FilterStage& stage, double corner_hz, double rate, bool started) noexcept {
    // A corner that is zero, negative or non-finite switches the stage off through its enable
    // target. The coefficient target stays, so the filter keeps its tuning while it fades out.
    if (std::isfinite(corner_hz) && corner_hz > 0.0) {
        const double f = std::min(std::max(corner_hz, 10.0), 0.45 * rate);
        const double w = std::tan(std::numbers::pi * f / rate);
        // For 1000 Hz at 48000 Hz, w is about 0.0655 and g about 0.0615.
        const double g = w / (1.0 + w);
        if (std::isfinite(g)) stage.coefficient.target = g;
        stage.enable.target = 1.0;
    } else {
        stage.enable.target = 0.0;
    }
    // Nothing has been heard yet, so jumping to the targets and clearing the state cannot click.
    if (!started) {
        stage.enable.current = stage.enable.target;
        if (std::isfinite(stage.coefficient.target)) stage.coefficient.current = stage.coefficient.target;
        stage.state_left = stage.state_right = 0.0;
    }
}

}  // namespace

FilterPair new_filter_pair(double sample_rate) noexcept {
    const double c = std::isfinite(sample_rate) ? smoothing_coefficient(kGlideSeconds, std::max(sample_rate, 1.0)) : 1.0;
    FilterPair pair;
    pair.sample_rate = sample_rate;
    for (FilterStage* stage : {&pair.high_pass, &pair.low_pass}) {
        stage->coefficient.coefficient = c;
        stage->enable.coefficient = c;
    }
    return pair;
}

void set_filter_pair_corners(FilterPair& pair, double low_cut_hz, double high_cut_hz, bool started) noexcept {
    set_corner(pair.high_pass, low_cut_hz, pair.sample_rate, started);
    set_corner(pair.low_pass, high_cut_hz, pair.sample_rate, started);
}

// Ends both glides and clears the signal memory while keeping the targets.
void settle_filter_pair(FilterPair& pair) noexcept {
    for (FilterStage* stage : {&pair.high_pass, &pair.low_pass}) {
        stage->coefficient.current = stage->coefficient.target;
        stage->enable.current = stage->enable.target;
        stage->state_left = stage->state_right = 0.0;
    }
}

}  // namespace fx
