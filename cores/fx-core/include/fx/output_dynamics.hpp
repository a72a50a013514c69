#pragma once
// Stereo output dynamics: an optional compressor followed by a sample-peak
// guard with a hard ceiling. Built once per sample rate by its owner, then run
// per frame on one audio thread; nothing here allocates, locks or fails.
// Non-finite settings take their defaults and non-finite samples count as 0.

#include <cstdint>
#include <type_traits>

#include "fx/compressor.hpp"

namespace fx {

// The block an owner hands over; out-of-range values are clamped.
struct OutputDynamicsSettings {
    std::uint32_t compressor_enabled = 0;  // bit 0
    float threshold_db = -20.0f;           // -120..0
    float ratio = 4.0f;                    // 1..100
    float attack_ms = 10.0f;               // 0.01..1000
    float release_ms = 120.0f;             // 1..5000
    float knee_db = 6.0f;                  // 0..48
    float makeup_db = 0.0f;                // -24..48
    float ceiling = 0.95f;                 // linear, 0.01..1
    float guard_release_ms = 60.0f;        // 1..5000
};

// Zero-latency sample-peak limiter. Hold, adaptive amount and coefficient are
// the owner's to set; configuration leaves them alone.
struct PeakGuard {
    float sample_rate = 48000.0f;           // Hz
    float ceiling = 0.95f;                  // linear, 0.01..1
    float release_coefficient = 0.0f;       // guard release
    float slow_release_coefficient = 0.0f;  // six times the guard release
    std::uint32_t hold_samples = 0;
    std::uint32_t hold_counter = 0;
    float adaptive_amount = 0.0f;  // 0..1
    float adaptive_coefficient = 0.0f;
    float adaptive_state = 0.0f;
    float gain = 1.0f;  // applied gain, 0..1
};

struct OutputDynamics {
    bool compressor_on = false;
    Compressor compressor;  // kept while off, rebuilt when switched on
    PeakGuard guard;
    float sample_rate = 48000.0f;  // Hz, 1000..768000
};

static_assert(std::is_trivially_copyable_v<OutputDynamics>, "the stage owns nothing on the heap");

struct OutputFrame {
    float left = 0.0f;
    float right = 0.0f;
    friend bool operator==(const OutputFrame&, const OutputFrame&) = default;
};

// [any-thread] A stage at `sample_rate` Hz (NaN gives 48000, clamped to
// 1000..768000) with `settings` applied: guard gain 1, no guard hold, no
// adaptive guard release; a compressor as built on configuration.
OutputDynamics new_output_dynamics(float sample_rate, const OutputDynamicsSettings& settings) noexcept;

// [audio-thread] Applies new settings without clearing envelopes. A compressor
// that was off is built fresh (gain change 0, no hold, no limit, no adaptive
// release); one already on is retuned in place.
void configure_output_dynamics(OutputDynamics& stage, const OutputDynamicsSettings& settings) noexcept;

// [audio-thread] One stereo frame: compressor when on, then the peak guard.
// No output sample exceeds the ceiling in magnitude.
OutputFrame process_output_dynamics(OutputDynamics& stage, float left, float right) noexcept;

// [audio-thread] One stereo frame through the guard alone.
OutputFrame apply_peak_guard(PeakGuard& guard, float left, float right) noexcept;

// [audio-thread] Guard gain 1, guard hold and adaptive state 0; with the
// compressor on also its gain change, hold and adaptive state. Settings and
// coefficients stay.
void reset_output_dynamics(OutputDynamics& stage) noexcept;

}  // namespace fx
