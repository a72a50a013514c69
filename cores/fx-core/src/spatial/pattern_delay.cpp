#include "fx/spatial/pattern_delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dynamics/ms_coefficient.hpp"
#include "fx/graph/timing_division.hpp"
#include "fx/subnormal.hpp"
#include "history/echo_histories.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kDryWet,
    kBaseTime,
    kDivision,
    kFeedback,
    kFeedbackTap,
    kCrossfeed,
    kFeedbackLowCut,
    kFeedbackHighCut,
    kWetLowCut,
    kWetHighCut,
    kDuckingDepth,
    kDuckingRecovery,
    kWidth,
    kWetTrim,
    kFirstTap,
};

// Indices into the applied copy.
enum Applied : std::size_t {
    kAppliedFeedbackLowCut,
    kAppliedFeedbackHighCut,
    kAppliedWetLowCut,
    kAppliedWetHighCut,
    kAppliedWidth,
    kAppliedDuckingDepth,
    kAppliedDuckingRecovery,
    kAppliedWetTrim,
};

constexpr float kPanShare = 0.70710677f;

double smoothstep(std::uint64_t position, std::uint64_t length) noexcept {
    const double p = static_cast<double>(position) / static_cast<double>(length);
    return (3.0 - 2.0 * p) * p * p;
}

// Bit-exact comparison that treats a stored NaN as never applied.
bool same(double a, double b) noexcept { return a == b; }

void refresh(PatternDelay& d) noexcept {
    const PatternDelayValues& v = d.values;
    const std::array<double, 8> now = {v[kFeedbackLowCut], v[kFeedbackHighCut], v[kWetLowCut],       v[kWetHighCut],
                                       v[kWidth],          v[kDuckingDepth],    v[kDuckingRecovery], v[kWetTrim]};
    if (!same(now[kAppliedFeedbackLowCut], d.applied[kAppliedFeedbackLowCut]) ||
        !same(now[kAppliedFeedbackHighCut], d.applied[kAppliedFeedbackHighCut])) {
        set_filter_pair_corners(d.feedback_filter, now[kAppliedFeedbackLowCut], now[kAppliedFeedbackHighCut],
                                d.started);
    }
    if (!same(now[kAppliedWetLowCut], d.applied[kAppliedWetLowCut]) ||
        !same(now[kAppliedWetHighCut], d.applied[kAppliedWetHighCut]) ||
        !same(now[kAppliedWidth], d.applied[kAppliedWidth])) {
        set_wet_filters_and_width(d.wet, now[kAppliedWetLowCut], now[kAppliedWetHighCut],
                                  std::clamp(now[kAppliedWidth], 0.0, 2.0));
    }
    if (!same(now[kAppliedDuckingDepth], d.applied[kAppliedDuckingDepth])) {
        d.depth_factor = static_cast<float>(std::pow(10.0, now[kAppliedDuckingDepth] / 20.0) - 1.0);
    }
    if (!same(now[kAppliedDuckingRecovery], d.applied[kAppliedDuckingRecovery])) {
        d.recovery = ms_coefficient(now[kAppliedDuckingRecovery], d.sample_rate);
    }
    if (!same(now[kAppliedWetTrim], d.applied[kAppliedWetTrim])) {
        d.trim = static_cast<float>(std::pow(10.0, now[kAppliedWetTrim] / 20.0));
    }
    d.applied = now;
}

// Moves one tap's glide one frame on towards `target`.
void step_tap(TapGlide& tap, std::uint64_t& position, std::uint64_t length, double target, bool started) noexcept {
    if (!started) {
        tap = {target, target, 1.0f};
        position = length;
        return;
    }
    if (position >= length && target != tap.new_delay) {
        tap.old_delay = tap.new_delay;
        tap.new_delay = target;
        position = 0;
    }
    if (position < length) {
        tap.weight = static_cast<float>(smoothstep(position, length));
        ++position;
    } else {
        tap.old_delay = tap.new_delay;
        tap.weight = 1.0f;
    }
}

void step_feedback_tap(PatternDelay& d, std::size_t target) noexcept {
    TapChoiceGlide& c = d.feedback_tap;
    if (!d.started) {
        c = {target, target, 1.0f};
        d.feedback_tap_position = d.ramp_length;
        return;
    }
    if (d.feedback_tap_position >= d.ramp_length && target != c.new_tap) {
        c.old_tap = c.new_tap;
        c.new_tap = target;
        d.feedback_tap_position = 0;
    }
    if (d.feedback_tap_position < d.ramp_length) {
        c.weight = static_cast<float>(smoothstep(d.feedback_tap_position, d.ramp_length));
        ++d.feedback_tap_position;
    } else {
        c.old_tap = c.new_tap;
        c.weight = 1.0f;
    }
}

double sanitized_tempo(double tempo_bpm) noexcept {
    return std::isfinite(tempo_bpm) && tempo_bpm > 0.0 ? tempo_bpm : 120.0;
}

}  // namespace

double pattern_delay_base_ms(double base_time_ms, double division, double tempo_bpm) noexcept {
    double ms = base_time_ms;
    if (const double n = std::round(division); n >= 1.0) {
        const auto index = static_cast<std::size_t>(std::min(n, 7.0));
        ms = kTimingDivisions[index].beats * 60000.0 / sanitized_tempo(tempo_bpm);
    }
    return std::isnan(ms) ? 360.0 : std::clamp(ms, 20.0, 1500.0);
}

float soft_limit_feedback(float value) noexcept {
    const float a = std::fabs(value);
    if (!(a > 1.0f)) return value;
    return std::copysign(2.0f - 1.0f / a, value);
}

PatternDelay new_pattern_delay(const DelayLineLayout& layout, const PatternDelayValues& values) {
    EchoHistories histories = new_echo_histories(layout);
    PatternDelay d;
    d.sample_rate = layout.sample_rate;
    d.left = std::move(histories.left);
    d.right = std::move(histories.right);
    d.values = values;
    d.ramp_length = static_cast<std::uint64_t>(std::llround(0.024 * d.sample_rate));
    d.feedback_filter = new_filter_pair(d.sample_rate);
    d.wet = new_wet_filter_and_width(std::max(d.sample_rate, 8000.0));
    d.attack = ms_coefficient(4.0, d.sample_rate);
    d.applied.fill(std::numeric_limits<double>::quiet_NaN());
    return d;
}

void apply_pattern_delay_parameters(PatternDelay& delay, std::span<const double, kPatternDelayValues> values) noexcept {
    std::copy(values.begin(), values.end(), delay.values.begin());
}

std::array<float, 2> process_pattern_delay_frame(PatternDelay& d, float xl, float xr, double tempo_bpm) noexcept {
    const PatternDelayValues& v = d.values;
    if (d.refresh_countdown == 0) {
        const auto every = static_cast<std::uint64_t>(std::floor(d.sample_rate / 2000.0));
        d.refresh_countdown = every > 0 ? every - 1 : 0;
        refresh(d);
    } else {
        --d.refresh_countdown;
    }

    const double base = d.sample_rate * pattern_delay_base_ms(v[kBaseTime], v[kDivision], tempo_bpm) / 1000.0;
    for (std::size_t i = 0; i < 8; ++i) {
        step_tap(d.taps[i], d.tap_positions[i], d.ramp_length, v[kFirstTap + 3 * i] * base, d.started);
    }
    const double tap_choice = std::round(v[kFeedbackTap]);
    step_feedback_tap(d, tap_choice > 0.0 ? static_cast<std::size_t>(std::min(tap_choice, 7.0)) : 0);

    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        const auto level = static_cast<float>(v[kFirstTap + 3 * i + 1]);
        if (level == 0.0f) continue;
        const auto [l, r] = read_tap_glide_cubic(d.left, d.right, d.taps[i]);
        const auto pan = static_cast<float>(v[kFirstTap + 3 * i + 2]);
        const float a = std::fabs(pan);
        const float shared = kPanShare * a * (l + r);
        float pl = (1.0f - a) * l;
        float pr = (1.0f - a) * r;
        if (pan >= 0.0f) {
            pr += shared;
        } else {
            pl += shared;
        }
        sum_l += level * pl;
        sum_r += level * pr;
    }

    const auto [fl, fr] = read_tap_pair(d.left, d.right, d.feedback_tap, d.taps);
    const StereoFrame64 filtered = run_filter_pair(d.feedback_filter, {fl, fr});
    const double c = v[kCrossfeed];
    const float ml = soft_limit_feedback(static_cast<float>((1.0 - c) * filtered[0] + c * filtered[1]));
    const float mr = soft_limit_feedback(static_cast<float>(c * filtered[0] + (1.0 - c) * filtered[1]));
    const auto feedback = static_cast<float>(v[kFeedback]);
    d.left.push(xl + feedback * ml);
    d.right.push(xr + feedback * mr);

    const float e = std::min(std::max(std::fabs(xl), std::fabs(xr)), 1.0f);
    d.envelope = flush_subnormal(d.envelope + (d.envelope < e ? d.attack : d.recovery) * (e - d.envelope));

    const StereoFrame64 wet = apply_wet_filter_and_width(d.wet, {sum_l, sum_r});
    d.started = true;
    const double m = v[kDryWet];
    if (m == 0.0) return {xl, xr};
    const double gain = m * d.trim / (1.0 + static_cast<double>(d.depth_factor) * d.envelope);
    return {flush_subnormal(static_cast<float>(xl * (1.0 - m) + gain * wet[0])),
            flush_subnormal(static_cast<float>(xr * (1.0 - m) + gain * wet[1]))};
}

void reset_pattern_delay(PatternDelay& d) noexcept {
    d.left.clear();
    d.right.clear();
    settle_filter_pair(d.feedback_filter);
    settle_wet_filter_and_width(d.wet);
    d.envelope = 0.0f;
    d.started = false;
    d.refresh_countdown = 0;
    d.applied.fill(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace fx
