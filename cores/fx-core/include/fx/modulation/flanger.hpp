#pragma once
// The studio flanger: a stereo sine-modulated short delay with low-passed
// feedback, a phase offset for the right channel's sweep and an optional
// inverted wet signal.
// Construction is [main-thread] (allocates the rings); parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>
#include <span>

#include "fx/history/delay_line_layout.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// The 8 values in table order: modulation rate Hz, base delay ms,
// modulation depth ms, feedback, feedback lowpass Hz, right modulation phase
// degrees, invert wet signal (0 or 1), dry/wet.
inline constexpr std::size_t kFlangerValues = 8;
using FlangerValues = std::array<double, kFlangerValues>;

// The longest delay the layout must hold, in ms.
inline constexpr double kFlangerMaximumMs = 20.0;

struct Flanger {
    SampleHistory left;
    SampleHistory right;
    double sample_rate = 48000.0;
    std::array<float, 2> feedback_states{};
    double lfo_phase = 0.0;  // cycles
    double right_phase_sin = 0.0;
    double right_phase_cos = 1.0;
    FlangerValues values{};
    float feedback_coefficient = 0.0f;
};

// What a frame's two channels share.
struct FlangerFrame {
    double base = 0.0;            // samples
    double depth = 0.0;           // samples, at most base - 2
    std::array<double, 2> lfo{};  // left, right
};

// Throws ContractFailure ("echo histories must have an addressable storage
// layout") for a layout too short to read.
Flanger flanger_new(const DelayLineLayout& layout, const FlangerValues& values);

// The parameter step: the feedback low-pass coefficient and the right
// phase's sine and cosine when their values changed, then all eight stored.
void flanger_apply_params(Flanger& flanger, std::span<const double, kFlangerValues> values) noexcept;

std::array<float, 2> flanger_process(Flanger& flanger, float left, float right) noexcept;

// Advances the LFO one frame and returns the frame's shared values.
FlangerFrame flanger_begin_frame(Flanger& flanger) noexcept;

// One channel (0 left, 1 right) of the wet signal.
float flanger_channel_process(Flanger& flanger, const FlangerFrame& frame, std::size_t channel, float input) noexcept;

// Silent rings, feedback states and LFO phase 0.
void flanger_reset(Flanger& flanger) noexcept;

}  // namespace fx
