#pragma once
// The studio envelope filter: the level of a band-limited sidechain sweeps a
// resonant state-variable filter between a base cutoff and a top cutoff,
// upward or downward; the output morphs from low-pass through band-pass to
// high-pass, the processed difference can be kept out of the low end, and
// the sidechain can be auditioned. Construction is [main-thread]; parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>

#include "fx/filters/filter_pair.hpp"
#include "fx/filters/one_pole_smoother.hpp"
#include "fx/filters/state_variable_filter.hpp"

namespace fx {

// The 18 values in table order: base cutoff Hz, sweep span octaves,
// resonance Q, dry/wet, filter morph (-1 low-pass .. 1 high-pass), sweep
// direction (0 up, 1 down), low-end protection Hz, wet trim dB, sensitivity
// dBFS, attack ms, release ms, envelope shape, stereo link, sidechain low
// cut Hz, sidechain high cut Hz (0 = off), peak/RMS blend, RMS average ms,
// listen (0 or 1).
using EnvelopeFilterValues = std::array<double, 18>;

struct EnvelopeDetector {
    double peak = 0.0;
    double mean_square = 0.0;
    double envelope = 0.0;
};

struct EnvelopeFilter {
    EnvelopeFilterValues applied{};
    std::array<StateVariableFilter, 2> protection;  // left, right
    std::array<StateVariableFilter, 2> sweep;       // left, right
    std::array<EnvelopeDetector, 2> detectors{};
    double base_cutoff = 350.0;  // Hz
    double top_cutoff = 2800.0;  // Hz
    FilterPair sidechain_filter = new_filter_pair(48000.0);
    double peak_decay_factor = 0.0;  // 8 ms
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    double rms_coefficient = 1.0;
    double wet_trim_gain = 1.0;
    double sensitivity_level = 1.0;  // linear amplitude
    OnePoleSmoother direction;       // 5 ms
    OnePoleSmoother listen;          // 4 ms
    std::array<float, 2> last_cutoffs{};
    float rate = 48000.0f;
};

EnvelopeFilter new_envelope_filter(float rate, const EnvelopeFilterValues& values);

// Nothing happens when every value equals the applied copy exactly.
void apply_envelope_filter_parameters(EnvelopeFilter& filter, const EnvelopeFilterValues& values) noexcept;

std::array<float, 2> envelope_filter_frame(EnvelopeFilter& filter, float left, float right) noexcept;

// Detectors and filter states cleared; the sidechain filter, the direction
// and the listen amount jump to their targets.
void reset_envelope_filter(EnvelopeFilter& filter) noexcept;

}  // namespace fx
