#pragma once
// The studio resonance suppressor: the analyser finds up to four narrow
// resonant peaks, and four dynamic notches follow them with attack, release,
// persistence and a fast release for a band a new peak needs. Parallel mix
// and a difference listen. Construction allocates ([main-thread]);
// configuration, frames and reset are [audio-thread].

#include <array>
#include <cstdint>

#include "fx/resonance/resonance_analyzer.hpp"

namespace fx {

// The 11 values in table order: detection low Hz, detection high Hz,
// maximum cut dB, peak prominence dB, detector floor dBFS, notch Q, peak
// persistence ms, attack ms, release ms, parallel mix, difference listen.
using ResonanceValues = std::array<double, 11>;

struct ResonanceBand {
    StateVariableFilter left;
    StateVariableFilter right;
    double current_frequency = 0.0;  // Hz
    double target_frequency = 0.0;   // Hz; 0 when unassigned
    double current_depth = 0.0;      // 0..1, the fraction of the band removed
    double target_depth = 0.0;
    double age = 0.0;  // ms, at most 500
    bool active = false;
    bool fade_request = false;
};

struct ResonanceSuppressor {
    ResonanceAnalyzer analyzer;
    std::array<ResonanceBand, 4> bands;
    ResonanceSettings settings;
    double attack_coefficient = 1.0;
    double release_coefficient = 1.0;
    double fade_coefficient = 1.0;   // 2.5 ms
    double glide_coefficient = 1.0;  // 7 ms
    double listen_coefficient = 1.0;
    double parallel_mix = 1.0;
    double listen = 0.0;
    double listen_target = 0.0;
    double persistence = 0.0;  // ms
    std::uint8_t redesign_counter = 0;
    float rate = 48000.0f;
    ResonanceValues applied{};  // NaN until the first configuration
};

ResonanceSuppressor new_resonance_suppressor(const ResonanceLayout& layout, const ResonanceValues& values);

// Nothing happens when every value equals the applied copy exactly.
void configure_resonance_suppressor(ResonanceSuppressor& suppressor, const ResonanceValues& values) noexcept;

// Assigns, follows and releases the bands from one analysis's peaks.
void track_resonance_peaks(ResonanceSuppressor& suppressor, ResonancePeaks peaks) noexcept;

std::array<float, 2> process_resonance_frame(ResonanceSuppressor& suppressor, float left, float right) noexcept;

// Analyser and bands as built; the listen amount at its target. Settings and
// coefficients stay.
void reset_resonance_suppressor(ResonanceSuppressor& suppressor) noexcept;

}  // namespace fx
