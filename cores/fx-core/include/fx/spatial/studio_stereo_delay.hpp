#pragma once
// The studio stereo delay: independent left and right times (free in ms or
// in beats of the tempo), a sine-modulated read whose cubic interpolation
// feeds the wet signal and whose linear one feeds the feedback, feedback
// with crossfeed through a low cut and a high cut, ducking of the wet signal
// by the input level, wet width and dry/wet.
// Construction is [main-thread] (allocates the histories); parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "fx/history/delay_line_layout.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// The 15 values in table order: left delay ms, right delay ms, feedback,
// feedback crossfeed, feedback low cut Hz (0 = off), feedback high cut Hz,
// modulation rate Hz, modulation depth ms, right modulation phase degrees,
// ducking depth dB, ducking recovery ms, wet stereo width, dry/wet, left
// time in beats (0 = ms), right time in beats (0 = ms).
inline constexpr std::size_t kStudioStereoDelayValues = 15;
using StudioStereoDelayValues = std::array<double, kStudioStereoDelayValues>;

// The longest delay the layout must hold, in ms.
inline constexpr double kStudioStereoDelayMaximumMs = 2006.0;

struct StudioDelayChannel {
    TapGlide glide{};                 // old and new delay, frames
    std::uint64_t ramp_position = 0;  // equal to the ramp length when idle
    float low_cut_state = 0.0f;
    float high_cut_state = 0.0f;
};

struct StudioStereoDelay {
    SampleHistory left;
    SampleHistory right;
    double sample_rate = 48000.0;
    std::array<StudioDelayChannel, 2> channels{};
    std::uint64_t ramp_length = 0;  // round(24 x rate / 1000) frames
    double lfo_phase = 0.0;         // cycles, 0..1
    double right_phase_sin = 0.0;
    double right_phase_cos = 1.0;
    StudioStereoDelayValues applied{};
    float envelope = 0.0f;
    float attack = 0.0f;  // 3 ms
    float recovery = 0.0f;
    float depth_factor = 0.0f;         // 10^(depth / 20) - 1
    float low_cut_coefficient = 0.0f;  // 0: no low cut
    float high_cut_coefficient = 0.0f;
    bool started = false;
};

// Throws ContractFailure ("echo histories must have an addressable storage
// layout") for a layout too short to read.
StudioStereoDelay new_studio_stereo_delay(const DelayLineLayout& layout, const StudioStereoDelayValues& values);

// Computes again what depends on a changed value and stores all fifteen.
void apply_studio_stereo_delay_parameters(StudioStereoDelay& delay,
                                          std::span<const double, kStudioStereoDelayValues> values) noexcept;

// One frame at `tempo_bpm` (120 when not a positive finite number).
std::array<float, 2> process_studio_stereo_delay_frame(StudioStereoDelay& delay, float left, float right,
                                                       double tempo_bpm) noexcept;

// Silent histories, filter states, envelope and LFO phase 0, no glide, not
// started; coefficients and values stay.
void reset_studio_stereo_delay(StudioStereoDelay& delay) noexcept;

// A channel's time in ms: beats x 60000 / tempo limited to 1..2000 ms when
// `beats` is not 0, else `delay_ms`.
double studio_delay_time_ms(double delay_ms, double beats, double tempo_bpm) noexcept;

}  // namespace fx
