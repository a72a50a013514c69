#pragma once
// The studio saturation: each channel is driven into a blend of a cubic soft
// clip and a smooth u / sqrt(u^2 + 1) curve at four times the rate, brought
// back down, band-limited by a wet low cut and high cut, level-compensated
// and mixed with the dry signal delayed by the path's 42 frames. Both
// channels share the dry delay's index.
// Everything is [audio-thread] after construction and allocates nothing.

#include <array>
#include <cstdint>
#include <span>

#include "fx/distortion/oversampler.hpp"

namespace fx {

// The 8 values in table order: drive dB, bias, saturation curve, wet low cut
// Hz (0 = off), wet high cut Hz, drive compensation, output gain dB, dry/wet.
inline constexpr std::size_t kSaturationValues = 8;
using SaturationValues = std::array<double, kSaturationValues>;

struct SaturationChannel {
    Oversampler oversampler;
    std::array<float, kOversamplerDelayFrames> dry{};
    float low_cut_state = 0.0f;
    float high_cut_state = 0.0f;
};

struct Saturation {
    std::array<SaturationChannel, 2> channels;
    std::uint64_t delay_index = 0;  // 0..41, shared by both channels
    SaturationValues values{};
    float sample_rate = 48000.0f;
    float drive_gain = 1.0f;
    float output_gain = 1.0f;
    float offset = 0.0f;               // the curve's output for the bias alone
    float low_cut_coefficient = 0.0f;  // 0: no low cut
    float high_cut_coefficient = 0.0f;
};

// What both channels of a frame use: the current bias, curve and dry/wet,
// the shared dry-delay slot and the derived gains and coefficients.
struct SaturationFrame {
    float bias = 0.0f;
    float curve = 0.0f;
    float dry_wet = 0.0f;
    std::uint64_t index = 0;
    float drive_gain = 1.0f;
    float output_gain = 1.0f;
    float offset = 0.0f;
    float low_cut_coefficient = 0.0f;
    float high_cut_coefficient = 0.0f;
};

SaturationChannel new_saturation_channel() noexcept;
Saturation new_saturation(float rate, const SaturationValues& values) noexcept;

// Derives again what depends on a changed value and remembers all eight.
void configure_saturation(Saturation& saturation, std::span<const double, kSaturationValues> values) noexcept;

// The saturation curve at x for drive gain g, bias b, curve c and offset m:
// with u = b + g x and f = clamp(u, -1, 1), c (1 - f^2/3) f + (1 - c) u /
// sqrt(u^2 + 1) - m.
float saturation_curve(float x, float drive_gain, float bias, float curve, float offset) noexcept;

SaturationFrame saturation_frame_context(const Saturation& saturation) noexcept;

// One channel's sample; the dry delay's slot at the frame's index is read
// and rewritten.
float process_saturation_channel(SaturationChannel& channel, float x, const SaturationFrame& frame) noexcept;

// Both channels, then the shared index moves on (mod 42).
std::array<float, 2> process_saturation_frame(Saturation& saturation, float left, float right) noexcept;

// process_saturation_frame over the frames in[i] into out[i] (the shorter
// span), the oversampler run stage by stage over blocks.
void process_saturation_frames(Saturation& saturation, std::span<const std::array<float, 2>> in,
                               std::span<std::array<float, 2>> out) noexcept;

// Silent oversamplers, dry delays and filters; index 0.
void reset_saturation(Saturation& saturation) noexcept;

}  // namespace fx
