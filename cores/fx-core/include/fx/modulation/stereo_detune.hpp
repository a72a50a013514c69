#pragma once
// The studio stereo detune: two detuned, delayed copies of the filtered
// input whose read positions drift by a fraction of a sample per sample (a
// pitch shift of a few cents, plus a slow drift LFO). A voice that has moved
// too far from its base delay splices, through a similarity search, to a
// position near the base and crossfades there over 6 ms; a transient gate
// ducks the voices on attacks. Both voices are panned with equal power and
// added to the dry signal.
// Construction is [main-thread] (allocates the rings); parameter
// application, frames and reset are [audio-thread] and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "fx/filters/state_variable_filter.hpp"
#include "fx/history/delay_line_layout.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// The 17 values in table order: dry level, wet level, voice A detune cent,
// voice B detune cent, voice A delay ms, voice A level, voice A pan, voice B
// delay ms, voice B level, voice B pan, wet low cut Hz (0 = off), wet high
// cut Hz, drift depth cent, drift rate Hz, transient protection, transient
// recovery ms, voice input (0 own channel, 1 both channels' average).
inline constexpr std::size_t kStereoDetuneValues = 17;
using StereoDetuneValues = std::array<double, kStereoDetuneValues>;

// The longest delay the layout must hold, in ms.
inline constexpr double kStereoDetuneMaximumMs = 147.0;

struct DetuneVoice {
    std::uint64_t fading = 0;    // 0 or 1
    double fade_position = 0.0;  // samples: where the old read continues
    std::uint64_t fade_length = 0;
    std::uint64_t fade_counter = 0;
    double base = 0.0;    // samples
    double offset = 0.0;  // samples; the read position is base + offset
    float pan_left = 0.0f;
    float pan_right = 0.0f;
    double ratio = 1.0;        // 2^(cents / 1200)
    double drift_phase = 0.0;  // cycles
    float fast = 0.0f;
    float slow = 0.0f;
    float gate = 0.0f;
};

struct StereoDetune {
    std::array<DetuneVoice, 2> voices{};  // A, B
    SampleHistory left;
    SampleHistory right;
    double low_cut = 0.0;                            // Hz as applied; 0 or less: no high-pass
    std::array<StateVariableFilter, 2> high_pass{};  // per channel
    std::array<StateVariableFilter, 2> low_pass{};
    StereoDetuneValues values{};  // as last applied
    float sample_rate = 48000.0f;
    float voice_input = 0.0f;  // glides to the "Voice input" value over 5 ms
    float voice_input_coefficient = 0.0f;
    float fast_release = 0.0f;      // 7 ms
    float slow_coefficient = 0.0f;  // 36 ms
    float recovery = 0.0f;
};

// What a similarity search reads: the voice's own ring mixed towards the
// other by `mix` (0 .. 0.5).
struct SpliceContext {
    const SampleHistory& own;
    const SampleHistory& other;
    float mix = 0.0f;
};

// Throws ContractFailure ("echo histories must have an addressable storage
// layout") for a layout too short to read.
StereoDetune stereo_detune_new(const DelayLineLayout& layout, const StereoDetuneValues& values);

// Returns at once when all values equal the applied ones.
void stereo_detune_apply_params(StereoDetune& detune, std::span<const double, kStereoDetuneValues> values) noexcept;

std::array<float, 2> stereo_detune_process(StereoDetune& detune, float left, float right) noexcept;

// The splice position in [lo, hi] whose 8 ms of signal best matches the 8 ms
// at `position`, slightly favouring `preferred`; `preferred` itself for a
// silent reference.
double find_splice_position(const SpliceContext& context, double position, double lo, double hi, double preferred,
                            double rate) noexcept;

// Base delays from the delay values, no offset or fade, envelopes and gates
// 0, drift phases 0 and 0.37, the voice-input mix at its target, silent rings
// and filters.
void stereo_detune_reset(StereoDetune& detune) noexcept;

}  // namespace fx
