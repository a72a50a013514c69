#pragma once
// The studio expander and noise gate: a filtered sidechain, peak/RMS
// detection, three gate detectors (left, right, linked) with hysteresis and
// hold, stereo linking, an optional look-ahead, dry/wet and sidechain listen.
// Built on the main thread (allocates the look-ahead ring); parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>

#include "fx/filters/filter_pair.hpp"
#include "fx/filters/one_pole_smoother.hpp"
#include "fx/gate/lookahead.hpp"

namespace fx {

// The 16 values in table order: threshold dBFS, ratio, knee dB, maximum
// attenuation dB, hysteresis dB, attack ms, hold ms, release ms, peak decay
// ms, peak/RMS blend, RMS time ms, sidechain low cut Hz, sidechain high cut
// Hz (0 = off), stereo link, listen (0 or 1), dry/wet.
using ExpanderValues = std::array<double, 16>;

struct GateDetector {
    std::uint64_t hold_counter = 0;  // samples
    double target_attenuation = 0.0;  // dB, at least 0
    double attenuation = 0.0;         // dB, the smoothed value applied
    bool open = false;
};

struct Expander {
    std::array<GateDetector, 3> detectors{};  // left, right, linked
    LookaheadLine lookahead;
    double rate = 48000.0;
    FilterPair sidechain_filter = new_filter_pair(48000.0);
    double peak_left = 0.0;
    double mean_square_left = 0.0;
    double peak_right = 0.0;
    double mean_square_right = 0.0;
    double threshold = 0.0;
    double hysteresis = 0.0;
    double ratio = 1.0;
    double knee = 0.0;
    double max_attenuation = 0.0;
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    std::uint64_t hold_length = 0;  // samples, look-ahead included
    double peak_decay_factor = 0.0;
    double rms_coefficient = 1.0;
    OnePoleSmoother listen;  // 4 ms
    ExpanderValues applied{};
};

// The look-ahead of each choice 0..3, in frames; a larger choice counts as 3.
std::uint64_t expander_lookahead_frames(std::uint8_t variant) noexcept;

Expander new_expander(double rate, std::uint8_t variant, const ExpanderValues& values);

// Nothing happens when every value equals the applied copy exactly.
void apply_expander_node_parameters(Expander& expander, const ExpanderValues& values) noexcept;

std::array<float, 2> expander_frame(Expander& expander, float left, float right) noexcept;

// The attenuation (dB, at least 0) each channel receives, stereo link
// applied; what the expander module's meter reads.
std::array<double, 2> expander_channel_attenuation(const Expander& expander) noexcept;

// Ring, detectors, peaks and mean squares cleared; the sidechain filter and
// the listen amount jump to their targets.
void reset_expander(Expander& expander) noexcept;

}  // namespace fx
