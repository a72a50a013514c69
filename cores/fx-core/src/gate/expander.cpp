/*
 * Lowers the gain of stereo audio while its level is below a threshold. Each frame is filtered
 * into a sidechain signal, whose left, right and louder levels drive three gate detectors; the
 * resulting attenuation is applied to audio that has passed through a lookahead delay. The
 * parameter array is turned into coefficients once at construction and again for values that
 * change, and the frame function works from those and from the stored array. Attenuation is kept
 * in positive dB throughout and negated only when it becomes a gain.
 */
#include "fx/gate/expander.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/fast_math.hpp"

namespace fx {

namespace {

// Counted in frames, not milliseconds, so the time depends on the rate: 96 frames last 2 ms at 48
// kHz but 1 ms at 96 kHz.
constexpr std::uint64_t kLookaheadFrames[] = {0, 96, 240, 480};

// Positions in ExpanderValues. Reordering them changes the meaning of the arrays that callers
// fill.
enum Value : std::size_t {
    kThreshold,
    kRatio,
    kKnee,
    kMaxAttenuation,
    kHysteresis,
    kAttack,
    kHold,
    kRelease,
    kPeakDecay,
    kBlend,
    kRmsTime,
    kLowCut,
    kHighCut,
    kStereoLink,
    kListen,
    kDryWet,
};

double time_coefficient(double ms, double rate) noexcept { return smoothing_coefficient(ms * 0.001, rate); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The lookahead is added because the detector hears the signal before the delayed output does;
// without it the gate would start closing that much too early. For example, 50 ms at 48 kHz is
// 2400 samples, and a lookahead of 240 makes it 2640. Negative or NaN times count as zero.
std::uint64_t hold_samples(double hold_ms, double rate, std::uint64_t lookahead) noexcept {
    const double samples = std::round(hold_ms * 0.001 * rate);
    std::uint64_t hold = 0;
    // This bound is 2^64; converting a double that large to the integer type would be undefined.
    if (samples >= 18446744073709551616.0) {
        hold = std::numeric_limits<std::uint64_t>::max();
    } else if (samples > 0.0) {
        hold = static_cast<std::uint64_t>(samples);
    }
    return saturating_add(hold, lookahead);
}

// Per-sample factor for the falling peak. Zero ms gives 0, so the peak follows each rectified
// sample directly.
double peak_decay(double ms, double rate) noexcept { return ms == 0.0 ? 0.0 : 1.0 - time_coefficient(ms, rate); }

void copy_levels(Expander& e, const ExpanderValues& v) noexcept {
    e.threshold = v[kThreshold];
    e.hysteresis = v[kHysteresis];
    e.ratio = v[kRatio];
    e.knee = v[kKnee];
    e.max_attenuation = v[kMaxAttenuation];
}

// Gives the wanted attenuation in dB for a level under the reference, with a quadratic knee around
// it. With ratio 4, knee 6 and reference -40, a level of -50 gives 3 * 10 = 30 dB, and -40 gives 3
// * 9 / 12 = 2.25 dB, both capped at max_attenuation. A knee of 0 never reaches the division.
double target_below(const Expander& e, double reference, double level_db) noexcept {
    const double x = reference - level_db;
    const double half = e.knee / 2.0;
    double shaped = x;
    if (x <= -half) {
        shaped = 0.0;
    } else if (x < half) {
        shaped = (x + half) * (x + half) / (2.0 * e.knee);
    }
    return std::min((e.ratio - 1.0) * shaped, e.max_attenuation);
}

// Opens at the threshold but stays open down to threshold minus hysteresis, so a level hovering
// near the threshold does not chatter. Below that the hold counts down with the target frozen.
// Once closed, the target is measured from the full threshold, and only reaching the threshold
// opens the gate again.
void gate_step(const Expander& e, GateDetector& d, double level_db) noexcept {
    const double t = e.threshold;
    const double open_reference = t - e.hysteresis;
    if (level_db >= t) {
        d.open = true;
        d.hold_counter = e.hold_length;
        d.target_attenuation = target_below(e, open_reference, level_db);
    } else if (d.open && level_db >= open_reference) {
        d.hold_counter = e.hold_length;
        d.target_attenuation = target_below(e, open_reference, level_db);
    } else if (d.open) {
        // Limited to the current hold length, so shortening the hold parameter also cuts a hold
        // already running.
        const std::uint64_t h = std::min(d.hold_counter, e.hold_length);
        if (h > 0) {
            d.hold_counter = h - 1;
        } else {
            d.hold_counter = 0;
            d.open = false;
            d.target_attenuation = target_below(e, t, level_db);
        }
    } else {
        d.target_attenuation = target_below(e, t, level_db);
    }
    // The target may have been frozen under earlier settings, so the ratio and the cap are applied
    // again here.
    const double g = e.ratio == 1.0 ? 0.0 : std::min(d.target_attenuation, e.max_attenuation);
    // Growing attenuation moves at the release speed, shrinking attenuation at the attack speed.
    d.attenuation += (g - d.attenuation) * (g >= d.attenuation ? e.release_coefficient : e.attack_coefficient);
    d.attenuation = flush_subnormal(d.attenuation);
}

// Updates the peak and mean square of one channel and returns their blend in dB: blend 0 is pure
// peak, 1 pure RMS. The mean square keeps running at blend 0, so raising the blend later starts
// from a current value.
double detect(const Expander& e, double s, double& peak, double& mean_square) noexcept {
    peak = std::max(std::fabs(s), peak * e.peak_decay_factor);
    if (peak < 1e-12) peak = 0.0;
    mean_square += (s * s - mean_square) * e.rms_coefficient;
    if (mean_square < 1e-24) mean_square = 0.0;
    const double blend = e.applied[kBlend];
    const double level = blend == 0.0 ? peak : peak + (std::sqrt(mean_square) - peak) * blend;
    // The floor of 1e-12, or -240 dB, keeps silence from reaching the logarithm as zero.
    return fast_gain_to_db(std::max(level, 1e-12));
}

// Blends from the channel's own attenuation at link 0 to the shared one at link 1. With 12 dB own,
// 6 dB shared and link 0.5 the result is 9 dB.
double channel_attenuation(const Expander& e, std::size_t channel) noexcept {
    const double linked = e.detectors[2].attenuation;
    return linked + (e.detectors[channel].attenuation - linked) * (1.0 - e.applied[kStereoLink]);
}

}  // namespace

std::uint64_t expander_lookahead_frames(std::uint8_t variant) noexcept {
    return kLookaheadFrames[std::min<std::size_t>(variant, 3)];
}

Expander new_expander(double rate, std::uint8_t variant, const ExpanderValues& values) {
    Expander e;
    e.lookahead = new_lookahead_line(expander_lookahead_frames(variant));
    e.rate = rate;
    e.sidechain_filter = new_filter_pair(rate);
    set_filter_pair_corners(e.sidechain_filter, values[kLowCut], values[kHighCut], false);
    copy_levels(e, values);
    e.attack_coefficient = time_coefficient(values[kAttack], rate);
    e.release_coefficient = time_coefficient(values[kRelease], rate);
    // Reads the lookahead length, so the delay line has to be created first.
    e.hold_length = hold_samples(values[kHold], rate, e.lookahead.frames);
    e.peak_decay_factor = peak_decay(values[kPeakDecay], rate);
    e.rms_coefficient = time_coefficient(values[kRmsTime], rate);
    e.listen.coefficient = smoothing_coefficient(0.004, std::max(rate, 1.0));
    e.listen.current = e.listen.target = std::isfinite(values[kListen]) ? values[kListen] : 0.0;
    e.applied = values;
    return e;
}

void apply_expander_node_parameters(Expander& e, const ExpanderValues& values) noexcept {
    if (values == e.applied) return;
    // A reference, not a copy: e.applied must be overwritten only after the last comparison.
    const ExpanderValues& old = e.applied;
    if (values[kLowCut] != old[kLowCut] || values[kHighCut] != old[kHighCut]) {
        set_filter_pair_corners(e.sidechain_filter, values[kLowCut], values[kHighCut], true);
    }
    if (values[kAttack] != old[kAttack]) e.attack_coefficient = time_coefficient(values[kAttack], e.rate);
    if (values[kRelease] != old[kRelease]) e.release_coefficient = time_coefficient(values[kRelease], e.rate);
    if (values[kHold] != old[kHold]) e.hold_length = hold_samples(values[kHold], e.rate, e.lookahead.frames);
    if (values[kPeakDecay] != old[kPeakDecay]) e.peak_decay_factor = peak_decay(values[kPeakDecay], e.rate);
    if (values[kRmsTime] != old[kRmsTime]) e.rms_coefficient = time_coefficient(values[kRmsTime], e.rate);
    copy_levels(e, values);
    // A nonfinite listen value leaves the previous target in place.
    if (std::isfinite(values[kListen])) e.listen.target = values[kListen];
    e.applied = values;
}

std::array<float, 2> expander_frame(Expander& e, float left, float right) noexcept {
    const StereoFrame64 side = run_filter_pair(e.sidechain_filter, {left, right});
    const double level_left = detect(e, side[0], e.peak_left, e.mean_square_left);
    const double level_right = detect(e, side[1], e.peak_right, e.mean_square_right);
    gate_step(e, e.detectors[0], level_left);
    gate_step(e, e.detectors[1], level_right);
    gate_step(e, e.detectors[2], std::max(level_left, level_right));

    // The sidechain frame travels through the same delay as the audio, so the two stay aligned
    // when listen fades between them.
    const LookaheadFrame delayed =
        lookahead_exchange(e.lookahead, {left, right, static_cast<float>(side[0]), static_cast<float>(side[1])});
    const double listen = e.listen.step();
    // The early returns come after the detectors and the delay have advanced, so their state stays
    // current whichever signal is heard.
    if (listen == 1.0) return {delayed[2], delayed[3]};
    const double dry_wet = e.applied[kDryWet];
    if (listen == 0.0 && dry_wet == 0.0) return {delayed[0], delayed[1]};
    std::array<float, 2> out;
    for (std::size_t c = 0; c < 2; ++c) {
        const double g = fast_db_to_gain(-channel_attenuation(e, c));
        // Dry/wet scales the gain change rather than mixing two signals: a gain of 0.25 at 0.5 wet
        // multiplies by 0.625.
        const double y = delayed[c] * (1.0 + dry_wet * (g - 1.0));
        out[c] = flush_subnormal(static_cast<float>(y + listen * (delayed[c + 2] - y)));
    }
    return out;
}

std::array<double, 2> expander_channel_attenuation(const Expander& e) noexcept {
    return {channel_attenuation(e, 0), channel_attenuation(e, 1)};
}

// Clears the signal history but keeps parameters and coefficients. Listen jumps to its target
// instead of finishing its glide.
void reset_expander(Expander& e) noexcept {
    e.detectors = {};
    clear_lookahead_line(e.lookahead);
    settle_filter_pair(e.sidechain_filter);
    e.peak_left = e.mean_square_left = e.peak_right = e.mean_square_right = 0.0;
    e.listen.current = e.listen.target;
}

}  // namespace fx
