#pragma once
// The plug-in's feedback echo: two histories, a delay time that glides at a
// bounded rate, a one-pole low-pass in the feedback path, optional
// cross-feedback (ping-pong), a left/right time offset, wet filters and
// width, and a dry/wet mix. Built on the main thread (allocates the
// histories); everything else is [audio-thread]: no allocation, no lock, no
// system call.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fx/filters/one_pole_smoother.hpp"
#include "fx/filters/wet_filter_and_width.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// Values that are not finite take these defaults when applied.
struct StereoDelaySettings {
    float delay_ms = 350.0f;          // at least 0; read at 1 .. H - 2 frames
    float feedback = 0.35f;           // 0..0.98
    float mix = 0.25f;                // 0 dry .. 1 wet
    float lowpass_hz = 4500.0f;       // feedback low-pass, 200 .. 0.45 x rate
    float time_constant_ms = 80.0f;   // delay glide; 0 or less jumps, at most 5000
    bool ping_pong = false;           // cross the feedback between the channels
};

// A delay that glides at most `max_step` frames per frame.
struct DelayGlide {
    double current = 1.0;
    double target = 1.0;
    double coefficient = 1.0;  // 1 or more jumps
};

struct StereoDelayEngine {
    double sample_rate = 1000.0;  // the build rate raised to at least 1000 Hz
    DelayGlide delay;             // frames
    OnePoleSmoother feedback;     // 15 ms
    OnePoleSmoother mix;          // 15 ms
    double lowpass_coefficient = 1.0;
    double lowpass_left = 0.0;
    double lowpass_right = 0.0;
    SampleHistory left;   // H samples each, written in step; the longest delay
    SampleHistory right;  // is H - 2 frames
    double frames_per_ms = 48.0;
    DelayGlide offset;  // frames, negative = left later; at most 0.25 frame per frame
    bool offset_started = false;
    WetFilterAndWidth wet;
    bool ping_pong = false;
    bool started = false;
};

// Histories for `max_delay_ms` (at least 1, 1 for NaN) at `rate_hz` (at
// least 1000, 1000 for NaN): max(ceil(ms x rate / 1000), 12) + 4 samples
// each. The default settings apply at once. Throws ContractFailure ("echo
// histories must have an addressable storage layout: " and the layout error)
// when the histories cannot be addressed.
StereoDelayEngine new_stereo_delay_engine(float max_delay_ms, float rate_hz);

// Applies the settings; delay, feedback and mix glide once started.
void configure_stereo_delay(StereoDelayEngine& engine, const StereoDelaySettings& settings) noexcept;

// Applies the settings, then delay, feedback and mix jump to them.
void configure_stereo_delay_now(StereoDelayEngine& engine, const StereoDelaySettings& settings) noexcept;

// Wet low cut and high cut in Hz (0 = off), wet width 0..2 (ignored when not
// finite).
void set_delay_filters_and_width(StereoDelayEngine& engine, double low_cut_hz, double high_cut_hz,
                                 double width) noexcept;

// Offset -100..100 ms, positive delays the right channel; ignored when not
// finite. Applies at once until the first frame.
void set_delay_offset(StereoDelayEngine& engine, float offset_ms) noexcept;

// Silent histories and filters, smoothed values at their targets, not
// started; the settings survive.
void reset_stereo_delay_engine(StereoDelayEngine& engine) noexcept;

// min(left.size(), right.size()) frames in place; samples that are not
// finite count as 0.
void render_stereo_delay_block(StereoDelayEngine& engine, std::span<float> left, std::span<float> right) noexcept;

}  // namespace fx
