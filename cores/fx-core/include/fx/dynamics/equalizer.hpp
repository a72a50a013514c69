#pragma once
// The studio dynamic equaliser: one bell per channel whose gain is a static
// gain plus a dynamic amount that grows, up to the dynamic range, as the
// band's level exceeds the threshold. Construction is [main-thread];
// parameter application, frames and reset are [audio-thread] and allocate
// nothing.

#include <array>

#include "fx/filters/state_variable_filter.hpp"

namespace fx {

// The 13 values in table order: frequency Hz, Q, static gain dB, dynamic
// range dB (negative cuts, positive boosts), threshold dBFS, ratio, knee dB,
// attack ms, release ms, peak/RMS blend, RMS detector time ms, stereo link,
// listen (0 or 1).
using DynamicEqValues = std::array<double, 13>;

struct DynamicEqChannel {
    StateVariableFilter detector;
    StateVariableFilter bell;
    double mean_square = 0.0;
    float envelope = 0.0f;  // the current dynamic amount, dB, at least 0
};

struct DynamicEqualizer {
    std::array<DynamicEqChannel, 2> channels;  // left, right
    DynamicEqValues applied{};                 // NaN until the first application
    double rms_coefficient = 0.0;
    float rate = 48000.0f;
    float attack_coefficient = 0.0f;
    float release_coefficient = 0.0f;
    float slope = 0.0f;  // 1 - 1 / ratio
};

DynamicEqualizer new_dynamic_equalizer(float rate, const DynamicEqValues& values);

// Computes again only what depends on a changed value (exact comparison; a
// NaN always counts as changed).
void apply_dynamic_eq_node_parameters(DynamicEqualizer& equalizer, const DynamicEqValues& values) noexcept;

std::array<float, 2> dynamic_eq_frame(DynamicEqualizer& equalizer, float left, float right) noexcept;

// Filter states, mean squares and envelopes cleared.
void reset_dynamic_equalizer(DynamicEqualizer& equalizer) noexcept;

}  // namespace fx
