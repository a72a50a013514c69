#pragma once
// The studio pattern delay: a stereo echo with eight taps A..H at multiples
// of a base time (free in ms or a note division of the tempo), each with its
// own level and pan; feedback from one selectable tap through a filter pair
// and a soft-limited crossfeed; input-driven ducking of the wet signal; wet
// filters, width, trim and dry/wet.
// Construction is [main-thread] (allocates the histories); parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "fx/filters/filter_pair.hpp"
#include "fx/filters/wet_filter_and_width.hpp"
#include "fx/history/delay_line_layout.hpp"
#include "fx/history/history_readers.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// The 38 values in table order: dry/wet, base time ms, timing division,
// feedback, feedback tap, crossfeed, feedback low cut Hz, feedback high cut
// Hz, wet low cut Hz, wet high cut Hz, ducking depth dB, ducking recovery ms,
// stereo width, wet trim dB, then per tap A..H time factor, level and pan.
inline constexpr std::size_t kPatternDelayValues = 38;
using PatternDelayValues = std::array<double, kPatternDelayValues>;

// The longest delay the layout must hold: tap factor 4 at 1500 ms.
inline constexpr double kPatternDelayMaximumMs = 6000.0;

struct PatternDelay {
    std::array<TapGlide, 8> taps{};
    std::array<std::uint64_t, 8> tap_positions{};  // ramp position; equal to the length when idle
    TapChoiceGlide feedback_tap{};
    std::uint64_t feedback_tap_position = 0;
    std::uint64_t ramp_length = 0;  // round(0.024 x rate) frames
    // The converted values last applied (NaN: apply at the next refresh):
    // feedback low cut, feedback high cut, wet low cut, wet high cut, width,
    // ducking depth, ducking recovery, wet trim.
    std::array<double, 8> applied{};
    SampleHistory left;
    SampleHistory right;
    PatternDelayValues values{};  // the current values, as the graph passes them
    double sample_rate = 48000.0;
    FilterPair feedback_filter;
    WetFilterAndWidth wet;
    std::uint64_t refresh_countdown = 0;
    float envelope = 0.0f;
    float attack = 0.0f;  // 4 ms
    float recovery = 0.0f;
    float depth_factor = 0.0f;  // 10^(depth / 20) - 1
    float trim = 1.0f;
    bool started = false;
};

// Zeroed histories of the layout's length, taps at delay 0, filters off,
// width and trim 1, the refresh due at once, not started. Throws
// ContractFailure ("echo histories must have an addressable storage layout")
// for a layout without frames.
PatternDelay new_pattern_delay(const DelayLineLayout& layout, const PatternDelayValues& values);

// Copies the current values; the frame converts what changed at its refresh.
void apply_pattern_delay_parameters(PatternDelay& delay, std::span<const double, kPatternDelayValues> values) noexcept;

// One frame at `tempo_bpm` (120 when not a positive finite number).
std::array<float, 2> process_pattern_delay_frame(PatternDelay& delay, float left, float right,
                                                 double tempo_bpm) noexcept;

// process_pattern_delay_frame over the frames in[i] into out[i] (the shorter
// span; in and out may be the same frames); runs of up to 64 frames whose
// taps rest read each tap along the run.
void process_pattern_delay_frames(PatternDelay& delay, std::span<const std::array<float, 2>> in,
                                  std::span<std::array<float, 2>> out, double tempo_bpm) noexcept;

// Silent histories, filters and width at their targets with cleared states,
// envelope 0, the refresh due with every value applied again, not started.
void reset_pattern_delay(PatternDelay& delay) noexcept;

// The base time in ms: the division's length at the tempo when the division
// (rounded, at most 7) is 1 or more, else the base time; limited to
// 20..1500 ms, 360 when NaN.
double pattern_delay_base_ms(double base_time_ms, double division, double tempo_bpm) noexcept;

// The loop's soft limit: |v| > 1 becomes sign(v) x (2 - 1/|v|).
float soft_limit_feedback(float value) noexcept;

}  // namespace fx
