/*
 * Runs a stereo flanger with one ring per channel, read at a delay swept by an LFO whose right
 * side is shifted in phase. Each frame must begin once for both channels, as beginning it advances
 * the shared phase. A channel then reads its ring, filters the feedback tap and pushes the input
 * with that feedback.
 */
#include "fx/modulation/flanger.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "fx/history/history_readers.hpp"
#include "fx/subnormal.hpp"
#include "history/echo_histories.hpp"
#include "modulation/dry_wet_mix.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kRate,
    kBaseDelay,
    kDepth,
    kFeedback,
    kFeedbackLowpass,
    kRightPhase,
    kInvert,
    kDryWet,
};

}  // namespace

Flanger flanger_new(const DelayLineLayout& layout, const FlangerValues& values) {
    EchoHistories histories = new_echo_histories(layout);
    Flanger f;
    f.sample_rate = layout.sample_rate;
    f.left = std::move(histories.left);
    f.right = std::move(histories.right);
    // NaN equals nothing, so the first apply computes every derived value.
    f.values.fill(std::numeric_limits<double>::quiet_NaN());
    flanger_apply_params(f, values);
    return f;
}

void flanger_apply_params(Flanger& f, std::span<const double, kFlangerValues> v) noexcept {
    if (!(v[kFeedbackLowpass] == f.values[kFeedbackLowpass])) {
        const double s = std::sin(std::numbers::pi * v[kFeedbackLowpass] / f.sample_rate);
        // This y equals 1 - cos(w) for the cutoff's angular frequency w. At a quarter of the
        // sample rate y is 1 and the coefficient about 0.732.
        const double y = 2.0 * s * s;
        f.feedback_coefficient = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
    }
    if (!(v[kRightPhase] == f.values[kRightPhase])) {
        const double phi = v[kRightPhase] * 0.017453292519943295;
        f.right_phase_sin = std::sin(phi);
        f.right_phase_cos = std::cos(phi);
    }
    std::copy(v.begin(), v.end(), f.values.begin());
}

FlangerFrame flanger_begin_frame(Flanger& f) noexcept {
    FlangerFrame frame;
    frame.base = f.values[kBaseDelay] * f.sample_rate * 0.001;
    const double depth = f.values[kDepth] * f.sample_rate * 0.001;
    // Keeps the sweep at least two samples back: base 240 with depth 300 is cut to 238, so delays
    // run from 2 to 478. A NaN depth takes the full limit.
    frame.depth = std::isnan(depth) ? frame.base - 2.0 : std::min(depth, frame.base - 2.0);
    const double phase = f.lfo_phase;
    f.lfo_phase = phase + f.values[kRate] / f.sample_rate;
    // One subtraction suffices only while the LFO rate stays below the sample rate.
    if (f.lfo_phase >= 1.0) f.lfo_phase -= 1.0;
    const double s = std::sin(2.0 * std::numbers::pi * phase);
    const double c = std::cos(2.0 * std::numbers::pi * phase);
    // The sine of a sum, expanded with the stored phase terms, spares a second sine per frame.
    frame.lfo = {s, c * f.right_phase_sin + f.right_phase_cos * s};
    return frame;
}

float flanger_channel_process(Flanger& f, const FlangerFrame& frame, std::size_t channel, float input) noexcept {
    assert(channel < 2);
    SampleHistory& ring = channel == 0 ? f.left : f.right;
    const double d = frame.base + frame.lfo[channel] * frame.depth;
    const float wet = read_history_cubic(ring, d);
    const float tap = read_history_linear(ring, d);
    float& state = f.feedback_states[channel];
    state = flush_subnormal(state + (tap - state) * f.feedback_coefficient);
    ring.push(static_cast<float>(input + state * f.values[kFeedback]));
    // Invert 0 gives a gain of 1 and invert 1 gives -1; the feedback already pushed keeps its
    // sign.
    return static_cast<float>(wet * (1.0 - 2.0 * f.values[kInvert]));
}

std::array<float, 2> flanger_process(Flanger& f, float left, float right) noexcept {
    const FlangerFrame frame = flanger_begin_frame(f);
    const float wet_left = flanger_channel_process(f, frame, 0, left);
    const float wet_right = flanger_channel_process(f, frame, 1, right);
    return mix_dry_wet(f.values[kDryWet], left, right, wet_left, wet_right);
}

void flanger_reset(Flanger& f) noexcept {
    f.left.clear();
    f.right.clear();
    f.feedback_states = {};
    f.lfo_phase = 0.0;
}

}  // namespace fx
