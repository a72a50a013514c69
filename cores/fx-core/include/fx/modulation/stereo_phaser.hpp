#pragma once
// The studio stereo phaser: per channel twelve first-order all-pass stages
// in normalised-lattice form, their corners spread around a swept centre,
// with a crossfade between the taps after 4, 6, 8 and 12 stages,
// regeneration through a damping low-pass, an envelope follower that can
// steer the sweep, a free or tempo-synced sweep, a stereo phase and pitch
// offset between the channels, bass protection of the wet path and a wet
// trim.
// Everything is [audio-thread] after construction and allocates nothing.

#include <array>
#include <cstdint>
#include <span>

namespace fx {

// The 16 values in table order: modulation rate Hz, sweep depth,
// regeneration, dry/wet, stages (0..3 for 4, 6, 8, 12), sweep center Hz,
// sine-triangle, cycle in beats (0 = free), stage spread octaves, stereo
// phase degrees, stereo offset semitones, feedback damping Hz, bass
// protection Hz (0 = off), wet trim dB, envelope blend, envelope release ms.
inline constexpr std::size_t kStereoPhaserValues = 16;
using StereoPhaserValues = std::array<double, kStereoPhaserValues>;

struct PhaserStage {
    double state = 0.0;
    double coefficient = 0.0;
    double step = 0.0;  // added every sample until the next update
};

struct PhaserChannel {
    std::array<PhaserStage, 12> stages{};
    double regeneration_state = 0.0;
    std::array<float, 2> bass_states{};
    double centre_hz = 0.0;  // the sweep's centre at the last update
};

// What both channels' samples use.
struct PhaserChannelSettings {
    double regeneration = 0.0;
    double damping = 0.0;  // the regeneration low-pass's coefficient
    double wet_gain = 1.0;
    float bass_coefficient = 0.0f;  // 0: no bass protection
    float mix = 0.0f;
};

struct StereoPhaser {
    PhaserChannel left;
    PhaserChannel right;
    double lfo_phase = 0.0;  // cycles
    double envelope = 0.0;
    double attack = 0.0;  // 4 ms
    double release = 0.0;
    std::array<double, 4> weights{};  // taps after 4, 6, 8 and 12 stages
    double weight_coefficient = 0.0;  // 3.5 ms
    std::uint64_t selection = 0;      // 0..3
    std::uint64_t control_interval = 1;
    std::uint64_t countdown = 0;
    double spread_cache = 0.0;
    std::array<double, 12> spread_multipliers{};
    PhaserChannelSettings settings;
    StereoPhaserValues values{};
    float sample_rate = 48000.0f;
    std::uint8_t coefficients_initialised = 0;
};

StereoPhaser stereo_phaser_new(float rate, const StereoPhaserValues& values);

void stereo_phaser_apply_params(StereoPhaser& phaser, std::span<const double, kStereoPhaserValues> values) noexcept;

// One frame at `tempo_bpm` (120 when not a positive finite number).
std::array<float, 2> stereo_phaser_process(StereoPhaser& phaser, float left, float right, double tempo_bpm) noexcept;

float phaser_channel_process(PhaserChannel& channel, float input, const PhaserChannelSettings& settings,
                             const std::array<double, 4>& weights) noexcept;

// The sweep's rate: from the tempo when the cycle is in beats (at least
// 0.125 beats, at most 40 Hz), else the modulation rate.
double phaser_sweep_rate_hz(double modulation_rate_hz, double cycle_beats, double tempo_bpm) noexcept;

// Silent stages, phase and envelope 0, weights one-hot on the selection,
// coefficients set directly on the next frame; settings stay.
void stereo_phaser_reset(StereoPhaser& phaser) noexcept;

}  // namespace fx
