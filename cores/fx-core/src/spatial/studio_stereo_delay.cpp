/*
 * Runs a stereo feedback delay one frame at a time. A call reads both echo histories at an
 * LFO-modulated delay, filters what it read, pushes the crossfed feedback plus the new input back,
 * and mixes a ducked, width-adjusted echo with the dry signal. Parameter changes go through
 * derive, which refreshes cached coefficients and stores the values that the frame function reads
 * from applied. A new delay time is reached by crossfading two read positions. Construction must
 * set the sample rate before derive, since the coefficients depend on it.
 */
#include "fx/spatial/studio_stereo_delay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "dynamics/ms_coefficient.hpp"
#include "fx/subnormal.hpp"
#include "history/echo_histories.hpp"

namespace fx {

namespace {

// Positions in the parameter array, so the order of these names must match the order in which
// callers fill it.
enum Value : std::size_t {
    kLeftDelay,
    kRightDelay,
    kFeedback,
    kCrossfeed,
    kLowCut,
    kHighCut,
    kModulationRate,
    kModulationDepth,
    kRightPhase,
    kDuckingDepth,
    kDuckingRecovery,
    kWidth,
    kDryWet,
    kLeftBeats,
    kRightBeats,
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void derive(StudioStereoDelay& d, std::span<const double, kStudioStereoDelayValues> v, bool everything) noexcept {
    // Written as a negated equality so that a NaN counts as changed, because NaN never equals
    // itself.
    const auto changed = [&](Value i) { return everything || !(v[i] == d.applied[i]); };
    const double rate = d.sample_rate;
    if (changed(kLowCut)) {
        // A low cut of 0 Hz gives exactly 0 here, which filter_feedback takes as the filter being
        // off.
        d.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-kTwoPi * v[kLowCut] / rate));
    }
    // Here y equals 1 - cos(w) for the cutoff's angle w, and the root solves the one-pole low-pass
    // for -3 dB at that cutoff. A cutoff of a quarter of the rate gives y = 1 and a coefficient of
    // about 0.732.
    if (changed(kHighCut)) {
        const double s = std::sin(std::numbers::pi * v[kHighCut] / rate);
        const double y = 2.0 * s * s;
        d.high_cut_coefficient = static_cast<float>(-y + std::sqrt(y * y + 2.0 * y));
    }
    if (changed(kRightPhase)) {
        const double phi = v[kRightPhase] * std::numbers::pi / 180.0;
        d.right_phase_sin = std::sin(phi);
        d.right_phase_cos = std::cos(phi);
    }
    // Chosen so that a full envelope of 1 divides the echo by 10^(depth/20): 6 dB gives a factor
    // of about 0.995 and a gain of about 0.501.
    if (changed(kDuckingDepth)) d.depth_factor = static_cast<float>(std::pow(10.0, v[kDuckingDepth] / 20.0) - 1.0);
    if (changed(kDuckingRecovery)) {
        d.recovery = ms_coefficient(v[kDuckingRecovery], rate);
    }
    std::copy(v.begin(), v.end(), d.applied.begin());
}

struct Reads {
    float wet;
    float feedback;
};

// Returns the cubic read for the output and the linear read for the feedback path. The first frame
// after a start or reset jumps straight to the target. Later changes start a ramp, and a target
// that moves during a ramp waits until it ends, so there are at most two read positions.
Reads read_channel(const StudioStereoDelay& d, const SampleHistory& history, StudioDelayChannel& ch, double target,
                   double modulation) noexcept {
    TapGlide& g = ch.glide;
    if (!d.started) {
        g = {target, target, 1.0f};
        ch.ramp_position = d.ramp_length;
    } else if (ch.ramp_position >= d.ramp_length && target != g.new_delay) {
        g.old_delay = g.new_delay;
        g.new_delay = target;
        ch.ramp_position = 0;
    }
    const ModulatedRead now = bounded_modulated_read(history, modulation, g.new_delay);
    if (ch.ramp_position >= d.ramp_length) {
        g.old_delay = g.new_delay;
        g.weight = 1.0f;
        return {now.cubic, now.linear};
    }
    const double p = static_cast<double>(ch.ramp_position) / static_cast<double>(d.ramp_length);
    // Smoothstep weight, flat at both ends so the fade starts and stops without a kink: p = 0.25
    // gives 0.156, p = 0.5 gives 0.5.
    const auto w = static_cast<float>((3.0 - 2.0 * p) * p * p);
    g.weight = w;
    ++ch.ramp_position;
    const ModulatedRead before = bounded_modulated_read(history, modulation, g.old_delay);
    return {before.cubic + w * (now.cubic - before.cubic), before.linear + w * (now.linear - before.linear)};
}

float filter_feedback(const StudioStereoDelay& d, StudioDelayChannel& ch, float x) noexcept {
    float v = x;
    if (d.low_cut_coefficient != 0.0f) {
        ch.low_cut_state = flush_subnormal(ch.low_cut_state + d.low_cut_coefficient * (x - ch.low_cut_state));
        // The low cut is the input minus its own low-passed copy; with the filter off, the state
        // is zeroed so that switching it on later starts from silence.
        v = x - ch.low_cut_state;
    } else {
        ch.low_cut_state = 0.0f;
    }
    ch.high_cut_state = flush_subnormal(ch.high_cut_state + d.high_cut_coefficient * (v - ch.high_cut_state));
    return ch.high_cut_state;
}

}  // namespace

// Zero beats selects the free time, returned without clamping. Otherwise half a beat at 120 BPM
// gives 250 ms, and 4 beats at 60 BPM would be 4000 ms but stop at 2000. An unusable tempo counts
// as 120.
double studio_delay_time_ms(double delay_ms, double beats, double tempo_bpm) noexcept {
    if (beats == 0.0) return delay_ms;
    const double tempo = std::isfinite(tempo_bpm) && tempo_bpm > 0.0 ? tempo_bpm : 120.0;
    return std::clamp(beats * 60000.0 / tempo, 1.0, 2000.0);
}

StudioStereoDelay new_studio_stereo_delay(const DelayLineLayout& layout, const StudioStereoDelayValues& values) {
    EchoHistories histories = new_echo_histories(layout);
    StudioStereoDelay d;
    d.sample_rate = layout.sample_rate;
    d.left = std::move(histories.left);
    d.right = std::move(histories.right);
    // The delay-time crossfade lasts 24 ms, which is 1152 frames at 48 kHz.
    d.ramp_length = static_cast<std::uint64_t>(std::llround(24.0 * d.sample_rate / 1000.0));
    d.attack = ms_coefficient(3.0, d.sample_rate);
    derive(d, values, true);
    return d;
}

void apply_studio_stereo_delay_parameters(StudioStereoDelay& delay,
                                          std::span<const double, kStudioStereoDelayValues> values) noexcept {
    derive(delay, values, false);
}

std::array<float, 2> process_studio_stereo_delay_frame(StudioStereoDelay& d, float xl, float xr,
                                                       double tempo_bpm) noexcept {
    const StudioStereoDelayValues& v = d.applied;
    d.lfo_phase += v[kModulationRate] / d.sample_rate;
    if (d.lfo_phase >= 1.0) d.lfo_phase -= 1.0;
    const double s = std::sin(kTwoPi * d.lfo_phase);
    const double c = std::cos(kTwoPi * d.lfo_phase);
    const double depth = v[kModulationDepth] * d.sample_rate / 1000.0;
    const double mod_left = depth * s;
    // Expands sin(a + phi) by the angle sum, so the right channel's offset needs no third sine per
    // frame.
    const double mod_right = depth * (s * d.right_phase_cos + c * d.right_phase_sin);

    const double frames_per_ms = d.sample_rate / 1000.0;
    const double left_delay = studio_delay_time_ms(v[kLeftDelay], v[kLeftBeats], tempo_bpm) * frames_per_ms;
    const double right_delay = studio_delay_time_ms(v[kRightDelay], v[kRightBeats], tempo_bpm) * frames_per_ms;
    const Reads rl = read_channel(d, d.left, d.channels[0], left_delay, mod_left);
    const Reads rr = read_channel(d, d.right, d.channels[1], right_delay, mod_right);
    // Set after both reads, because each channel must see the unstarted state to take its first
    // target without a ramp.
    d.started = true;

    const float fl = filter_feedback(d, d.channels[0], rl.feedback);
    const float fr = filter_feedback(d, d.channels[1], rr.feedback);
    const auto fb = static_cast<float>(v[kFeedback]);
    const auto x = static_cast<float>(v[kCrossfeed]);
    // Crossfeed 0 keeps each echo on its own side, and 1 swaps the sides on every repeat. Pushing
    // after the reads means this frame's input cannot reach its own output through the echo.
    d.left.push(fb * ((1.0f - x) * fl + x * fr) + xl);
    d.right.push(fb * ((1.0f - x) * fr + x * fl) + xr);

    // The dry input drives the ducking, and the cap at 1 keeps the reduction from exceeding the
    // set depth.
    const float e = std::min(std::max(std::fabs(xl), std::fabs(xr)), 1.0f);
    d.envelope = flush_subnormal(d.envelope + (d.envelope < e ? d.attack : d.recovery) * (e - d.envelope));

    const double k = v[kDryWet];
    // Returning here, after the histories, filters and envelope have advanced, keeps the echoes
    // current for when the mix is raised again.
    if (k == 0.0) return {xl, xr};
    const double duck = 1.0 / (1.0 + static_cast<double>(d.depth_factor) * d.envelope);
    double wl = rl.wet * duck;
    double wr = rr.wet * duck;
    if (const double width = v[kWidth]; width != 1.0) {
        const double mid = (wl + wr) * 0.5;
        const double side = (wl - wr) * 0.5 * width;
        wl = mid + side;
        wr = mid - side;
    }
    return {flush_subnormal(static_cast<float>(xl * (1.0 - k) + wl * k)),
            flush_subnormal(static_cast<float>(xr * (1.0 - k) + wr * k))};
}

// Clears the signal state but keeps the parameters and coefficients, so no new derive is needed.
void reset_studio_stereo_delay(StudioStereoDelay& d) noexcept {
    d.left.clear();
    d.right.clear();
    d.channels = {};
    d.lfo_phase = 0.0;
    d.envelope = 0.0f;
    d.started = false;
}

}  // namespace fx
