/*
 * Saturates a stereo signal with a biased, adjustable curve at four times the sample rate, then
 * filters it and mixes it with a delayed dry copy. configure_saturation turns settings into gains
 * and coefficients, which a SaturationFrame carries to the per-channel code. Both the single-frame
 * and the block path end in finish_channel. The two channels share one delay index, so it may
 * advance only after both have been processed.
 */
#include "fx/distortion/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/subnormal.hpp"

namespace fx {

namespace {

enum Value : std::size_t { kDrive, kBias, kCurve, kLowCut, kHighCut, kCompensation, kOutput, kDryWet };

}  // namespace

// Blends a smooth curve (curve = 0) with a clamped cubic (curve = 1). At u = 1 they give 0.707 and
// 0.667, so curve = 0.5 gives 0.687 before the offset. The offset must come from the same bias and
// curve, or silence would produce a constant output.
float saturation_curve(float x, float drive_gain, float bias, float curve, float offset) noexcept {
    const float u = bias + drive_gain * x;
    const float f = std::clamp(u, -1.0f, 1.0f);
    const float a = u / std::sqrt(u * u + 1.0f);
    return ((1.0f - f * f / 3.0f) * f - a) * curve + a - offset;
}

SaturationChannel new_saturation_channel() noexcept {
    SaturationChannel ch;
    ch.oversampler = new_oversampler();
    return ch;
}

Saturation new_saturation(float rate, const SaturationValues& values) noexcept {
    Saturation s;
    s.sample_rate = rate;
    s.channels = {new_saturation_channel(), new_saturation_channel()};
    // NaN equals nothing, so the first configure call sees each setting as changed and computes
    // all derived values. The sample rate must be set before that call.
    s.values.fill(std::numeric_limits<double>::quiet_NaN());
    configure_saturation(s, values);
    return s;
}

void configure_saturation(Saturation& s, std::span<const double, kSaturationValues> v) noexcept {
    const auto changed = [&](Value i) { return !(v[i] == s.values[i]); };
    const double rate = s.sample_rate;
    if (changed(kDrive)) s.drive_gain = static_cast<float>(std::pow(10.0, v[kDrive] / 20.0));
    if (changed(kBias) || changed(kCurve)) {
        const double bias = v[kBias];
        const double a = bias / std::sqrt(bias * bias + 1.0);
        const double b = std::clamp(bias, -1.0, 1.0);
        // The value saturation_curve has at zero input, where u equals the bias. A bias of 0.5
        // gives 0.447 with curve 0 and 0.458 with curve 1.
        s.offset = static_cast<float>(((1.0 - b * b / 3.0) * b - a) * v[kCurve] + a);
    }
    if (changed(kLowCut)) {
        // A cut of 0 Hz gives a coefficient of exactly 0, which finish_channel takes as filter
        // off.
        s.low_cut_coefficient = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * v[kLowCut] / rate));
    }
    if (changed(kHighCut)) {
        const double sine = std::sin(std::numbers::pi * v[kHighCut] / rate);
        // Equals 1 - cos(w) for the cutoff angle w; the next line solves the one-pole response for
        // half power there. At a quarter of the sample rate y is 1 and the coefficient sqrt(3) - 1
        // = 0.732.
        const double y = 2.0 * sine * sine;
        s.high_cut_coefficient = static_cast<float>(std::sqrt((2.0 + y) * y) - y);
    }
    // Only positive drive is compensated: 12 dB of drive, compensation 0.5 and output 0 dB give -6
    // dB, a gain of 0.50.
    if (changed(kDrive) || changed(kCompensation) || changed(kOutput)) {
        s.output_gain =
            static_cast<float>(std::pow(10.0, (v[kOutput] - std::max(v[kDrive], 0.0) * v[kCompensation]) / 20.0));
    }
    // Comes after the comparisons above, and also supplies bias, curve and dry/wet, which
    // saturation_frame_context reads from here.
    std::copy(v.begin(), v.end(), s.values.begin());
}

SaturationFrame saturation_frame_context(const Saturation& s) noexcept {
    return {static_cast<float>(s.values[kBias]),
            static_cast<float>(s.values[kCurve]),
            static_cast<float>(s.values[kDryWet]),
            s.delay_index,
            s.drive_gain,
            s.output_gain,
            s.offset,
            s.low_cut_coefficient,
            s.high_cut_coefficient};
}

namespace {

// The oversampled sample y of a channel through the wet filters and gain,
// mixed with the dry sample d.
float finish_channel(SaturationChannel& ch, float y, float d, const SaturationFrame& f) noexcept {
    if (f.low_cut_coefficient != 0.0f) {
        ch.low_cut_state = flush_subnormal(ch.low_cut_state + (y - ch.low_cut_state) * f.low_cut_coefficient);
        y -= ch.low_cut_state;
    } else {
        // Clearing the state while the filter is off lets it start from zero when it is turned on
        // again.
        ch.low_cut_state = 0.0f;
    }
    // Runs before the dry/wet test, so the filter keeps following the signal even when the output
    // is fully dry.
    ch.high_cut_state = flush_subnormal(ch.high_cut_state + (y - ch.high_cut_state) * f.high_cut_coefficient);
    y = ch.high_cut_state;
    if (f.dry_wet == 0.0f) return d;
    y *= f.output_gain;
    // Fully wet skips the blend, whose subtraction and addition could round the result.
    if (f.dry_wet == 1.0f) return flush_subnormal(y);
    return flush_subnormal(d + f.dry_wet * (y - d));
}

}  // namespace

// Swaps x into the delay ring and takes out the dry sample that matches the oversampler's delay:
// 11.5 + 5.75 frames going up and 5.75 + 19 coming down make 42. The caller advances the index.
float process_saturation_channel(SaturationChannel& ch, float x, const SaturationFrame& f) noexcept {
    float& slot = ch.dry[f.index];
    const float d = slot;
    slot = x;
    const float y = oversample_four_times(
        ch.oversampler, x, [&](float u) { return saturation_curve(u, f.drive_gain, f.bias, f.curve, f.offset); });
    return finish_channel(ch, y, d, f);
}

void process_saturation_frames(Saturation& s, std::span<const std::array<float, 2>> in,
                               std::span<std::array<float, 2>> out) noexcept {
    const std::size_t frames = std::min(in.size(), out.size());
    const SaturationFrame f = saturation_frame_context(s);
    std::array<float, kOversamplerBlockFrames> x, y;
    std::array<float, 4 * kOversamplerBlockFrames> four;
    for (std::size_t at = 0; at < frames; at += kOversamplerBlockFrames) {
        const std::size_t n = std::min(kOversamplerBlockFrames, frames - at);
        for (std::size_t c = 0; c < 2; ++c) {
            SaturationChannel& ch = s.channels[c];
            // Copying the input first lets in and out be the same buffer, since the dry ring is
            // filled from x after shaping.
            for (std::size_t i = 0; i < n; ++i) x[i] = in[at + i][c];
            oversample_up_block(ch.oversampler, std::span(x).first(n), four);
            for (std::size_t k = 0; k < 4 * n; ++k) {
                four[k] = saturation_curve(four[k], f.drive_gain, f.bias, f.curve, f.offset);
            }
            oversample_down_block(ch.oversampler, std::span(four).first(4 * n), y);
            for (std::size_t i = 0; i < n; ++i) {
                // f.index holds the position from the start of the call, so the slot is derived
                // from the current delay index instead.
                float& slot = ch.dry[(s.delay_index + i) % kOversamplerDelayFrames];
                const float d = slot;
                slot = x[i];
                out[at + i][c] = finish_channel(ch, y[i], d, f);
            }
        }
        s.delay_index = (s.delay_index + n) % kOversamplerDelayFrames;
    }
}

std::array<float, 2> process_saturation_frame(Saturation& s, float left, float right) noexcept {
    const SaturationFrame frame = saturation_frame_context(s);
    const float l = process_saturation_channel(s.channels[0], left, frame);
    const float r = process_saturation_channel(s.channels[1], right, frame);
    s.delay_index = (s.delay_index + 1) % kOversamplerDelayFrames;
    return {l, r};
}

// Clears the audio history but keeps settings and coefficients, so no new configure call is
// needed.
void reset_saturation(Saturation& s) noexcept {
    for (SaturationChannel& ch : s.channels) {
        clear_oversampler(ch.oversampler);
        ch.dry = {};
        ch.low_cut_state = ch.high_cut_state = 0.0f;
    }
    s.delay_index = 0;
}

}  // namespace fx
