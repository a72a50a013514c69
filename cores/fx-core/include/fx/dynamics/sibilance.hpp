#pragma once
// The studio de-esser: a band-pass sidechain around the sibilance frequency
// drives one compressor gain stage per channel, which turns down the band
// alone or the whole signal (split-band blend). Construction is
// [main-thread]; parameter application, frames and reset are [audio-thread]
// and allocate nothing.

#include <array>

#include "fx/compressor.hpp"
#include "fx/filters/state_variable_filter.hpp"

namespace fx {

// The 13 values in table order: sibilance frequency Hz, sibilance Q,
// threshold dBFS, ratio, maximum reduction dB, attack ms, release ms, knee
// dB, RMS detector time ms, stereo link, split-band blend, dry/wet, listen
// (0 or 1).
using DeEsserValues = std::array<double, 13>;

struct DeEsser {
    std::array<StateVariableFilter, 2> detectors;  // left, right
    std::array<Compressor, 2> compressors;         // left, right
    std::array<float, 2> mean_squares{};           // of the band signals
    DeEsserValues applied{};                       // NaN until the first application
    float rate = 48000.0f;
    float rms_coefficient = 0.0f;
    float gain_floor = 1.0f;  // 10^(-maximum reduction / 20)
};

DeEsser new_de_esser(float rate, const DeEsserValues& values);

// Computes again only what depends on a changed value (exact comparison; a
// NaN always counts as changed).
void apply_de_esser_parameters(DeEsser& de_esser, const DeEsserValues& values) noexcept;

std::array<float, 2> de_esser_frame(DeEsser& de_esser, float left, float right) noexcept;

// Filter states, mean squares and the compressors' running values cleared.
void reset_de_esser(DeEsser& de_esser) noexcept;

}  // namespace fx
