#pragma once
// One stereo equaliser band of the track effects: it keeps the parameters its
// coefficients came from and designs new ones only when they change.
// [audio-thread] once built; allocation-free.

#include "fx/biquad.hpp"

#include <array>
#include <utility>

namespace fx {

struct EqBand {
    std::array<BiquadState<double>, 2> state{};  // left, right
    double rate_hz = 48000.0;
    BiquadCoefficients coefficients;
    // What the coefficients were designed from.
    double frequency_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.707;
    BandKind kind = BandKind::Peak;
};

// Rate: 48000 Hz when not finite, else limited to 8000..384000. Frequency:
// 1000 Hz when not finite, then 20..0.45 x rate; gain: 0 dB, then ±24 dB; Q:
// 0.707, then 0.1..24. Filter state zeroed.
EqBand new_track_eq_band(float rate_hz, const BandParams& band);

// The same defaults and limits at the band's rate. Designs anew only when a
// value differs from the stored one (true then); the filter state is kept.
bool set_eq_band(EqBand& band, const BandParams& params);

// Filters one stereo frame.
std::pair<float, float> process_eq_band(EqBand& band, float left, float right) noexcept;

}  // namespace fx
