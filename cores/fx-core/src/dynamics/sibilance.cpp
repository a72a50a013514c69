/*
 * Turns down harsh energy in a chosen frequency band of a stereo signal. Each channel's band-pass
 * output is averaged into a mean square, which can be linked to the louder channel and is then
 * passed in dB to a compressor. The resulting gain, held above a floor, acts on the full signal,
 * on the band alone or on a blend of them. Parameter updates compare against `applied` and refresh
 * only the groups that differ.
 */
#include "fx/dynamics/sibilance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fx/fast_math.hpp"

namespace fx {

namespace {

enum Value : std::size_t {
    kFrequency,
    kQ,
    kThreshold,
    kRatio,
    kMaxReduction,
    kAttack,
    kRelease,
    kKnee,
    kRmsTime,
    kStereoLink,
    kSplitBlend,
    kDryWet,
    kListen,
};

// Tests a group of values that share one derived result. NaN counts as a difference, so a
// NaN-filled `applied` marks each group as changed.
bool changed(const DeEsserValues& a, const DeEsserValues& b, std::initializer_list<Value> which) noexcept {
    return std::ranges::any_of(which, [&](Value v) { return !(a[v] == b[v]); });
}

}  // namespace

DeEsser new_de_esser(float rate, const DeEsserValues& values) {
    DeEsser d;
    d.detectors = {state_filter_new(rate), state_filter_new(rate)};
    // Default settings merely give the compressors a valid start; apply_de_esser_parameters()
    // replaces them before the object is returned.
    const Compressor stage = compressor_coefficients(rate, CompressorSettings{});
    d.compressors = {stage, stage};
    d.applied.fill(std::numeric_limits<double>::quiet_NaN());
    d.rate = rate;
    apply_de_esser_parameters(d, values);
    return d;
}

void apply_de_esser_parameters(DeEsser& d, const DeEsserValues& v) noexcept {
    if (changed(v, d.applied, {kFrequency, kQ})) {
        for (StateVariableFilter& f : d.detectors) state_filter_set(f, v[kFrequency], v[kQ]);
    }
    if (changed(v, d.applied, {kThreshold, kRatio, kMaxReduction, kAttack, kRelease, kKnee})) {
        const CompressorSettings settings{static_cast<float>(v[kThreshold]), static_cast<float>(v[kRatio]),
                                          static_cast<float>(v[kAttack]),    static_cast<float>(v[kRelease]),
                                          static_cast<float>(v[kKnee]),      0.0f};
        // The running reduction stays, so that a gliding value does not click.
        for (Compressor& c : d.compressors) set_compressor_settings(c, settings);
        // Turns the largest allowed reduction into the smallest allowed gain: 12 dB gives 10^-0.6,
        // about 0.25.
        d.gain_floor = static_cast<float>(std::pow(10.0, -0.05 * v[kMaxReduction]));
    }
    if (changed(v, d.applied, {kRmsTime})) {
        d.rms_coefficient = static_cast<float>(1.0 - std::exp(-1000.0 / (v[kRmsTime] * d.rate)));
    }
    // Stored last, since the comparisons above need the previous values.
    d.applied = v;
}

std::array<float, 2> de_esser_frame(DeEsser& d, float left, float right) noexcept {
    const float x[2] = {left, right};
    float band[2];
    for (std::size_t c = 0; c < 2; ++c) {
        StateVariableFilter& f = d.detectors[c];
        band[c] = static_cast<float>(f.k * state_filter_step(f, x[c]).band);
        float& ms = d.mean_squares[c];
        // Both channels complete this loop before `linked` is formed, so linking uses two levels
        // from the same sample.
        ms = flush_subnormal(ms + (band[c] * band[c] - ms) * d.rms_coefficient);
    }
    const float linked = std::max(d.mean_squares[0], d.mean_squares[1]);
    const float link = static_cast<float>(d.applied[kStereoLink]);
    const float blend = static_cast<float>(d.applied[kSplitBlend]);
    const float dry_wet = static_cast<float>(d.applied[kDryWet]);
    const float listen = static_cast<float>(d.applied[kListen]);
    std::array<float, 2> out;
    for (std::size_t c = 0; c < 2; ++c) {
        const float ms = d.mean_squares[c];
        // Linking mixes powers rather than dB levels: with link 0.5, mean squares of 0.01 and 0.03
        // give the quieter channel 0.02.
        const float m = std::max(ms + (linked - ms) * link, 0.0f);
        // The square root makes this an RMS level in dB; a mean square of 0.01 becomes -20 dB.
        const float s = compressor_gain_step(d.compressors[c], 20.0f * std::log10(std::sqrt(m)));
        // The floor applies after the makeup factor, so it bounds the final gain and not the
        // compressor's reduction by itself.
        const float gain =
            std::max(d.gain_floor, static_cast<float>(fast_db_to_gain(s)) * d.compressors[c].makeup_factor);
        // `v` is the part to be turned down: the whole input at blend 0, the band alone at 1.
        // Adding (gain - 1) * v leaves the rest unchanged; with gain 0.5 and blend 1, half of the
        // band is subtracted from the input.
        const float v = x[c] + blend * (band[c] - x[c]);
        const float y = x[c] + (gain - 1.0f) * v * dry_wet;
        // Listen crossfades to the detector band as it is before any reduction.
        out[c] = flush_subnormal(y + listen * (band[c] - y));
    }
    return out;
}

// Drops the detector memory, the levels and the compressors' running state, while their settings
// remain in force.
void reset_de_esser(DeEsser& d) noexcept {
    clear_filter_states({d.detectors});
    d.mean_squares = {};
    for (Compressor& c : d.compressors) {
        c.envelope_db = 0.0f;
        c.auto_release_level = 0.0f;
        c.hold_counter = 0;
    }
}

}  // namespace fx
