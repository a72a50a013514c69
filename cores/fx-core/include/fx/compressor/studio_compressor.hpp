#pragma once
// The plug-in's stereo feed-forward compressor: a filtered sidechain key with
// peak/RMS detection, three gain stages (linked, left, right) with a
// continuously variable stereo link, a listen-to-key crossfade and a
// mono/stereo detector switch. It returns per frame the gains to apply; the
// owner multiplies, adds its own makeup or saturation and mixes dry and wet.
// Built on any thread; everything else is [audio-thread]: no allocation, no
// lock, no system call.

#include <array>
#include <optional>
#include <span>

#include "fx/compressor.hpp"
#include "fx/filters/filter_pair.hpp"
#include "fx/filters/one_pole_smoother.hpp"

namespace fx {

// Each value is sanitised when applied: a key corner that is not a positive
// finite number is off; RMS time 1..80 ms (12 when not finite); RMS blend
// and stereo link 0..1 (NaN keeps the previous target); reduction limit
// 0..72 dB, hold 0..500 ms and program release 0..1 (0 when not finite).
struct CompressorSidechainSettings {
    float key_low_cut_hz = 0.0f;      // 0 = off
    float key_high_cut_hz = 0.0f;     // 0 = off
    float rms_ms = 12.0f;
    float rms_blend = 0.0f;           // 0 peak .. 1 RMS
    float reduction_limit_db = 0.0f;  // 0 = off
    float hold_ms = 0.0f;
    float program_release = 0.0f;     // 0..1: how much sustained reduction slows the release
    float stereo_link = 1.0f;         // 0 independent .. 1 linked
    bool listen = false;              // output the key signal instead

    // Exact float comparison: a NaN never compares equal.
    friend bool operator==(const CompressorSidechainSettings&, const CompressorSidechainSettings&) = default;
};

struct CompressorDetector {
    double mean_square_left = 0.0;
    double mean_square_right = 0.0;
    FilterPair key_filter;
    double sample_rate = 48000.0;
    OnePoleSmoother rms_coefficient;  // per-sample mean-square coefficient
    OnePoleSmoother rms_blend;
};

struct StudioCompressor {
    CompressorDetector detector;
    Compressor linked;  // runs on the louder channel
    Compressor left;    // these two run while the link is below 1
    Compressor right;
    OnePoleSmoother link;      // 16 ms
    OnePoleSmoother listen;    // 8 ms
    OnePoleSmoother channels;  // 12 ms; 1 stereo, 0 mono-summed detection
    std::optional<CompressorSidechainSettings> applied_sidechain;  // none until the first
    float gain_reduction_db = 0.0f;  // <= 0; the meter shows its negation
    bool started = false;
};

struct CompressorFrame {
    std::array<float, 2> input;  // after the channels blend
    std::array<float, 2> gain;   // linear, makeup included
    std::array<float, 2> key;    // the key-filtered sidechain signal
    float listen = 0.0f;         // 0..1
};

// At `rate_hz` (48000 when not finite, else 8000..384000) with `settings`
// sanitised as compressor_coefficients does; key filter off, no sidechain
// settings applied yet.
StudioCompressor new_studio_compressor(float rate_hz, const CompressorSettings& settings = {});

// Nothing when all six values equal those of the linked stage; otherwise the
// three stages take them with new coefficients, keeping their envelopes.
void set_compressor_detector(StudioCompressor& compressor, const CompressorSettings& settings) noexcept;

// Skipped when equal to the last applied settings; before the first frame
// the smoothed values take the new ones at once.
void set_compressor_sidechain(StudioCompressor& compressor, const CompressorSidechainSettings& settings) noexcept;

// 1 stereo detection, 0 mono-summed, in between a blend (limited to 0..1; a
// value that is not finite is ignored). Glides once started.
void set_compressor_channels(StudioCompressor& compressor, float channels) noexcept;

// Envelopes, mean squares, hold and the meter cleared; smoothers and the key
// filter at their targets; not started. Settings survive.
void reset_studio_compressor(StudioCompressor& compressor) noexcept;

// One stereo frame; samples that are not finite count as 0 in the detector.
CompressorFrame process_compressor_frame(StudioCompressor& compressor, float left, float right) noexcept;

// process_compressor_frame over the shortest of the three spans, frame i
// into frames[i]; a block whose smoothers have settled skips their steps,
// with the same results.
void process_compressor_block(StudioCompressor& compressor, std::span<const float> left, std::span<const float> right,
                              std::span<CompressorFrame> frames) noexcept;

// The processed frame crossfaded towards the key pair by the listen amount;
// exact at 0 and 1. The owner calls it last.
inline std::array<float, 2> crossfade_wet_frame(const CompressorFrame& frame, std::array<float, 2> processed) noexcept {
    const float k = frame.listen;
    if (k == 0.0f) return processed;
    if (k == 1.0f) return frame.key;
    for (int ch = 0; ch < 2; ++ch) processed[ch] = processed[ch] + (frame.key[ch] - processed[ch]) * k;
    return processed;
}

}  // namespace fx
