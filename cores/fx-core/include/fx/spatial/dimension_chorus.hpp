#pragma once
// The plug-in's stereo chorus: up to four voices per channel with sine or
// triangle LFOs, tap spread, a slow quadrature drift, delay changes through a
// 24 ms smoothstep crossfade, wet filters, width, wet gain and mix. The core
// is what an effect graph runs; the wrapper adds the rack's on/off glide.
// Built on the main thread (allocates the histories); everything else is
// [audio-thread]: no allocation, no lock, no system call.

#include <array>
#include <cstdint>
#include <span>

#include "fx/filters/one_pole_smoother.hpp"
#include "fx/filters/wet_filter_and_width.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// A value that is not finite takes the default; each is limited to the range
// noted.
struct DimensionChorusSettings {
    double modulation_rate_hz = 0.65;    // 0.02..12
    double cycle_beats = 0.0;            // 0..16; above 0 the tempo sets the rate
    double base_delay_ms = 9.0;          // 2..48
    double excursion_ms = 3.2;           // 0..12
    double tap_spread_ms = 7.0;          // 0..18
    double phase_spread = 0.9;           // 0..1
    double right_phase_degrees = 110.0;  // 0..180
    double triangle_blend = 0.0;         // 0 sine .. 1 triangle
    double drift = 0.18;                 // 0..1
    double low_cut_hz = 120.0;           // 0 (off)..2400
    double high_cut_hz = 9600.0;         // 0 (off)..20000
    double width = 1.0;                  // 0..2
    double wet_gain_db = 0.0;            // -18..12
    double mix = 0.36;                   // 0 dry .. 1 wet
    std::uint8_t voices = 3;             // 1..4; 0 counts as 1

    // Exact comparison: a NaN never compares equal.
    friend bool operator==(const DimensionChorusSettings&, const DimensionChorusSettings&) = default;
};

// The base delay and tap spread (frames) in use, and the crossfade from the
// previous pair to them.
struct ChorusDelayRamp {
    double base = 0.0;
    double spread = 0.0;
    double previous_base = 0.0;
    double previous_spread = 0.0;
    double target_base = 0.0;
    double target_spread = 0.0;
    std::uint64_t position = 0;
    std::uint64_t length = 0;  // round(0.024 x rate) frames
    bool running = false;
};

struct DimensionChorusCore {
    SampleHistory left;  // ceil(78 x rate / 1000) + 3 frames each
    SampleHistory right;
    double sample_rate = 48000.0;
    double tempo_bpm = 120.0;
    DimensionChorusSettings settings;  // the applied, sanitised settings
    // Each glides over 18 ms once started.
    OnePoleSmoother lfo_increment;  // cycles per sample
    OnePoleSmoother excursion;      // frames
    OnePoleSmoother phase_spread;
    OnePoleSmoother right_phase;    // turns
    OnePoleSmoother triangle_blend;
    OnePoleSmoother drift_depth;
    std::array<OnePoleSmoother, 4> voice_gains;
    OnePoleSmoother mix;
    OnePoleSmoother wet_gain;  // linear
    ChorusDelayRamp ramp;
    double lfo_phase = 0.0;    // cycles, 0..1
    double drift_phase = 0.0;  // cycles, 0..1
    WetFilterAndWidth wet;
    bool started = false;
};

// The rack's chorus: the core behind a 12 ms on/off glide.
struct DimensionChorus {
    OnePoleSmoother enable;
    DimensionChorusCore core;
    bool started = false;
};

// At `rate_hz` (48000 when not finite, else 8000..384000) with the default
// settings, off. Throws ContractFailure ("bounded chorus storage") when the
// histories cannot be addressed.
DimensionChorus new_dimension_chorus(float rate_hz);

// Sanitises `settings` and applies them when they differ from the applied
// ones.
void update_dimension_chorus_settings(DimensionChorus& chorus, const DimensionChorusSettings& settings) noexcept;

// Applies `settings` as update_dimension_chorus_settings does, then glides
// on or off (at once before the first frame).
void set_dimension_chorus_enabled(DimensionChorus& chorus, bool on, const DimensionChorusSettings& settings) noexcept;

// Runs the core on the dry pair and returns the current pair crossfaded
// towards it by the on/off glide (the current pair itself when off).
std::array<float, 2> process_dimension_chorus_frame(DimensionChorus& chorus, float dry_left, float dry_right,
                                                    float current_left, float current_right) noexcept;

// process_dimension_chorus_frame over the shortest of the four slices, the
// result written over the current pair; a settled core skips its steps.
void process_dimension_chorus_block(DimensionChorus& chorus, std::span<const float> dry_left,
                                    std::span<const float> dry_right, std::span<float> left,
                                    std::span<float> right) noexcept;

// Silent histories, smoothers and filters at their targets, no crossfade,
// phases 0, settings applied again without gliding, not started.
void reset_dimension_chorus(DimensionChorus& chorus) noexcept;

// The core alone, as a graph runs it.
void update_chorus_core_settings(DimensionChorusCore& core, const DimensionChorusSettings& settings) noexcept;

// A positive finite tempo that differs from the stored one is stored and, when
// the cycle is in beats, sets the LFO rate again.
void set_chorus_core_tempo(DimensionChorusCore& core, double tempo_bpm) noexcept;

// One frame of the core; with `enabled` false its mix counts as 0.
std::array<float, 2> process_chorus_core_frame(DimensionChorusCore& core, float left, float right,
                                               bool enabled) noexcept;

// process_chorus_core_frame over the frames in[i] into out[i] (the shorter
// span); frames of a settled core skip its smoothers' steps.
void process_chorus_core_frames(DimensionChorusCore& core, std::span<const std::array<float, 2>> in,
                                std::span<std::array<float, 2>> out, bool enabled) noexcept;

void reset_chorus_core(DimensionChorusCore& core) noexcept;

// A wet width limited to 0..2; 1 when not finite.
float clamp_stereo_width(float width) noexcept;

}  // namespace fx
