#pragma once
// Stereo look-ahead limiter that keeps the true peak (between the samples)
// under a ceiling. It decides one gain per channel for every block of 128
// frames, judged on an eight-phase reconstruction of the output over a
// 129-frame window, and glides from each block's gain to the next along a
// shaped curve. Output lags input by 384 frames. Built on a set-up thread;
// configure, process and reset run on one audio thread and allocate nothing.

#include <array>
#include <cstdint>

#include "fx/filters/polyphase_sinc_table.hpp"
#include "fx/output_dynamics.hpp"

namespace fx {

inline constexpr std::uint32_t kTruePeakBlock = 128;
inline constexpr std::uint32_t kTruePeakLatency = 384;
inline constexpr std::uint32_t kTruePeakWindow = 129;
// cos(pi/16): the largest shortfall of an eight-phase reconstruction on a sine.
inline constexpr float kEightPhaseShortfall = 0.98078525f;

struct TruePeakLimiterSettings {
    float trim_db = 0.0f;           // -24..24
    float ceiling_db = -1.0f;       // -24..0, true peak
    float release_ms = 75.0f;       // 5..1000
    float hold_ms = 0.0f;           // 0..200
    float program_release = 0.35f;  // 0..1: how much a long reduction slows the release
    float transient_link = 1.0f;    // 0..1: 1 gives both channels the same target
    float release_link = 1.0f;      // 0..1: 1 lets both channels rise alike
    float contour = 0.65f;          // 0..1: 0 straight crossfade, 1 smootherstep

    friend bool operator==(const TruePeakLimiterSettings&, const TruePeakLimiterSettings&) = default;
};

// Each non-finite value becomes its default, each finite one is clamped.
void sanitize_true_peak_limiter_settings(TruePeakLimiterSettings& settings) noexcept;

// One frame as the limiter keeps it: the samples and their share w of the
// next block's gain.
struct LimiterEntry {
    float left = 0.0f;
    float right = 0.0f;
    float left_w = 0.0f;
    float right_w = 0.0f;
};

struct LimiterBlock {
    float needed_left = 1.0f;
    float needed_right = 1.0f;
    float gain_left = 1.0f;
    float gain_right = 1.0f;
};

struct TruePeakLimiter {
    const PolyphaseSincTable* table = nullptr;
    std::array<LimiterEntry, 2 * kTruePeakWindow> window{};  // each entry at p and p + 129
    std::uint64_t window_position = 0;
    std::uint64_t window_nonsilent = 0;
    TruePeakLimiterSettings settings;
    std::array<LimiterEntry, kTruePeakLatency> delay{};
    std::array<LimiterBlock, 8> blocks{};  // by block number modulo 8
    std::uint64_t frames = 0;
    std::array<float, 2> gains{1.0f, 1.0f};  // the last decided block gains
    std::array<std::uint32_t, 2> hold_blocks{};
    std::array<float, 2> program_envelope{};  // 0..1
    float sample_rate = 48000.0f;
    float block_ms = 128000.0f / 48000.0f;
    float program_coefficient = 0.0f;
    float input_gain = 1.0f;
    float input_gain_target = 1.0f;
    float input_gain_coefficient = 0.0f;  // 6 ms
    float ceiling = 0.0f;                 // linear, with the eight-phase shortfall
};

// [set-up] A limiter at `sample_rate` Hz (non-finite: 48000, at least 1).
// Builds the shared interpolation table on its first use.
TruePeakLimiter new_true_peak_limiter(float sample_rate, const TruePeakLimiterSettings& settings) noexcept;

// [audio-thread] New settings; a trim change glides over about 6 ms, the
// rest takes effect at the next block decision or frame. Nothing is cleared.
void configure_true_peak_limiter(TruePeakLimiter& limiter, const TruePeakLimiterSettings& settings) noexcept;

// [audio-thread] Takes one frame and returns the limited frame of 384 frames
// earlier (zeros during the first 384 frames).
OutputFrame true_peak_limiter_sample(TruePeakLimiter& limiter, float left, float right) noexcept;

// [audio-thread] Clears the running state; settings and coefficients stay.
void reset_true_peak_limiter(TruePeakLimiter& limiter) noexcept;

}  // namespace fx
