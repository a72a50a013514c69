/*
 * Plays an eight-tap stereo echo pattern with filtered feedback, ducking and a wet stage.
 * Parameters are copied in as raw values; some are read directly each frame, and the costlier ones
 * are converted by a periodic refresh when they change. A frame moves the tap glides, sums the
 * panned taps, then finishes by writing input plus feedback into the histories, following the
 * input level and mixing. The block version reads resting taps up to 64 frames ahead and returns
 * to single frames whenever a tap has to move.
 */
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
    // From here each tap takes three values: time as a multiple of the base delay, level and pan.
    // Tap 2 starts at 14 + 3 * 2 = 20.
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

// About 1 / sqrt(2), the scale for both channels folded onto one side.
constexpr float kPanShare = 0.70710677f;

double smoothstep(std::uint64_t position, std::uint64_t length) noexcept {
    const double p = static_cast<double>(position) / static_cast<double>(length);
    return (3.0 - 2.0 * p) * p * p;
}

// Bit-exact comparison that treats a stored NaN as never applied.
bool same(double a, double b) noexcept { return a == b; }

// The values refresh converts, in the order of the applied copy.
std::array<double, 8> refreshed_values(const PatternDelay& d) noexcept {
    const PatternDelayValues& v = d.values;
    return {v[kFeedbackLowCut], v[kFeedbackHighCut], v[kWetLowCut],       v[kWetHighCut],
            v[kWidth],          v[kDuckingDepth],    v[kDuckingRecovery], v[kWetTrim]};
}

// Converts just the groups whose values differ from the applied copy, sparing the powers and
// filter designs otherwise. With the copy filled with NaN, every group is converted.
void refresh(PatternDelay& d) noexcept {
    const std::array<double, 8> now = refreshed_values(d);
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
        // Stored as gain minus one so that finish_frame can divide by 1 + factor * envelope. A
        // depth of 6 gives about 0.995, which roughly halves the wet signal at full envelope.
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
    // Before the first frame the tap goes straight to its target, and a full position marks it as
    // resting.
    if (!started) {
        tap = {target, target, 1.0f};
        position = length;
        return;
    }
    // A new target waits until the running glide ends. If a tap heading from 100 to 200 is asked
    // for 300, it finishes at 200 and then glides to 300, so only two delays are blended at a
    // time.
    if (position >= length && target != tap.new_delay) {
        tap.old_delay = tap.new_delay;
        tap.new_delay = target;
        position = 0;
    }
    // The weight is taken before the position advances, so a glide opens at 0 with only the old
    // delay sounding.
    if (position < length) {
        tap.weight = static_cast<float>(smoothstep(position, length));
        ++position;
    } else {
        tap.old_delay = tap.new_delay;
        tap.weight = 1.0f;
    }
}

// Follows the same scheme as step_tap, but fades between two tap indices instead of two delays,
// and those taps may themselves be gliding.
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
    // Values rounding below 1, and NaN, keep the free time; higher ones pick a tempo division,
    // capped at entry 7. Half a beat at 120 bpm is 0.5 * 60000 / 120 = 250 ms.
    if (const double n = std::round(division); n >= 1.0) {
        const auto index = static_cast<std::size_t>(std::min(n, 7.0));
        ms = kTimingDivisions[index].beats * 60000.0 / sanitized_tempo(tempo_bpm);
    }
    // The limits bind synced times too: four beats at 120 bpm would be 2000 ms and come out as
    // 1500.
    return std::isnan(ms) ? 360.0 : std::clamp(ms, 20.0, 1500.0);
}

// Unchanged up to 1, then bending towards 2: an input of 2 gives 1.5 and 4 gives 1.75. Value and
// slope both match at 1, so there is no corner. NaN fails the comparison and is passed through.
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
    // Forces the first refresh to convert everything; the recovery, trim and depth factor are not
    // computed here.
    d.applied.fill(std::numeric_limits<double>::quiet_NaN());
    return d;
}

void apply_pattern_delay_parameters(PatternDelay& delay, std::span<const double, kPatternDelayValues> values) noexcept {
    // Stores only. Filter corners, width, ducking and trim wait for the next refresh, while tap,
    // feedback, crossfeed and mix values are read from here on each frame.
    std::copy(values.begin(), values.end(), delay.values.begin());
}

namespace {

void count_refresh(PatternDelay& d) noexcept {
    if (d.refresh_countdown == 0) {
        // Refreshes about 2000 times a second: at 48 kHz every 24th frame, counting down from 23.
        // Below 2000 Hz the quotient is 0, and the test keeps the unsigned subtraction from
        // wrapping, so each frame refreshes.
        const auto every = static_cast<std::uint64_t>(std::floor(d.sample_rate / 2000.0));
        d.refresh_countdown = every > 0 ? every - 1 : 0;
        refresh(d);
    } else {
        --d.refresh_countdown;
    }
}

double base_samples(const PatternDelay& d, double tempo_bpm) noexcept {
    const PatternDelayValues& v = d.values;
    return d.sample_rate * pattern_delay_base_ms(v[kBaseTime], v[kDivision], tempo_bpm) / 1000.0;
}

std::size_t feedback_tap_choice(const PatternDelayValues& v) noexcept {
    const double tap_choice = std::round(v[kFeedbackTap]);
    // NaN and negative choices fall to tap 0, and the cap of 7 keeps the index inside the eight
    // taps.
    return tap_choice > 0.0 ? static_cast<std::size_t>(std::min(tap_choice, 7.0)) : 0;
}

float tap_level(const PatternDelayValues& v, std::size_t tap) noexcept {
    return static_cast<float>(v[kFirstTap + 3 * tap + 1]);
}

// Tap `tap`'s reads l and r panned and added to the sums at its level.
void add_tap(const PatternDelayValues& v, std::size_t tap, float l, float r, float& sum_l, float& sum_r) noexcept {
    // Centre leaves both channels alone. Moving off centre drains them by |pan| and adds the
    // drained share of their sum to the chosen side: at pan 1 the left is 0 and the right is 0.707
    // * (l + r).
    const auto pan = static_cast<float>(v[kFirstTap + 3 * tap + 2]);
    const float a = std::fabs(pan);
    const float shared = kPanShare * a * (l + r);
    float pl = (1.0f - a) * l;
    float pr = (1.0f - a) * r;
    if (pan >= 0.0f) {
        pr += shared;
    } else {
        pl += shared;
    }
    sum_l += tap_level(v, tap) * pl;
    sum_r += tap_level(v, tap) * pr;
}

// The feedback and the writes, the ducking envelope, the wet filters and the
// mix of a frame whose taps have been read into the sums; kSettled when the
// caller has found every filter settled.
template <bool kSettled = false>
std::array<float, 2> finish_frame(PatternDelay& d, float xl, float xr, float sum_l, float sum_r) noexcept {
    const PatternDelayValues& v = d.values;
    // Read before this frame's writes, and regardless of the tap's level, so a silent tap can
    // still drive the feedback.
    const auto [fl, fr] = read_tap_pair(d.left, d.right, d.feedback_tap, d.taps);
    FilterPair& f = d.feedback_filter;
    const StereoFrame64 filtered =
        kSettled ? run_settled_stage(f.low_pass, run_settled_stage(f.high_pass, {fl, fr}, true), false)
                 : run_filter_pair(f, {fl, fr});
    const double c = v[kCrossfeed];
    // A crossfeed of 0 keeps the channels apart, 0.5 feeds both the same blend and 1 swaps them.
    // Limiting comes before the feedback gain, so finite values sent back stay within twice that
    // gain however loud the loop gets.
    const float ml = soft_limit_feedback(static_cast<float>((1.0 - c) * filtered[0] + c * filtered[1]));
    const float mr = soft_limit_feedback(static_cast<float>(c * filtered[0] + (1.0 - c) * filtered[1]));
    const auto feedback = static_cast<float>(v[kFeedback]);
    d.left.push(xl + feedback * ml);
    d.right.push(xr + feedback * mr);

    // The dry input drives the ducking, not the echoes. Capping it at 1 bounds the reduction at
    // the configured depth.
    const float e = std::min(std::max(std::fabs(xl), std::fabs(xr)), 1.0f);
    d.envelope = flush_subnormal(d.envelope + (d.envelope < e ? d.attack : d.recovery) * (e - d.envelope));

    const StereoFrame64 wet =
        kSettled ? apply_settled_wet_filter_and_width(d.wet, {sum_l, sum_r}) : apply_wet_filter_and_width(d.wet, {sum_l, sum_r});
    // Set after the taps have been placed, so from the next frame they glide. It precedes the dry
    // return because a frame with no wet mix still counts.
    d.started = true;
    const double m = v[kDryWet];
    if (m == 0.0) return {xl, xr};
    // Ducking divides the wet gain alone: with a factor of 0.995, an envelope of 0.5 scales the
    // echoes by about 0.67 and leaves the dry part as it was.
    const double gain = m * d.trim / (1.0 + static_cast<double>(d.depth_factor) * d.envelope);
    return {flush_subnormal(static_cast<float>(xl * (1.0 - m) + gain * wet[0])),
            flush_subnormal(static_cast<float>(xr * (1.0 - m) + gain * wet[1]))};
}

// When no tap glides or would start to and every sounding tap's reads of the
// next `frames` frames lie behind their writes: the taps as each frame's step
// would leave them, and true.
bool settle_taps(PatternDelay& d, double tempo_bpm, std::size_t frames) noexcept {
    const PatternDelayValues& v = d.values;
    if (!d.started) return false;
    const double base = base_samples(d, tempo_bpm);
    for (std::size_t i = 0; i < 8; ++i) {
        const TapGlide& tap = d.taps[i];
        // Written as a negated equality so that a NaN delay counts as not resting and takes the
        // single-frame path.
        if (d.tap_positions[i] < d.ramp_length || !(v[kFirstTap + 3 * i] * base == tap.new_delay)) return false;
        // Silent taps are not read ahead, so their distance does not matter. The feedback tap is
        // not tested for reach either, because finish_frame reads it frame by frame.
        if (tap_level(v, i) == 0.0f) continue;
        for (const SampleHistory* ring : {&d.left, &d.right}) {
            if (!cubic_reads_ahead_reach(*ring, cubic_delay(*ring, tap.new_delay), frames)) return false;
        }
    }
    if (d.feedback_tap_position < d.ramp_length || feedback_tap_choice(v) != d.feedback_tap.new_tap) return false;
    // Reached only after all checks pass, so a refusal leaves the state untouched for the
    // single-frame path.
    for (TapGlide& tap : d.taps) tap = {tap.new_delay, tap.new_delay, 1.0f};
    d.feedback_tap = {d.feedback_tap.new_tap, d.feedback_tap.new_tap, 1.0f};
    return true;
}

}  // namespace

std::array<float, 2> process_pattern_delay_frame(PatternDelay& d, float xl, float xr, double tempo_bpm) noexcept {
    const PatternDelayValues& v = d.values;
    // The refresh comes first, so a parameter change due now already shapes this frame's filters
    // and gains.
    count_refresh(d);
    const double base = base_samples(d, tempo_bpm);
    // Silent taps glide too: they may be feeding back, and they are in place when their level
    // rises.
    for (std::size_t i = 0; i < 8; ++i) {
        step_tap(d.taps[i], d.tap_positions[i], d.ramp_length, v[kFirstTap + 3 * i] * base, d.started);
    }
    step_feedback_tap(d, feedback_tap_choice(v));

    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t i = 0; i < 8; ++i) {
        if (tap_level(v, i) == 0.0f) continue;
        const auto [l, r] = read_tap_glide_cubic(d.left, d.right, d.taps[i]);
        add_tap(v, i, l, r, sum_l, sum_r);
    }
    return finish_frame(d, xl, xr, sum_l, sum_r);
}

namespace {

// Whether the run's refreshes would change nothing and every filter's
// smoothers have come to rest.
bool filters_settled(const PatternDelay& d) noexcept {
    // Equality with the applied copy matters as much as resting smoothers: a refresh falling
    // inside the run could otherwise set a filter moving while the settled variant skips its
    // steps.
    return refreshed_values(d) == d.applied && filter_stage_settled(d.feedback_filter.high_pass) &&
           filter_stage_settled(d.feedback_filter.low_pass) && wet_filter_and_width_settled(d.wet);
}

// A run of frames whose taps rest, each tap read along it.
template <bool kSettled>
void run_resting_taps(PatternDelay& d, std::span<const std::array<float, 2>> in, std::array<float, 2>* out) noexcept {
    constexpr std::size_t kMost = 64;
    const PatternDelayValues& v = d.values;
    const std::size_t n = in.size();
    std::array<std::array<std::array<float, kMost>, 2>, 8> reads;
    for (std::size_t t = 0; t < 8; ++t) {
        if (tap_level(v, t) == 0.0f) continue;
        const double delay = d.taps[t].new_delay;
        cubic_reads_ahead(d.left, cubic_delay(d.left, delay), std::span(reads[t][0]).first(n));
        cubic_reads_ahead(d.right, cubic_delay(d.right, delay), std::span(reads[t][1]).first(n));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Counted on each frame as in the single-frame path, so refreshes fall on the same frames
        // whichever path is taken.
        count_refresh(d);
        float sum_l = 0.0f;
        float sum_r = 0.0f;
        for (std::size_t t = 0; t < 8; ++t) {
            // The same level test as above guards the buffers, which are left unfilled for silent
            // taps.
            if (tap_level(v, t) != 0.0f) add_tap(v, t, reads[t][0][i], reads[t][1][i], sum_l, sum_r);
        }
        out[i] = finish_frame<kSettled>(d, in[i][0], in[i][1], sum_l, sum_r);
    }
}

}  // namespace

void process_pattern_delay_frames(PatternDelay& d, std::span<const std::array<float, 2>> in,
                                  std::span<std::array<float, 2>> out, double tempo_bpm) noexcept {
    constexpr std::size_t kMost = 64;
    const std::size_t frames = std::min(in.size(), out.size());
    for (std::size_t at = 0; at < frames;) {
        const std::size_t n = std::min(kMost, frames - at);
        // One frame is enough to move on before asking again, so block reading resumes as soon as
        // the glides end.
        if (!settle_taps(d, tempo_bpm, n)) {
            out[at] = process_pattern_delay_frame(d, in[at][0], in[at][1], tempo_bpm);
            ++at;
            continue;
        }
        // Decided once per run of up to 64 frames, since the parameters cannot change inside it.
        if (filters_settled(d)) {
            run_resting_taps<true>(d, in.subspan(at, n), &out[at]);
        } else {
            run_resting_taps<false>(d, in.subspan(at, n), &out[at]);
        }
        at += n;
    }
}

void reset_pattern_delay(PatternDelay& d) noexcept {
    d.left.clear();
    d.right.clear();
    settle_filter_pair(d.feedback_filter);
    settle_wet_filter_and_width(d.wet);
    d.envelope = 0.0f;
    // Makes the next frame place the taps directly at their targets, so their old glides need no
    // clearing. The stored parameters are kept.
    d.started = false;
    // Together with the NaN copy below, this makes the very next frame refresh and convert
    // everything anew.
    d.refresh_countdown = 0;
    d.applied.fill(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace fx
