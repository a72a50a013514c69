#pragma once
// The smoothed stereo filter pair of the effect library: a high-pass stage
// then a low-pass stage, each a trapezoidal one-pole whose coefficient and
// on/off amount glide over 12 ms. A corner that is not a positive finite
// number switches its stage off; a stage that has faded out is bypassed
// exactly and forgets its history. All f64; nothing allocates. Setters and
// runs are [audio-thread].

#include <array>
#include <cmath>

#include "fx/filters/one_pole_smoother.hpp"

namespace fx {

using StereoFrame64 = std::array<double, 2>;  // left, right

struct FilterStage {
    double state_left = 0.0;
    double state_right = 0.0;
    OnePoleSmoother coefficient;  // g = w / (1 + w), w = tan(pi f / rate); 0 until set
    OnePoleSmoother enable;       // 0 passes the input, 1 the filtered signal
};

struct FilterPair {
    FilterStage high_pass;
    FilterStage low_pass;
    double sample_rate = 48000.0;  // Hz, as given (callers clamp it)
};

// Both stages off with zero states; the smoothing coefficients are for 12 ms
// at max(rate, 1), or 1 for a rate that is not finite.
FilterPair new_filter_pair(double sample_rate) noexcept;

// The high-pass stage from `low_cut_hz`, the low-pass stage from
// `high_cut_hz`, each limited to 10 Hz .. 0.45 x rate. Before the owner has
// processed audio (`started` false) the settings apply at once with cleared
// states; afterwards they glide.
void set_filter_pair_corners(FilterPair& pair, double low_cut_hz, double high_cut_hz, bool started) noexcept;

// Both stages jump to their coefficient and enable targets with cleared
// states, as an owner's reset wants them.
void settle_filter_pair(FilterPair& pair) noexcept;

namespace detail {

// The trapezoidal one-pole of one channel; a state below 1e-24 is stored as 0.
inline double run_filter_channel(double& state, double g, double x, bool high_pass) noexcept {
    const double v = (x - state) * g;
    const double low = state + v;
    state = low + v;
    if (std::fabs(state) < 1e-24) state = 0.0;
    return high_pass ? x - low : low;
}

// One frame through one stage; kStep steps its smoothers, otherwise the
// caller has found them settled and their values are used as they are.
// With kMono only the left channel runs and the right one copies it: the
// caller keeps the right state equal to the left one.
template <bool kStep, bool kMono = false>
[[gnu::always_inline]] inline StereoFrame64 filter_stage_frame(FilterStage& stage, StereoFrame64 frame,
                                                               bool high_pass) noexcept {
    const double amount = kStep ? stage.enable.step() : stage.enable.current;
    if (stage.enable.target == 0.0 && amount <= 1e-10) {
        stage.state_left = stage.state_right = 0.0;
        stage.enable.current = stage.enable.target = 0.0;
        return frame;
    }
    const double g = kStep ? stage.coefficient.step() : stage.coefficient.current;
    const double filtered[2] = {run_filter_channel(stage.state_left, g, frame[0], high_pass),
                                kMono ? 0.0 : run_filter_channel(stage.state_right, g, frame[1], high_pass)};
    for (int ch = 0; ch < (kMono ? 1 : 2); ++ch) {
        frame[ch] = amount != 1.0 ? frame[ch] + amount * (filtered[ch] - frame[ch]) : filtered[ch];
    }
    if (kMono) frame[1] = frame[0];
    return frame;
}

}  // namespace detail

// One frame through one stage, in high-pass or low-pass mode.
inline StereoFrame64 run_filter_stage(FilterStage& stage, StereoFrame64 frame, bool high_pass) noexcept {
    return detail::filter_stage_frame<true>(stage, frame, high_pass);
}

// True when both smoothers of the stage are settled: a frame is then
// run_settled_stage's.
inline bool filter_stage_settled(const FilterStage& stage) noexcept {
    return stage.enable.settled() && stage.coefficient.settled();
}

// run_filter_stage of a settled stage: the same frame, nothing stepped.
inline StereoFrame64 run_settled_stage(FilterStage& stage, StereoFrame64 frame, bool high_pass) noexcept {
    return detail::filter_stage_frame<false>(stage, frame, high_pass);
}

// One frame through the high-pass stage, then the low-pass stage.
inline StereoFrame64 run_filter_pair(FilterPair& pair, StereoFrame64 frame) noexcept {
    return run_filter_stage(pair.low_pass, run_filter_stage(pair.high_pass, frame, true), false);
}

}  // namespace fx
