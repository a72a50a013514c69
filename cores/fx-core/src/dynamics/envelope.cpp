/*
 * Computes a stereo filter whose cutoff follows the loudness of its input. In each frame the input
 * passes a sidechain filter pair, two detectors turn the result into envelopes, and each envelope,
 * optionally linked to the louder channel, is mapped to a cutoff between a base and a top
 * frequency. The input then runs through the swept filter, and the change it makes is mixed back
 * onto the dry signal. Parameters reach the audio path through derive(), which caches coefficients
 * and keeps the last values in `applied`, so a filter has to be built before it is updated or run.
 */
#include "fx/dynamics/envelope.hpp"

#include <algorithm>
#include <cmath>

namespace fx {

namespace {

constexpr double kButterworthQ = 0.7071067811865476;

enum Value : std::size_t {
    kBase,
    kSpan,
    kResonance,
    kDryWet,
    kMorph,
    kDirection,
    kProtection,
    kWetTrim,
    kSensitivity,
    kAttack,
    kRelease,
    kShape,
    kStereoLink,
    kLowCut,
    kHighCut,
    kBlend,
    kRmsTime,
    kListen,
};

// Share of the distance to the target covered in one sample: 10 ms at 48000 Hz gives 1 -
// exp(-1/480), about 0.0021. A time of 0 ms gives exactly 1, an immediate jump.
double time_coefficient(double ms, double rate) noexcept { return 1.0 - std::exp(-1000.0 / (ms * rate)); }

// Every derived value of the values that differ from `old` (all of them when
// `everything`).
void derive(EnvelopeFilter& f, const EnvelopeFilterValues& v, bool everything, bool started) noexcept {
    const EnvelopeFilterValues& old = f.applied;
    // Written as !(a == b) so that a NaN counts as changed. `old` refers to f.applied itself,
    // which is why f.applied is overwritten last.
    auto changed = [&](Value i) { return everything || !(v[i] == old[i]); };
    const double rate = f.rate;
    if (changed(kAttack)) f.attack_coefficient = time_coefficient(v[kAttack], rate);
    if (changed(kRelease)) f.release_coefficient = time_coefficient(v[kRelease], rate);
    if (changed(kRmsTime)) f.rms_coefficient = time_coefficient(v[kRmsTime], rate);
    if (changed(kLowCut) || changed(kHighCut))
        set_filter_pair_corners(f.sidechain_filter, v[kLowCut], v[kHighCut], started);
    if (changed(kProtection)) {
        for (StateVariableFilter& p : f.protection) state_filter_set(p, v[kProtection], kButterworthQ);
    }
    if (changed(kBase) || changed(kSpan)) {
        // The sweep stays under 0.45 of the sample rate, where the tangent used by the filters is
        // still finite. Base 200 Hz with a span of 3 octaves gives a top of 1600 Hz; a negative
        // span puts the top below the base and inverts the sweep.
        const double highest = 0.45 * rate;
        f.base_cutoff = std::clamp(v[kBase], 20.0, highest);
        const double top = f.base_cutoff * std::exp2(v[kSpan]);
        f.top_cutoff = std::isnan(top) ? highest : std::min(top, highest);
    }
    if (changed(kSensitivity)) f.sensitivity_level = std::pow(10.0, v[kSensitivity] / 20.0);
    if (changed(kWetTrim)) f.wet_trim_gain = std::pow(10.0, v[kWetTrim] / 20.0);
    // A non-finite value leaves the former target in place. Finite ones become targets that the
    // frame function approaches step by step.
    if (std::isfinite(v[kDirection])) f.direction.target = v[kDirection];
    if (std::isfinite(v[kListen])) f.listen.target = v[kListen];
    f.applied = v;
}

void detect(const EnvelopeFilter& f, EnvelopeDetector& d, double s) noexcept {
    // The peak rises at once and falls by a fixed factor per sample. Tiny values are set to zero
    // here and below so that decay in silence does not end in slow subnormal arithmetic.
    d.peak = std::max(std::fabs(s), d.peak * f.peak_decay_factor);
    if (d.peak < 1e-15) d.peak = 0.0;
    d.mean_square += (s * s - d.mean_square) * f.rms_coefficient;
    if (d.mean_square < 1e-30) d.mean_square = 0.0;
    // Blend 0 follows the peak, 1 the RMS level, and values between mix the two before attack or
    // release is chosen.
    const double level = d.peak + (std::sqrt(std::max(d.mean_square, 0.0)) - d.peak) * f.applied[kBlend];
    d.envelope += (level - d.envelope) * (level > d.envelope ? f.attack_coefficient : f.release_coefficient);
    if (d.envelope < 1e-15) d.envelope = 0.0;
}

// The envelope is compressed to n = e / (sensitivity + e), so it is 0 in silence, 0.5 at the
// sensitivity level and below 1 for any finite level. Shape bends n towards a smoothstep curve,
// and direction 1 mirrors the result. The last line interpolates geometrically: base 200, top 3200
// and x = 0.5 give 200 * sqrt(16) = 800 Hz.
double channel_cutoff(const EnvelopeFilter& f, double envelope, double linked, double direction) noexcept {
    const double e = envelope + (linked - envelope) * f.applied[kStereoLink];
    const double n = e / (f.sensitivity_level + e);
    const double shaped = n + ((3.0 - 2.0 * n) * n * n - n) * f.applied[kShape];
    const double x = shaped + (1.0 - 2.0 * shaped) * direction;
    return f.base_cutoff * std::pow(f.top_cutoff / f.base_cutoff, x);
}

// One channel's sweep, morph, trim, low-end protection and mix.
float channel_output(EnvelopeFilter& f, std::size_t c, double cutoff, double listen, double x, double s) noexcept {
    StateVariableFilter& sweep = f.sweep[c];
    state_filter_set(sweep, cutoff, f.applied[kResonance]);
    const StateFilterOutputs out = state_filter_step(sweep, x);
    // Scaling by k brings the band output to unity gain at the cutoff. Morph -1 then gives the
    // low-pass, 0 the band-pass and +1 the high-pass, which is what remains of x after the other
    // two.
    const double b = sweep.k * out.band;
    const double m = f.applied[kMorph];
    const double target = m < 0.0 ? out.low : x - b - out.low;
    const double y = b + (target - b) * std::fabs(m);
    // From here on the wet path is held as its difference from the dry input. High-passing that
    // difference removes the change below the protection corner, so the dry low end survives.
    const double d = y * f.wet_trim_gain - x;
    const double h = state_filter_step(f.protection[c], d).high;
    const double dry_wet = f.applied[kDryWet];
    // Placed after both filter steps so that their states keep running while the effect is fully
    // dry; turning the mix up later does not start from stale states.
    if (dry_wet == 0.0 && listen == 0.0) return static_cast<float>(x);
    // state_filter_set() does not go below 20 Hz, so smaller protection values fade the high-pass
    // in instead: 10 gives half protection, 20 or more full.
    const double p = std::min(f.applied[kProtection] / 20.0, 1.0);
    const double o = x + dry_wet * (d + (h - d) * p);
    return flush_subnormal(static_cast<float>(o + listen * (s - o)));
}

}  // namespace

EnvelopeFilter new_envelope_filter(float rate, const EnvelopeFilterValues& values) {
    EnvelopeFilter f;
    f.rate = rate;
    f.protection = {state_filter_new(rate), state_filter_new(rate)};
    f.sweep = {state_filter_new(rate), state_filter_new(rate)};
    f.sidechain_filter = new_filter_pair(rate);
    f.peak_decay_factor = std::exp(-1000.0 / (8.0 * rate));
    f.direction.coefficient = smoothing_coefficient(0.005, rate);
    f.listen.coefficient = smoothing_coefficient(0.004, rate);
    // Needs the rate and the filters set above. `started` is false so that the sidechain corners
    // apply without a glide.
    derive(f, values, true, false);
    // Starts both glides at their targets, with 0 replacing a non-finite value that derive() would
    // have skipped.
    f.direction.current = f.direction.target = std::isfinite(values[kDirection]) ? values[kDirection] : 0.0;
    f.listen.current = f.listen.target = std::isfinite(values[kListen]) ? values[kListen] : 0.0;
    return f;
}

void apply_envelope_filter_parameters(EnvelopeFilter& f, const EnvelopeFilterValues& values) noexcept {
    if (values == f.applied) return;
    derive(f, values, false, true);
}

std::array<float, 2> envelope_filter_frame(EnvelopeFilter& f, float left, float right) noexcept {
    const StereoFrame64 side = run_filter_pair(f.sidechain_filter, {left, right});
    detect(f, f.detectors[0], side[0]);
    detect(f, f.detectors[1], side[1]);
    // Both detectors must have run before this maximum is taken, or one channel would link to the
    // previous sample. The two smoothers below are stepped once per frame and shared, which keeps
    // the channels in step.
    const double linked = std::max(f.detectors[0].envelope, f.detectors[1].envelope);
    const double direction = f.direction.step();
    const double cutoffs[2] = {channel_cutoff(f, f.detectors[0].envelope, linked, direction),
                               channel_cutoff(f, f.detectors[1].envelope, linked, direction)};
    f.last_cutoffs = {static_cast<float>(cutoffs[0]), static_cast<float>(cutoffs[1])};
    const double listen = f.listen.step();
    return {channel_output(f, 0, cutoffs[0], listen, left, side[0]),
            channel_output(f, 1, cutoffs[1], listen, right, side[1])};
}

// Clears signal memory and finishes running glides, but keeps coefficients and applied values, so
// no parameters need to be sent again.
void reset_envelope_filter(EnvelopeFilter& f) noexcept {
    f.detectors = {};
    f.last_cutoffs = {};
    clear_filter_states({f.protection, f.sweep});
    settle_filter_pair(f.sidechain_filter);
    f.direction.current = f.direction.target;
    f.listen.current = f.listen.target;
}

}  // namespace fx
