#pragma once
// A mono multi-voice modulated delay: up to four voices, each a base delay
// stretched per voice and swept by one sine LFO at its own phase, averaged
// and mixed with the dry signal. The rack's chorus runs one per channel.
// Built on the main thread (allocates the history); everything else is
// [audio-thread]: no allocation, no lock, no system call.

#include <cstdint>
#include <span>

#include "fx/history/delay_line_layout.hpp"
#include "fx/history/sample_history.hpp"

namespace fx {

// A value that is not finite takes the default; each is limited to the range
// noted.
struct EnsembleSettings {
    std::uint64_t voices = 3;    // 1..4; 0 counts as 1
    float rate_hz = 0.8f;        // 0.01..16
    float depth = 0.5f;          // 0..1
    float spread = 0.7f;         // voice phase spread, 0..1
    float mix = 0.35f;           // 0 dry .. 1 wet
    float base_ms = 14.0f;       // 1..30
    float excursion_ms = 6.0f;   // 0..12

    friend bool operator==(const EnsembleSettings&, const EnsembleSettings&) = default;
};

// One f32 value gliding towards its target.
struct FloatSmoother {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
};

struct EnsembleVoices {
    SampleHistory history;
    EnsembleSettings settings;  // sanitised
    float lfo_phase = 0.0f;     // radians, 0..2 pi
    float sample_rate = 48000.0f;
    FloatSmoother depth;  // 25 ms
    FloatSmoother mix;    // 15 ms
};

// At `rate_hz` (48000 when not finite, else 8000..384000) with the default
// settings and a history of ceil(60 x rate / 1000) + 8 samples.
EnsembleVoices new_ensemble_voices(float rate_hz);

// With the history a graph's layout plans and `settings` applied at once.
EnsembleVoices build_ensemble_voices(const DelayLineLayout& layout, const EnsembleSettings& settings);

// Sanitises `settings` in place and makes them the voices' settings; depth
// and mix glide to them. Returns the voice count.
std::uint64_t sanitize_ensemble_settings(EnsembleVoices& voices, EnsembleSettings& settings) noexcept;

// The same, with depth and mix jumping to them.
void set_ensemble_settings_now(EnsembleVoices& voices, const EnsembleSettings& settings) noexcept;

// Silent history, LFO phase 0, depth and mix at their targets.
void reset_ensemble_voices(EnsembleVoices& voices) noexcept;

// One channel in place; samples that are not finite count as 0.
void process_ensemble_block(EnsembleVoices& voices, std::span<float> samples) noexcept;

}  // namespace fx
