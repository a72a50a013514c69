/*
 * Shapes the attacks and sustains of a stereo signal by comparing a fast and a slow level follower
 * per channel. When the fast one leads, the sound is rising and the attack gain applies; when it
 * lags, the sustain gain does. The followers may listen through a simple low cut, but the gain is
 * applied to the unfiltered input. Channel state advances on every frame, while coefficients
 * change only through derive().
 */
#include "fx/dynamics/transient_shaper.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kAttackGain,
    kSustainGain,
    kFastTime,
    kSlowTime,
    kStereoLink,
    kLowCut,
    kOutputGain,
    kDryWet
};

float time_coefficient(double ms, double rate) noexcept {
    return static_cast<float>(1.0 - std::exp(-1000.0 / (ms * rate)));
}

// Needs t.rate to be set. With `everything` true, t.applied is not read, so the constructor can
// call this before any values have been stored.
void derive(TransientShaper& t, const TransientShaperValues& v, bool everything) noexcept {
    auto changed = [&](Value i) { return everything || !(v[i] == t.applied[i]); };
    if (changed(kFastTime)) t.fast_coefficient = time_coefficient(v[kFastTime], t.rate);
    if (changed(kSlowTime)) t.slow_coefficient = time_coefficient(v[kSlowTime], t.rate);
    if (changed(kLowCut)) {
        // For 100 Hz at 48000 Hz the coefficient is 1 - exp(-0.0131), about 0.013. Exactly 0 is
        // the mark by which follow() bypasses the low cut.
        t.low_cut_coefficient = v[kLowCut] == 0.0
                                    ? 0.0f
                                    : static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[kLowCut] / t.rate));
    }
    if (changed(kOutputGain)) t.output_gain = static_cast<float>(std::pow(10.0, 0.05 * v[kOutputGain]));
    t.applied = v;
}

void follow(const TransientShaper& t, TransientChannel& ch, float x) noexcept {
    float d = x;
    if (t.low_cut_coefficient != 0.0f) {
        // The state is a one-pole low-pass of the input; subtracting it leaves the part above the
        // corner.
        ch.low_cut_state = flush_subnormal(ch.low_cut_state + (x - ch.low_cut_state) * t.low_cut_coefficient);
        d = x - ch.low_cut_state;
    } else {
        // Cleared while bypassed, so that switching the low cut on later does not start from an
        // old value.
        ch.low_cut_state = 0.0f;
    }
    // Both followers see the same rectified signal and differ only in speed, so their difference
    // shows whether the level is rising or falling.
    ch.fast = flush_subnormal(ch.fast + (std::fabs(d) - ch.fast) * t.fast_coefficient);
    ch.slow = flush_subnormal(ch.slow + (std::fabs(d) - ch.slow) * t.slow_coefficient);
}

// The larger value; the right one when the left one is NaN.
float louder(float a, float b) noexcept { return a >= b ? a : b; }

}  // namespace

TransientShaper new_transient_shaper(float rate, const TransientShaperValues& values) {
    TransientShaper t;
    t.rate = rate;
    derive(t, values, true);
    return t;
}

void apply_transient_shaper_parameters(TransientShaper& t, const TransientShaperValues& values) noexcept {
    derive(t, values, false);
}

std::array<float, 2> process_transient_shaper_frame(TransientShaper& t, float left, float right) noexcept {
    // The followers run before the dry shortcut so that raising the mix later finds current
    // levels. The shortcut itself returns the input bit for bit.
    follow(t, t.channels[0], left);
    follow(t, t.channels[1], right);
    const auto dry_wet = static_cast<float>(t.applied[kDryWet]);
    if (dry_wet == 0.0f) return {left, right};
    const float linked_fast = louder(t.channels[0].fast, t.channels[1].fast);
    const float linked_slow = louder(t.channels[0].slow, t.channels[1].slow);
    const auto link = static_cast<float>(t.applied[kStereoLink]);
    const auto attack_db = static_cast<float>(t.applied[kAttackGain]);
    const auto sustain_db = static_cast<float>(t.applied[kSustainGain]);
    const float x[2] = {left, right};
    std::array<float, 2> out;
    for (std::size_t c = 0; c < 2; ++c) {
        const float f = t.channels[c].fast + link * (linked_fast - t.channels[c].fast);
        const float s = t.channels[c].slow + link * (linked_slow - t.channels[c].slow);
        // Relative difference of the followers, independent of loudness except near silence, where
        // the small constant prevents 0 / 0 and pulls the result to 0. For fast 0.2 and slow 0.1
        // it is about 0.67, and the attack side reaches full effect near fast = 3 * slow.
        const float d = 2.0f * (f - s) / (f + s + 0.0001f);
        // At most one of the two clamped terms is non-zero, so attack and sustain gains never add
        // up. A d of 0.67 with 6 dB of attack gives about 4 dB, a factor near 1.58.
        const float gain =
            std::pow(10.0f, 0.05f * (std::clamp(d, 0.0f, 1.0f) * attack_db + std::clamp(-d, 0.0f, 1.0f) * sustain_db));
        // The output gain belongs to the wet part and fades out with it.
        out[c] = flush_subnormal(dry_wet * (gain * t.output_gain * x[c]) + (1.0f - dry_wet) * x[c]);
    }
    return out;
}

// Zeroes the followers and low-cut states; coefficients stay as they are.
void reset_transient_shaper(TransientShaper& t) noexcept { t.channels = {}; }

}  // namespace fx
