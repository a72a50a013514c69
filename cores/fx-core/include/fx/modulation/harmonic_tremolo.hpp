#pragma once
// The studio harmonic tremolo: a crossover splits the signal into a low and
// a high band whose levels follow their own phases of one oscillator, so the
// bands pulse alternately; the right channel may run at a further phase. The
// oscillator runs free or at a note division of the tempo, morphs from a
// cosine towards a squarer skewed wave, is softened by an optical rise and
// fall, and a pick detector takes the depth away on attacks.
// Construction is [main-thread]; parameter application, frames and reset
// are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

namespace fx {

// The 17 values in table order: rate Hz, low depth, high depth, mix, timing
// division, wave shape, symmetry, optical response ms, band phase degrees,
// stereo phase degrees, crossover Hz, low trim dB, high trim dB, wet trim
// dB, pick protection, pick floor dBFS, pick recovery ms. Construction takes
// the division as its index 0..7, parameter application as its length in
// beats (0 for free time).
inline constexpr std::size_t kHarmonicTremoloValues = 17;
using HarmonicTremoloValues = std::array<double, kHarmonicTremoloValues>;

struct HarmonicTremolo {
    double phase = 0.0;  // cycles
    bool started = false;
    HarmonicTremoloValues applied{};  // the division in beats
    std::array<double, 2> crossover_states{};
    double crossover_coefficient = 0.0;  // t / (1 + t), t = tan(pi f / rate)
    double low_gain = 1.0;
    double high_gain = 1.0;
    std::array<double, 4> smoothed{};  // left low, left high, right low, right high
    double rise = 1.0;
    double fall = 1.0;
    double peak = 0.0;
    double slow = 0.0;
    double held = 0.0;
    double peak_decay = 0.0;        // 7 ms
    double slow_coefficient = 0.0;  // 29 ms
    double floor = 0.0;
    double recovery = 0.0;
    std::uint64_t window = 0;         // round(8 x rate / 1000) frames
    std::uint64_t frame_counter = 0;  // starts at the window
    float sample_rate = 48000.0f;
};

// The length in beats of timing division `index` (0 free time .. 7 "1/16").
// Throws ContractFailure ("timing division index") for anything but a whole
// number 0..7.
double timing_division_beats(double index);

// Takes the division as its index. Throws as timing_division_beats does.
HarmonicTremolo new_harmonic_tremolo(float rate, const HarmonicTremoloValues& values);

// Takes the division in beats; acts only when a value changed.
void apply_harmonic_tremolo_parameters(HarmonicTremolo& tremolo,
                                       std::span<const double, kHarmonicTremoloValues> values) noexcept;

// One frame at `tempo_bpm` (clamped to 20..480).
std::array<float, 2> harmonic_tremolo_frame(HarmonicTremolo& tremolo, float left, float right,
                                            double tempo_bpm) noexcept;

// Phase 0, crossover, detector and smoothed values cleared, not started, the
// window's counter and the pick coefficients set again for the rate.
void reset_harmonic_tremolo(HarmonicTremolo& tremolo) noexcept;

}  // namespace fx
