#pragma once
// Synthetic contours for the tests: one frame per 256 analysis samples.

#include <cmath>
#include <functional>
#include <optional>

#include "pitch/analysis/pitch_track.hpp"

namespace pitch::testing {

// A track of `count` frames at `source_rate`; `pitch_of(k)` gives frame k's
// pitch in Hz (none for unvoiced), every voiced frame with confidence 0.9.
inline PitchTrack make_track(std::size_t count, std::uint32_t source_rate,
                             const std::function<std::optional<float>(std::size_t)>& pitch_of) {
    PitchTrack track;
    track.source_rate = source_rate;
    const std::uint64_t samples = static_cast<std::uint64_t>(count) * kAnalysisHop;
    track.source_frames = *analysis_to_source_position(samples, source_rate, kAnalysisRate);
    for (std::size_t k = 0; k < count; ++k) {
        PitchFrame frame;
        frame.analysis_position = k * kAnalysisHop;
        frame.source_position = *analysis_to_source_position(frame.analysis_position, source_rate, kAnalysisRate);
        frame.pitch = pitch_of(k);
        if (frame.pitch) frame.raw_pitch_hz = *frame.pitch;
        frame.raw_confidence = frame.confidence = frame.pitch ? 0.9f : 0.1f;
        frame.level_dbfs = frame.pitch ? -20.0f : -90.0f;
        track.frames.push_back(frame);
    }
    return track;
}

// Pitch `cents` away from `base_hz`.
inline float cents_above(double base_hz, double cents) { return static_cast<float>(base_hz * std::exp2(cents / 1200.0)); }

}  // namespace pitch::testing
