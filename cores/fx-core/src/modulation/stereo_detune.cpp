/*
 * Adds two detuned voices to a stereo signal by reading delay histories at positions that creep
 * steadily, which shifts the pitch. When a voice has crept too far, or its delay setting changes,
 * it jumps to a new position under a short crossfade; after a creep, waveform similarity chooses
 * the landing point. A frame reads both voices and then pushes the filtered input, with no
 * feedback from the voices. Construction applies parameters before starting the voices, because
 * their starting positions come from the stored values.
 */
#include "fx/modulation/stereo_detune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "dynamics/ms_coefficient.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/subnormal.hpp"
#include "history/echo_histories.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kDryLevel,
    kWetLevel,
    kDetuneA,
    kDetuneB,
    kDelayA,
    kLevelA,
    kPanA,
    kDelayB,
    kLevelB,
    kPanB,
    kLowCut,
    kHighCut,
    kDriftDepth,
    kDriftRate,
    kProtection,
    kRecovery,
    kVoiceInput,
};

constexpr double kButterworthQ = 0.7071067811865476;
constexpr std::array<double, 2> kDriftStart = {0.0, 0.37};
constexpr std::array<double, 2> kDriftMultiplier = {1.0, 1.4142135623730951};
constexpr std::array<std::size_t, 2> kDelayValue = {kDelayA, kDelayB};

float voice_read(const SpliceContext& c, double delay) noexcept {
    float y = spatial_cubic_read(c.own, delay);
    if (c.mix != 0.0f) y += c.mix * (spatial_cubic_read(c.other, delay) - y);
    return y;
}

// Voices start at their nominal delay with the input blend already at its target, so a start
// causes no fade or glide.
void start_voices(StereoDetune& d) noexcept {
    for (std::size_t i = 0; i < 2; ++i) {
        DetuneVoice& v = d.voices[i];
        v.base = d.values[kDelayValue[i]] * d.sample_rate / 1000.0;
        v.offset = 0.0;
        v.fading = 0;
        v.fade_position = 0.0;
        v.fade_counter = 0;
        v.fast = v.slow = v.gate = 0.0f;
        v.drift_phase = kDriftStart[i];
    }
    d.voice_input = static_cast<float>(d.values[kVoiceInput]);
}

}  // namespace

StereoDetune stereo_detune_new(const DelayLineLayout& layout, const StereoDetuneValues& values) {
    EchoHistories histories = new_echo_histories(layout);
    StereoDetune d;
    d.sample_rate = static_cast<float>(layout.sample_rate);
    d.left = std::move(histories.left);
    d.right = std::move(histories.right);
    for (std::size_t c = 0; c < 2; ++c) {
        d.high_pass[c] = state_filter_new(d.sample_rate);
        d.low_pass[c] = state_filter_new(d.sample_rate);
    }
    const double rate = d.sample_rate;
    d.voice_input_coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * rate)));
    d.fast_release = ms_coefficient(7.0, d.sample_rate);
    d.slow_coefficient = ms_coefficient(36.0, d.sample_rate);
    // NaN is unequal to everything, so the first apply neither returns early nor skips a
    // coefficient.
    d.values.fill(std::numeric_limits<double>::quiet_NaN());
    stereo_detune_apply_params(d, values);
    start_voices(d);
    return d;
}

// Delay changes are not acted on here: stereo_detune_process notices that a voice's base no longer
// matches the target and fades across.
void stereo_detune_apply_params(StereoDetune& d, std::span<const double, kStereoDetuneValues> v) noexcept {
    if (std::equal(v.begin(), v.end(), d.values.begin())) return;
    const auto changed = [&](Value i) { return !(v[i] == d.values[i]); };
    if (changed(kLowCut) || changed(kHighCut)) {
        d.low_cut = v[kLowCut];
        // Zero, negative or NaN turns the high-pass off; clearing its states means it starts from
        // rest when turned on again.
        if (!(d.low_cut > 0.0)) {
            clear_filter_states({d.high_pass});
        } else {
            for (StateVariableFilter& f : d.high_pass) state_filter_set(f, d.low_cut, kButterworthQ);
        }
        for (StateVariableFilter& f : d.low_pass) state_filter_set(f, v[kHighCut], kButterworthQ);
    }
    d.voices[0].ratio = std::exp2(v[kDetuneA] / 1200.0);
    d.voices[1].ratio = std::exp2(v[kDetuneB] / 1200.0);
    for (std::size_t i = 0; i < 2; ++i) {
        const double p = v[i == 0 ? kPanA : kPanB];
        // Equal-power pan over -1 to 1: the centre gives both sides 0.7071, so their squares add
        // up to 1.
        d.voices[i].pan_left = static_cast<float>(std::sqrt(1.0 - (p + 1.0) / 2.0));
        d.voices[i].pan_right = static_cast<float>(std::sqrt((p + 1.0) / 2.0));
    }
    if (changed(kRecovery)) d.recovery = ms_coefficient(v[kRecovery], d.sample_rate);
    std::copy(v.begin(), v.end(), d.values.begin());
}

// Picks the delay between lo and hi where the waveform best matches the one at position, so the
// crossfade joins similar material. It searches a coarse grid, then a finer one around the winner,
// then fits a parabola. Near silence it returns preferred.
double find_splice_position(const SpliceContext& c, double position, double lo, double hi, double preferred,
                            double rate) noexcept {
    constexpr std::size_t kPoints = 32;
    // The 32 points span 8 ms, so at 48 kHz they lie 12 samples apart.
    const double spacing = rate * 0.008 / kPoints;
    std::array<float, kPoints> reference{};
    double energy = 0.0;
    for (std::size_t k = 0; k < kPoints; ++k) {
        reference[k] = voice_read(c, position + static_cast<double>(k) * spacing);
        energy += static_cast<double>(reference[k]) * reference[k];
    }
    if (energy < 1e-8) return preferred;
    const double span = hi - lo;
    const auto score = [&](double candidate, bool penalty) {
        double cross = 0.0, own = 0.0;
        for (std::size_t k = 0; k < kPoints; ++k) {
            const double y = voice_read(c, candidate + static_cast<double>(k) * spacing);
            cross += reference[k] * y;
            own += y * y;
        }
        // Reaches 1 when the two stretches are identical, and falls for a level mismatch as well
        // as a shape mismatch. The small distance penalty settles near ties in favour of the
        // preferred position.
        const double similarity = 2.0 * cross / (own + energy);
        return penalty ? similarity - 0.002 * std::fabs(candidate - preferred) / span : similarity;
    };
    double best = preferred;
    double best_score = score(preferred, false);
    const auto consider = [&](double candidate) {
        const double s = score(candidate, true);
        if (s > best_score) {
            best = candidate;
            best_score = s;
        }
    };
    for (int j = 0; j <= 48; ++j) consider(lo + j * span / 48.0);
    const double delta = span / 48.0 * 0.125;
    // std::clamp requires lo <= hi, so an inverted range skips the refinement. The finer
    // candidates reach seven eighths of a coarse step to either side.
    if (lo <= hi) {
        const double centre = best;
        for (int i = -7; i <= 7; ++i) consider(std::clamp(centre + i * delta, lo, hi));
    }
    if (best < lo + delta || best > hi - delta) return best;
    const double minus = score(best - delta, true);
    const double zero = score(best, true);
    const double plus = score(best + delta, true);
    const double curvature = minus - 2.0 * zero + plus;
    // Vertex of the parabola through the three scores: 0.90, 0.98 and 0.94 give a curvature of
    // -0.12 and a shift of 0.167 delta towards the higher neighbour. A flat or upward curve has no
    // peak to find.
    if (curvature < -1e-9) return best + delta * std::clamp(0.5 * (minus - plus) / curvature, -0.5, 0.5);
    return best;
}

std::array<float, 2> stereo_detune_process(StereoDetune& d, float xl, float xr) noexcept {
    const StereoDetuneValues& v = d.values;
    const auto target_mix = static_cast<float>(v[kVoiceInput]);
    // In single precision the glide stalls a few ulps short of its target:
    // a step that no longer moves it snaps, as does one within 1e-6.
    const float before = d.voice_input;
    d.voice_input += (target_mix - d.voice_input) * d.voice_input_coefficient;
    if (std::fabs(target_mix - d.voice_input) < 1e-6f || d.voice_input == before) d.voice_input = target_mix;
    const float mix = d.voice_input / 2.0f;
    const double rate = d.sample_rate;
    // The 6 ms fade is 288 samples at 48 kHz. The bounds are tested before the cast, since an
    // out-of-range conversion is undefined.
    const double fade_rounded = std::round(0.006 * rate);
    const std::uint64_t fade_length = fade_rounded >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                      : fade_rounded > 0.0   ? static_cast<std::uint64_t>(fade_rounded)
                                                             : 0;
    const auto wet = static_cast<float>(v[kWetLevel]);
    const auto protection = static_cast<float>(v[kProtection]);
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t i = 0; i < 2; ++i) {
        DetuneVoice& voice = d.voices[i];
        const SpliceContext context{i == 0 ? d.left : d.right, i == 0 ? d.right : d.left, mix};
        // Furthest a voice may creep from its base: a 20 ms delay at 48 kHz gives min(556.8, 624)
        // = 556.8 samples.
        const double limit = std::min(0.58 * voice.base, 0.013 * rate);

        const double phase = voice.drift_phase;
        voice.drift_phase += kDriftMultiplier[i] * v[kDriftRate] / rate;
        if (voice.drift_phase >= 1.0) voice.drift_phase -= 1.0;
        double step;
        bool is_static = false;
        if (v[kDriftDepth] != 0.0) {
            step = 1.0 - voice.ratio * std::exp2(std::sin(2.0 * std::numbers::pi * phase) * v[kDriftDepth] / 1200.0);
        } else {
            // A ratio above 1 gives a negative step, so the delay shrinks and the pitch rises; 10
            // cents moves it by about -0.0058 samples per frame.
            step = 1.0 - voice.ratio;
            is_static = std::fabs(step) < 1e-8;
        }

        const double target = v[kDelayValue[i]] * rate / 1000.0;
        if (voice.fading == 0) {
            const double position = voice.base + voice.offset;
            bool splice = false;
            double next = target;
            // A splice waits for a running fade to end. A changed delay, or a leftover offset on a
            // static voice, goes straight to the target; otherwise the voice must have reached its
            // limit and still be moving outwards.
            if (target == voice.base && !(is_static && std::fabs(voice.offset) > 0.01)) {
                if (!(std::fabs(voice.offset) < limit || step * voice.offset <= 0.0)) {
                    // The landing zone lies mostly on the far side of the target, giving a long
                    // run before the next splice: an offset of +556.8 leads to offsets from -556.8
                    // to +194.9, with -361.9 preferred.
                    const double s = std::copysign(limit, voice.offset);
                    const double lo = std::min(target - s, target + 0.35 * s);
                    const double hi = std::max(target - s, target + 0.35 * s);
                    next = find_splice_position(context, position, lo, hi, target - 0.65 * s, rate);
                    splice = true;
                }
            } else {
                splice = true;
            }
            if (splice) {
                voice.fading = 1;
                voice.fade_position = position;
                voice.fade_length = fade_length;
                voice.fade_counter = 0;
                voice.base = target;
                voice.offset = next - target;
            }
        }

        float y = voice_read(context, voice.base + voice.offset);
        if (!is_static) voice.offset += step;
        if (voice.fading != 0) {
            const float z = voice_read(context, voice.fade_position);
            if (!is_static) voice.fade_position += step;
            const float tau = voice.fade_length == 0 ? 1.0f
                                                     : static_cast<float>(static_cast<double>(voice.fade_counter) /
                                                                          static_cast<double>(voice.fade_length));
            if (++voice.fade_counter >= voice.fade_length) voice.fading = 0;
            // Smoothstep from the old head to the new: tau = 0.25 gives the new one a weight of
            // 0.156. A zero-length fade has tau = 1 and switches at once.
            y = z + (y - z) * (3.0f - 2.0f * tau) * tau * tau;
        }

        voice.fast = flush_subnormal(std::max(std::fabs(y), (1.0f - d.fast_release) * voice.fast));
        voice.slow = flush_subnormal(voice.slow + (voice.fast - voice.slow) * d.slow_coefficient);
        // Responds to onsets, where the fast envelope outruns the slow one: 0.5 against 0.1 gives
        // 0.71, which at full protection lowers the gain to about 0.45. Once the two agree it
        // gives 0, and the gate decays at the recovery rate.
        const float t = std::clamp((voice.fast - 1.36f * voice.slow) / (voice.fast + 0.012f), 0.0f, 1.0f);
        voice.gate = std::max(t, (1.0f - d.recovery) * voice.gate);
        if (voice.gate < 1e-8f) voice.gate = 0.0f;

        const auto level = static_cast<float>(v[i == 0 ? kLevelA : kLevelB]);
        y = (1.0f - voice.gate * protection * 0.78f) * y * level * wet;
        sum_l += y * voice.pan_left;
        sum_r += y * voice.pan_right;
    }

    // Pushed after both voices have read, so neither sees one channel a sample newer than the
    // other.
    const float input[2] = {xl, xr};
    SampleHistory* rings[2] = {&d.left, &d.right};
    for (std::size_t c = 0; c < 2; ++c) {
        double u = input[c];
        if (d.low_cut > 0.0) u = state_filter_step(d.high_pass[c], u).high;
        u = state_filter_step(d.low_pass[c], u).low;
        rings[c]->push(static_cast<float>(u));
    }
    const auto dry = static_cast<float>(v[kDryLevel]);
    return {flush_subnormal(dry * xl + sum_l), flush_subnormal(dry * xr + sum_r)};
}

void stereo_detune_reset(StereoDetune& d) noexcept {
    start_voices(d);
    d.left.clear();
    d.right.clear();
    clear_filter_states({d.high_pass, d.low_pass});
}

}  // namespace fx
