// The stereo imager node: mid/side with width, a bass-mono high-pass of the
// side (12 or 24 dB per octave), a high shelf on the side, mid and output
// trims, and a monitor of the mid or side alone, each change reached through
// an 8 ms linear ramp.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/graph/builtin_nodes.hpp"
#include "fx/subnormal.hpp"
#include "graph/node_steps.hpp"

namespace fx {
namespace {

float f32(double v) { return static_cast<float>(v); }

// Derives the coefficients from the prewarped cutoff g and the section's k, which must already be
// set. The history is kept, so a section can be retuned while audio runs. With g = 1 and k = 1,
// all three come to 1/3.
void set_section(SvfSection& s, double g) {
    s.a1 = 1.0 / (1.0 + g * (g + s.k));
    s.a2 = g * s.a1;
    s.a3 = g * s.a2;
}

// Returns (band-pass p, high-pass).
std::pair<double, double> svf_step(SvfSection& s, double x) {
    const double r = x - s.s2;
    const double p = s.a1 * s.s1 + s.a2 * r;
    const double q = s.s2 + s.a2 * s.s1 + s.a3 * r;
    // Both outputs are computed from the old states, so the states may move only now.
    s.s1 = flush_subnormal(2.0 * p - s.s1);
    s.s2 = flush_subnormal(2.0 * q - s.s2);
    // flush_subnormal leaves values at or above the smallest normal double;
    // states below the smallest normal float are stored as 0 as well.
    if (std::fabs(s.s1) < 1.1754943508222875e-38) s.s1 = 0.0;
    if (std::fabs(s.s2) < 1.1754943508222875e-38) s.s2 = 0.0;
    return {p, x - s.k * p - q};
}

// Spreads the remaining distance over the remaining frames. From 0 to 1 with a counter of 4 it
// gives 0.25, 0.5, 0.75 and then 1.
void step_ramp(LinearRamp& r) {
    if (r.counter == 0) return;
    if (r.counter == 1) {
        // Lands on the target exactly, because process_imager_frame tests the ramps for equality
        // with 0 and 1.
        r.current = r.target;
        r.counter = 0;
        return;
    }
    r.current += (r.target - r.current) / r.counter;
    --r.counter;
}

// Keeps the current value, so a change during a ramp bends its course without a jump.
void restart_ramp(LinearRamp& r, double target, std::uint32_t frames) {
    r.target = target;
    r.counter = frames;
}

// Tiny decibel values become exactly 0, so the gain derived from them is exactly 1 and the short
// path in process_imager_frame stays open.
double trimmed(double value, double lo, double hi) { return std::fabs(value) < 1e-9 ? 0.0 : std::clamp(value, lo, hi); }

}  // namespace

ImagerSettings sanitize_imager_settings(std::span<const double> v, float rate_hz) noexcept {
    const auto value = [&](std::size_t i, double fallback) {
        return i < v.size() && std::isfinite(v[i]) ? v[i] : fallback;
    };
    ImagerSettings s;
    const double mode = std::clamp(std::round(value(6, 0.0)), 0.0, 2.0);
    // Mode 0 gives the weights 1 and 0, the stereo image; mode 1 gives 0 and 0, the mid alone;
    // mode 2 gives 0 and 1, the side alone.
    s.stereo = mode == 0.0 ? 1.0 : 0.0;
    s.side = mode == 2.0 ? 1.0 : 0.0;
    s.width = std::clamp(value(0, 1.0), 0.0, 2.0);
    const double cutoff = value(1, 0.0);
    // A cutoff near zero or negative means off, while 0.1 is raised to 0.25.
    s.bass_mono_hz = cutoff < 0.000001 ? 0.0 : std::clamp(cutoff, 0.25, 600.0);
    s.slope = std::clamp(std::round(value(2, 1.0)), 0.0, 1.0);
    s.mid_trim_db = trimmed(value(3, 0.0), -24.0, 12.0);
    s.shelf_gain_db = trimmed(value(5, 0.0), -12.0, 12.0);
    s.output_trim_db = trimmed(value(7, 0.0), -24.0, 12.0);
    // The upper limit follows the rate: 3600 Hz at a rate of 8000, and 12000 Hz at 48000. Staying
    // below half the rate keeps the tangent for the coefficients positive and finite.
    s.shelf_hz = std::clamp(value(4, 3500.0), 500.0, std::min(0.45 * rate_hz, 12000.0));
    return s;
}

// Recomputes only what differs from the applied settings, which avoids needless tan and pow calls.
// Width, trims and shelf take effect at once; bass-mono switching, slope and monitor go through
// ramps.
void apply_imager_parameters(ImagerState& state, std::span<const double> values) noexcept {
    const ImagerSettings s = sanitize_imager_settings(values, state.sample_rate);
    ImagerSettings& a = state.applied;
    const double rate = state.sample_rate;
    if (s.width != a.width) state.width = f32(s.width);
    if (s.bass_mono_hz != a.bass_mono_hz) {
        double target = 0.0;
        // Switching off leaves the sections tuned as they were, since they still sound during the
        // fade-out.
        if (s.bass_mono_hz > 0.0) {
            const double g = std::tan(std::numbers::pi * s.bass_mono_hz / rate);
            for (SvfSection& section : state.bass_mono) set_section(section, g);
            target = 1.0;
        }
        // A move between two non-zero cutoffs keeps the target at 1, so it retunes the filters
        // without a new fade.
        if (target != state.bass_blend.target) restart_ramp(state.bass_blend, target, state.ramp_frames);
    }
    if (s.shelf_hz != a.shelf_hz || s.shelf_gain_db != a.shelf_gain_db) {
        state.shelf_amplitude = std::pow(10.0, s.shelf_gain_db / 40.0);
        // At 0 dB the shelf is bypassed, so its history is dropped here and cannot sound when the
        // shelf returns.
        if (s.shelf_gain_db == 0.0) {
            state.shelf.s1 = 0.0;
            state.shelf.s2 = 0.0;
        } else {
            set_section(state.shelf, std::tan(std::numbers::pi * s.shelf_hz / rate) * std::sqrt(state.shelf_amplitude));
        }
    }
    if (s.mid_trim_db != a.mid_trim_db) state.mid_gain = std::pow(10.0, s.mid_trim_db / 20.0);
    if (s.output_trim_db != a.output_trim_db) state.output_gain = std::pow(10.0, s.output_trim_db / 20.0);
    // Compared with the ramp's target, not its current value; otherwise each step would restart a
    // ramp under way.
    if (s.slope != state.slope_blend.target) restart_ramp(state.slope_blend, s.slope, state.ramp_frames);
    if (s.stereo != state.monitor[0].target || s.side != state.monitor[1].target) {
        restart_ramp(state.monitor[0], s.stereo, state.ramp_frames);
        restart_ramp(state.monitor[1], s.side, state.ramp_frames);
    }
    a = s;
}

ImagerState new_imager_node(float rate_hz, std::span<const double> values) {
    ImagerState state;
    state.sample_rate = std::isfinite(rate_hz) ? std::clamp(rate_hz, 8000.0f, 384000.0f) : 48000.0f;
    state.applied = {1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0};
    // Gives 384 frames at 48000 Hz. The rate limits keep it at 64 or more, so a restarted ramp has
    // frames to run.
    state.ramp_frames = static_cast<std::uint32_t>(std::round(0.008 * state.sample_rate));
    apply_imager_parameters(state, values);
    // Ends the ramps the first apply may have started, so the node opens at its settings and does
    // not fade to them.
    clear_imager(state);
    return state;
}

std::pair<float, float> process_imager_frame(ImagerState& state, float left, float right) noexcept {
    const double blend_before = state.bass_blend.current;
    for (LinearRamp* r : {&state.bass_blend, &state.slope_blend, &state.monitor[0], &state.monitor[1]}) step_ramp(*r);
    const double e = state.bass_blend.current;
    const double b = state.slope_blend.current;
    const double w_s = state.monitor[0].current;
    const double w_m = state.monitor[1].current;
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    // The fade-out ended on this frame. The sections do not run while the blend is 0, so stale
    // history must go before bass mono returns.
    if (e == 0.0 && blend_before != 0.0) {
        for (SvfSection& s : state.bass_mono) s.s1 = s.s2 = 0.0;
    }
    // With only the width to apply, float arithmetic is enough. If it overflows, as the sum does
    // with both channels at 3e38, the double path below takes over.
    if (e == 0.0 && state.shelf_amplitude == 1.0 && state.mid_gain == 1.0 && state.output_gain == 1.0 && w_s == 1.0 &&
        w_m == 0.0) {
        const float mid = (left + right) / 2.0f;
        const float side = (left - right) / 2.0f * state.width;
        const float l = mid + side;
        const float r = mid - side;
        if (std::isfinite(l) && std::isfinite(r)) return {l, r};
    }
    double mid = (static_cast<double>(left) + right) * 0.5;
    double side = (static_cast<double>(left) - right) * 0.5;
    if (e != 0.0) {
        // Both slopes run together, one section against two in series, so each has a current
        // history when b fades between them.
        const double h12 = svf_step(state.bass_mono[0], side).second;
        const double h24 = svf_step(state.bass_mono[2], svf_step(state.bass_mono[1], side).second).second;
        side = e * ((1.0 - b) * h12 + b * h24) + (1.0 - e) * side;
    }
    mid *= state.mid_gain;
    if (state.shelf_amplitude != 1.0) {
        const double a = state.shelf_amplitude;
        const auto [p, high] = svf_step(state.shelf, side);
        // Towards high frequencies p fades and high nears the input, so the gain tends to a
        // squared: 12 dB gives a near 1.995 and a gain near 3.98.
        side = side + (a - 1.0) * state.shelf.k * p + (a * a - 1.0) * high;
    }
    side *= static_cast<double>(state.width);
    // Width comes before the monitor mix, so the side heard alone is the widened one.
    const double m = w_m * side + (1.0 - w_m) * mid;
    constexpr double kLargest = 3.4028234663852886e38;
    const double l = std::clamp(state.output_gain * (m + w_s * side), -kLargest, kLargest);
    const double r = std::clamp(state.output_gain * (m - w_s * side), -kLargest, kLargest);
    return {f32(l), f32(r)};
}

// Empties the filter histories and finishes the ramps at their targets; settings and coefficients
// stay.
void clear_imager(ImagerState& state) noexcept {
    for (SvfSection* s : {&state.bass_mono[0], &state.bass_mono[1], &state.bass_mono[2], &state.shelf}) {
        s->s1 = 0.0;
        s->s2 = 0.0;
    }
    for (LinearRamp* r : {&state.bass_blend, &state.slope_blend, &state.monitor[0], &state.monitor[1]}) {
        r->current = r->target;
        r->counter = 0;
    }
}

}  // namespace fx
