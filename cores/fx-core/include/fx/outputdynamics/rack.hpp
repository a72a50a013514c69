#pragma once
// The end of the rack: the master level with a 15 ms ramp, then the master
// limiter in one of the guard modes: "live", the zero-latency sample-peak
// guard; "truePeak", the look-ahead true-peak limiter behind a 384-frame
// delay whose output is metered with 4x oversampling. Built on the set-up
// thread (the only allocation); configure, process and reset run on the
// audio thread between and on blocks and allocate nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "fx/outputdynamics/controls.hpp"
#include "fx/outputdynamics/true_peak_limiter.hpp"

namespace fx {

inline constexpr std::uint32_t kReconstructionTaps = 25;
inline constexpr std::uint32_t kReconstructionPhases = 4;

// The 4x interpolator of the true-peak meter: Hann-windowed sinc, each phase
// scaled to unity gain at 0 Hz; phase 0 is the identity.
struct ReconstructionFilter {
    std::array<std::array<float, kReconstructionPhases>, kReconstructionTaps> coefficients{};
    std::array<float, 2 * kReconstructionTaps> history{};  // each sample at p and p + 25
    std::uint64_t position = 0;
};

struct LookAheadFrame {
    float left = 0.0f;
    float right = 0.0f;
    std::uint8_t limited = 0;  // whether limiting was asked for this frame
};

struct TruePeakState {
    std::array<LookAheadFrame, kTruePeakLatency> ring{};  // the dry input of the last 384 frames
    TruePeakLimiter limiter;
    ReconstructionFilter left;
    ReconstructionFilter right;
    std::uint64_t ring_position = 0;
};

struct MasterOutputStage {
    PeakGuard guard;                           // "live"
    std::unique_ptr<TruePeakState> true_peak;  // "truePeak"
    float gain = 1.0f;                         // linear, applied
    float target_gain = 1.0f;
    float gain_coefficient = 1.0f;  // 15 ms
    PeakGuardSettings settings;
    bool enabled = true;
};

struct MasterLimiterReport {
    bool true_peak_measured = false;
    float true_peak = 0.0f;    // linear, the largest oversampled magnitude of the block's output
    float lowest_gain = 1.0f;  // linear, 1 when nothing was reduced
};

// [set-up] A stage at `sample_rate` Hz in "live" mode, enabled, gain 1.
MasterOutputStage new_master_output_stage(float sample_rate);

// [audio-thread] The master level (linear; non-finite leaves the target
// alone), the limiter switch and the guard settings, which are sanitised in
// place. A mode change clears the look-ahead audio.
void configure_master_output_stage(MasterOutputStage& stage, float level, bool enabled,
                                   PeakGuardSettings& settings) noexcept;

// [audio-thread] Multiplies min(both lengths) frames by the ramped master gain.
void ramp_master_gain(MasterOutputStage& stage, std::span<float> left, std::span<float> right) noexcept;

// [audio-thread] The master limiter in place over min(both lengths) frames.
// `bypass` passes the block unlimited; in "truePeak" mode it still travels
// through the delay, so the latency stays 384 frames.
MasterLimiterReport run_master_limiter(MasterOutputStage& stage, std::span<float> left, std::span<float> right,
                                       bool bypass) noexcept;

// [audio-thread] Clears the running state; the master gain jumps to its
// target. Settings and coefficients stay.
void reset_master_output_stage(MasterOutputStage& stage) noexcept;

}  // namespace fx
