#pragma once
// The studio octave generator: an autocorrelation pitch detector at about
// 3000 Hz reports a pitch every 3.5 ms; the generator locks onto it and
// synthesises one octave down, two octaves down and one octave up as
// coloured sines following the input's level, filtered and added to the dry
// signal. Construction is [main-thread]; configuration, frames and reset are
// [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>

#include "fx/filters/state_variable_filter.hpp"

namespace fx {

inline constexpr std::size_t kOctaveRingFrames = 512;
inline constexpr std::size_t kOctaveMaxLags = 276;

struct LagSums {
    double cross = 0.0;
    double energy_now = 0.0;
    double energy_lagged = 0.0;
};

using DetectorLowpass = std::array<StateVariableFilter, 4>;

struct OctaveDetector {
    std::array<std::array<double, 2>, kOctaveRingFrames> ring{};
    std::uint64_t write_index = 0;
    std::uint64_t filled = 0;
    std::array<LagSums, kOctaveMaxLags + 1> sums{};  // by lag, 1 .. lag count
    std::uint64_t decimation_countdown = 1;
    std::uint64_t hop_countdown = 1;
    std::uint64_t decimation = 1;
    std::uint64_t window = 108;  // frames
    std::uint64_t hop = 11;      // frames
    double detector_rate = 3000.0;
    std::uint64_t lag_count = 138;
    std::array<StateVariableFilter, 2> high_pass;  // 12 Hz
    std::array<DetectorLowpass, 2> low_pass;
};

struct OctaveReport {
    enum class Kind : std::uint8_t { NoAnalysis, NoPitch, Pitch };
    Kind kind = Kind::NoAnalysis;
    double frequency = 0.0;   // Hz
    double confidence = 0.0;  // the normalised correlation
};

// The 15 values in table order: dry level, one octave down, two octaves
// down, one octave up, sub colour, upper colour, subsonic cut Hz, voice
// cutoff Hz, tracking low Hz, tracking high Hz, lock confidence, note floor
// dBFS, attack ms, release ms, pitch glide ms.
using OctaveValues = std::array<double, 15>;

struct OctaveGenerator {
    bool has_pending = false;
    double pending_frequency = 0.0;
    double pending_confidence = 0.0;
    OctaveDetector detector;
    float target_frequency = 0.0f;  // 0: no pitch
    float target_confidence = 0.0f;
    OctaveValues applied{};  // NaN until the first configuration
    double phase = 0.0;      // 0..1, at a quarter of the voice frequency
    std::array<float, 2> subsonic_states{};
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    double glide_coefficient = 1.0;
    double level_coefficient = 1.0;  // 22 ms
    double note_floor = 0.0;
    double level_envelope = 0.0;  // mean square of the louder channel
    double voice_frequency = 0.0;
    double amplitude = 0.0;
    float rate = 48000.0f;
    float voice_lowpass_state = 0.0f;
    float voice_lowpass_coefficient = 1.0f;
    float subsonic_coefficient = 0.0f;  // 0: off
};

// Four low-pass sections at `rate`, at min(0.28 x the detector rate, 920)
// Hz, with the Q of each pole pair of an eighth-order Butterworth.
DetectorLowpass design_detector_lowpass(float rate, double detector_rate) noexcept;

OctaveDetector new_octave_detector(float rate) noexcept;

// One frame at the processing rate; a report on every hop of the detector.
OctaveReport octave_detector_step(OctaveDetector& detector, double left, double right, double tracking_high) noexcept;

OctaveGenerator new_octave_generator(float rate, const OctaveValues& values) noexcept;

// Nothing happens when every value equals the applied copy exactly.
void configure_octave_generator(OctaveGenerator& generator, const OctaveValues& values) noexcept;

std::array<float, 2> process_octave_frame(OctaveGenerator& generator, float left, float right) noexcept;

// Detector, lock, envelope, voices and filter states cleared; parameters
// and coefficients stay.
void reset_octave_generator(OctaveGenerator& generator) noexcept;

}  // namespace fx
