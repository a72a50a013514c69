/*
 * Renders a stereo echo from two history rings, one per channel. Each frame reads the delayed
 * samples, low-passes them for the feedback, writes input plus feedback into the rings and mixes
 * the filtered wet pair with the dry input. The configure functions only set targets and
 * coefficients, and rendering glides towards them frame by frame. Until the first rendered frame,
 * and again after a reset, delay and offset changes apply at once.
 */
#include "fx/delay/stereo_delay_engine.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "fx/contract_failure.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/history/storage.hpp"
#include "fx/subnormal.hpp"

namespace fx {

namespace {

// The rate the offset, the wet filters and the width run at.
double filter_rate(float rate_hz) noexcept {
    // The floor is 8000 Hz here but 1000 Hz for e.sample_rate, so the two rates differ at low
    // inputs: 4000 gives 8000 here and 4000 there.
    return std::isfinite(rate_hz) ? std::max(static_cast<double>(rate_hz), 8000.0) : 48000.0;
}

double finite_or(float value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

// The longest delay a target or a read may take, two samples short of the ring.
double last_delay(const StereoDelayEngine& e) noexcept { return static_cast<double>(e.left.length() - 2); }

// A coefficient of 1 jumps to the target. Otherwise the one-pole step is limited to max_step: with
// coefficient 0.001 and 10000 samples to go, the wanted step of 10 becomes 0.5.
double glide_step(DelayGlide& g, double max_step) noexcept {
    if (g.coefficient >= 1.0) {
        g.current = g.target;
    } else {
        g.current += std::clamp(g.coefficient * (g.target - g.current), -max_step, max_step);
    }
    return g.current;
}

float sanitized(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

StereoDelayEngine new_stereo_delay_engine(float max_delay_ms, float rate_hz) {
    StereoDelayEngine e;
    e.sample_rate = std::isnan(rate_hz) ? 1000.0 : std::max(static_cast<double>(rate_hz), 1000.0);
    const double ms = std::isnan(max_delay_ms) ? 1.0 : std::max(static_cast<double>(max_delay_ms), 1.0);
    const double n = std::ceil(ms * e.sample_rate / 1000.0);
    // The negated comparison also catches an infinite or NaN length, and it must come before the
    // cast to an integer.
    if (!(n < static_cast<double>(kMaximumHistorySamples - 4))) {
        throw ContractFailure(std::string("echo histories must have an addressable storage layout: ") +
                              std::string(message(StorageLayoutError::CapacityOverflow)));
    }
    // 350 ms at 48000 Hz needs 16800 samples and gets 16804. The minimum of 16 keeps the lower
    // delay limit of 1 below last_delay.
    const std::size_t length = std::max(static_cast<std::size_t>(n), std::size_t{12}) + 4;
    e.left = new_history_buffer(length);
    e.right = new_history_buffer(length);
    const double c15 = smoothing_coefficient(0.015, e.sample_rate);
    e.feedback.coefficient = c15;
    e.mix.coefficient = c15;
    const double slow_rate = filter_rate(rate_hz);
    e.frames_per_ms = slow_rate / 1000.0;
    e.offset = {0.0, 0.0, smoothing_coefficient(0.024, slow_rate)};
    e.wet = new_wet_filter_and_width(slow_rate);
    // Comes after the rings and the sample rate are set, since the delay target is clamped by
    // both.
    configure_stereo_delay_now(e, {});
    return e;
}

void configure_stereo_delay(StereoDelayEngine& e, const StereoDelaySettings& s) noexcept {
    const double r = e.sample_rate;
    const double delay_ms = std::max(finite_or(s.delay_ms, 350.0), 0.0);
    e.delay.target = std::clamp(delay_ms * r / 1000.0, 1.0, last_delay(e));

    const double time_ms = std::min(finite_or(s.time_constant_ms, 80.0), 5000.0);
    // A time of zero or less gives coefficient 1, which glide_step takes as a jump.
    e.delay.coefficient = time_ms <= 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (time_ms / 1000.0 * r));

    const double corner = std::min(std::max(finite_or(s.lowpass_hz, 4500.0), 200.0), 0.45 * r);
    e.lowpass_coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * corner / r);

    // The cap of 0.98 keeps the loop gain below one, so echoes die away.
    e.feedback.target = std::clamp(finite_or(s.feedback, 0.35), 0.0, 0.98);
    e.mix.target = std::clamp(finite_or(s.mix, 0.25), 0.0, 1.0);
    e.ping_pong = s.ping_pong;
    // Only the delay jumps here; feedback and mix still glide unless configure_stereo_delay_now is
    // used.
    if (!e.started) e.delay.current = e.delay.target;
}

void configure_stereo_delay_now(StereoDelayEngine& e, const StereoDelaySettings& s) noexcept {
    configure_stereo_delay(e, s);
    e.feedback.current = e.feedback.target;
    e.mix.current = e.mix.target;
    e.delay.current = e.delay.target;
}

void set_delay_filters_and_width(StereoDelayEngine& e, double low_cut_hz, double high_cut_hz, double width) noexcept {
    set_wet_filters_and_width(e.wet, low_cut_hz, high_cut_hz, width);
}

void set_delay_offset(StereoDelayEngine& e, float offset_ms) noexcept {
    if (!std::isfinite(offset_ms)) return;
    // At 48000 Hz an offset of 10 ms becomes 480 samples. A positive one delays the right channel,
    // a negative one the left.
    e.offset.target = std::clamp(static_cast<double>(offset_ms), -100.0, 100.0) * e.frames_per_ms;
    if (!e.offset_started) e.offset.current = e.offset.target;
}

// Empties the echoes and moves each glide to its target, so the next render starts from silence
// with the present settings.
void reset_stereo_delay_engine(StereoDelayEngine& e) noexcept {
    e.left.clear();
    e.right.clear();
    e.lowpass_left = e.lowpass_right = 0.0;
    e.delay.current = e.delay.target;
    e.feedback.current = e.feedback.target;
    e.mix.current = e.mix.target;
    e.offset.current = e.offset.target;
    settle_wet_filter_and_width(e.wet);
    e.offset_started = false;
    e.started = false;
}

void render_stereo_delay_block(StereoDelayEngine& e, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t frames = std::min(left.size(), right.size());
    const double last = last_delay(e);
    // A settled wet stage stays so for the block.
    const bool wet_settled = wet_filter_and_width_settled(e.wet);
    for (std::size_t n = 0; n < frames; ++n) {
        // A NaN written to a ring would keep coming back through the feedback, so bad input counts
        // as silence.
        const float x_left = sanitized(left[n]);
        const float x_right = sanitized(right[n]);
        e.started = true;
        // Moving at most half a sample per frame keeps the read point advancing through the
        // history while the delay changes.
        const double d = glide_step(e.delay, 0.5);
        e.offset_started = true;
        const double o = glide_step(e.offset, 0.25);
        const double wet_left = read_history_linear(e.left, std::min(d + std::max(-o, 0.0), last));
        const double wet_right = read_history_linear(e.right, std::min(d + std::max(o, 0.0), last));

        // The low pass sits only in the feedback path. The wet output takes the unfiltered read,
        // so each further repeat is duller than the last.
        e.lowpass_left = flush_subnormal(e.lowpass_left + e.lowpass_coefficient * (wet_left - e.lowpass_left));
        e.lowpass_right = flush_subnormal(e.lowpass_right + e.lowpass_coefficient * (wet_right - e.lowpass_right));
        const double g = e.feedback.step();
        // Ping-pong crosses the feedback, so an echo changes sides at each repeat.
        const double back_left = e.ping_pong ? e.lowpass_right : e.lowpass_left;
        const double back_right = e.ping_pong ? e.lowpass_left : e.lowpass_right;
        e.left.push(static_cast<float>(x_left + g * back_left));
        e.right.push(static_cast<float>(x_right + g * back_right));

        const double m = e.mix.step();
        const StereoFrame64 wet = wet_settled ? apply_settled_wet_filter_and_width(e.wet, {wet_left, wet_right})
                                              : apply_wet_filter_and_width(e.wet, {wet_left, wet_right});
        // The rings, glides and wet filters have already advanced, so echoes are in place when the
        // mix rises again.
        if (m == 0.0) continue;  // dry exactly
        left[n] = flush_subnormal(static_cast<float>(wet[0] * m + x_left * (1.0 - m)));
        right[n] = flush_subnormal(static_cast<float>(wet[1] * m + x_right * (1.0 - m)));
    }
}

}  // namespace fx
