#pragma once
// The studio transient shaper: a fast and a slow envelope per channel; where
// the fast one leads (an attack) the attack gain applies, where it lags (the
// sustain) the sustain gain, in proportion to how far apart they are.
// Single precision. Construction is [main-thread]; parameter application,
// frames and reset are [audio-thread] and allocate nothing.

#include <array>

namespace fx {

// The 8 values in table order: attack gain dB, sustain gain dB, fast
// detector time ms, slow detector time ms, stereo link, detector low cut Hz
// (0 = off), output gain dB, dry/wet.
using TransientShaperValues = std::array<double, 8>;

struct TransientChannel {
    float low_cut_state = 0.0f;
    float fast = 0.0f;
    float slow = 0.0f;
};

struct TransientShaper {
    TransientShaperValues applied{};
    std::array<TransientChannel, 2> channels{};  // left, right
    float rate = 48000.0f;
    float fast_coefficient = 1.0f;
    float slow_coefficient = 1.0f;
    float low_cut_coefficient = 0.0f;  // 0: no low cut
    float output_gain = 1.0f;
};

TransientShaper new_transient_shaper(float rate, const TransientShaperValues& values);

// Each coefficient is computed again only when its value changed.
void apply_transient_shaper_parameters(TransientShaper& shaper, const TransientShaperValues& values) noexcept;

std::array<float, 2> process_transient_shaper_frame(TransientShaper& shaper, float left, float right) noexcept;

// Low-cut states and envelopes cleared.
void reset_transient_shaper(TransientShaper& shaper) noexcept;

}  // namespace fx
