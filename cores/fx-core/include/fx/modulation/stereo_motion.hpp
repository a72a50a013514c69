#pragma once
// The studio stereo motion in its two forms: a tremolo that modulates both
// channels' levels (the right at a phase offset), and an auto-pan that moves
// the signal between the channels with a constant-power law. The oscillator
// is a skewed cosine pushed towards a square, free in Hz or a cycle in beats
// of the tempo. Everything is [audio-thread] after construction and
// allocates nothing.

#include <array>
#include <cstdint>
#include <span>

namespace fx {

// The 7 values in table order: modulation rate Hz, depth, waveform shape,
// waveform symmetry, right modulation phase degrees (tremolo) or stereo
// balance (auto-pan), dry/wet, cycle in beats (0 = Hz).
inline constexpr std::size_t kStereoMotionValues = 7;
using StereoMotionValues = std::array<double, kStereoMotionValues>;

enum class StereoMotionForm : std::uint8_t {
    Tremolo = 0,
    AutoPan = 1,
};

struct StereoMotion {
    double phase = 0.0;  // cycles
    StereoMotionValues values{};
    float sample_rate = 48000.0f;
    StereoMotionForm form = StereoMotionForm::Tremolo;
};

StereoMotion new_stereo_motion(float rate, StereoMotionForm form, const StereoMotionValues& values) noexcept;

// Copies the current values.
void apply_stereo_motion_parameters(StereoMotion& motion, std::span<const double, kStereoMotionValues> values) noexcept;

// One frame at `tempo_bpm`.
std::array<float, 2> process_stereo_motion_frame(StereoMotion& motion, float left, float right,
                                                 double tempo_bpm) noexcept;

// The oscillator at phase `phase` (0..1): a cosine whose first half spans
// the symmetry's share of the cycle, pushed towards 7c / (1 + 6|c|).
double stereo_motion_oscillator(double phase, double symmetry, double shape) noexcept;

// The oscillator's rate: from the tempo when the cycle is in beats
// (0.02..30 Hz), else the modulation rate.
double stereo_motion_rate_hz(double modulation_rate_hz, double cycle_beats, double tempo_bpm) noexcept;

// Phase 0.
void reset_stereo_motion(StereoMotion& motion) noexcept;

}  // namespace fx
