#pragma once
// The studio harmonic drive: a three-band crossover, each band driven at
// four times the rate through a blend of three curves (symmetric,
// asymmetric, cubic) with its own drive, mix, level and a transient
// protection that backs the drive off on attacks; a monitor lets the whole
// result, only the added harmonics or one band be heard. Curve and monitor
// changes crossfade over about 4 ms.
// Everything is [audio-thread] after construction and allocates nothing.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fx/distortion/oversampler.hpp"
#include "fx/filters/one_pole_smoother.hpp"
#include "fx/multiband/crossover_set.hpp"

namespace fx {

// The 21 values in table order: low crossover Hz, high crossover Hz,
// parallel mix, output gain dB, drive compensation, drive monitor (0 all, 1
// added harmonics, 2 low, 3 mid, 4 high band), then for the low, mid and high
// band: drive dB, drive curve (0 symmetric, 1 asymmetric, 2 cubic), drive
// mix, band level dB, transient protection.
inline constexpr std::size_t kHarmonicDriveValues = 21;
using HarmonicDriveValues = std::array<double, kHarmonicDriveValues>;

struct DriveBand {
    std::array<Oversampler, 2> oversamplers;  // left, right
    std::array<std::array<float, 2>, kOversamplerDelayFrames> dry{};
    std::array<float, kOversamplerDelayFrames> transients{};
    std::array<OnePoleSmoother, 3> curve_weights{};
    std::uint64_t curve = 0;
    std::array<float, 2> dc_states{};
    float drive_db = 0.0f;
    float drive_gain = 1.0f;
    float compensation_gain = 1.0f;
    float mix = 0.0f;
    float level_gain = 1.0f;
    float protection = 0.0f;
    float fast = 0.0f;
    float slow = 0.0f;
    float fast_coefficient = 0.0f;  // 0.6 ms
    float slow_coefficient = 0.0f;  // 24 ms
    float dc_coefficient = 0.0f;    // a 5 Hz one-pole
};

struct HarmonicDrive {
    std::array<DriveBand, 3> bands;  // low, mid, high
    std::pair<double, double> edges{};
    std::array<CrossoverSet, 2> crossovers;  // left, right
    std::array<OnePoleSmoother, 5> monitor_weights{};
    std::uint64_t delay_index = 0;  // 0..41, shared by the bands
    float parallel_mix = 1.0f;
    float output_gain = 1.0f;
    float sample_rate = 48000.0f;
    HarmonicDriveValues values{};
};

// The blend of the three curves for a driven sample x; only the curve whose
// weight is exactly 1 is computed when the others are exactly 0.
float shape_drive_band_sample(Oversampler& oversampler, float sample, float drive_gain,
                              const std::array<OnePoleSmoother, 3>& weights) noexcept;

DriveBand new_drive_band(float rate, double drive_db, double curve, double mix, double level_db, double protection,
                         double compensation) noexcept;
HarmonicDrive new_harmonic_drive(float rate, const HarmonicDriveValues& values) noexcept;

// Returns at once when all values equal the applied ones.
void configure_harmonic_drive(HarmonicDrive& drive, std::span<const double, kHarmonicDriveValues> values) noexcept;

std::array<float, 2> process_harmonic_drive_frame(HarmonicDrive& drive, float left, float right) noexcept;

// process_harmonic_drive_frame over the frames in[i] into out[i] (the
// shorter span), each band's oversamplers run stage by stage over blocks.
void process_harmonic_drive_frames(HarmonicDrive& drive, std::span<const std::array<float, 2>> in,
                                   std::span<std::array<float, 2>> out) noexcept;

// Silent crossovers, oversamplers, delays, envelopes and DC states; curve and
// monitor weights at their targets; index 0.
void reset_harmonic_drive(HarmonicDrive& drive) noexcept;

}  // namespace fx
