#pragma once
// Synthetic takes for the synthesis tests: harmonic tones with matching curves.

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "pcm/audio_buffer.hpp"
#include "pitch/correction/pitch_curve.hpp"

namespace pitch::testing {

// Mono harmonic tone (three partials) whose frequency follows `hz_at(frame)`,
// integrated phase so the pitch may glide.
inline pcm::AudioBuffer harmonic_tone(std::uint32_t rate, std::uint64_t frames,
                                      const std::function<double(std::uint64_t)>& hz_at) {
    pcm::AudioBuffer buffer{pcm::ChannelLayout::mono(), std::vector<float>(frames), rate, false};
    double phase = 0.0;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.125 * std::sin(3 * phase);
        buffer.samples[i] = static_cast<float>(v);
        phase += 2.0 * std::numbers::pi * hz_at(i) / rate;
    }
    return buffer;
}

// A curve with one point every `step` frames; `hz_at` gives the pitch or none.
inline PitchCurve curve_of(std::uint32_t rate, std::uint64_t frames, std::uint64_t step,
                           const std::function<std::optional<float>(std::uint64_t)>& hz_at) {
    PitchCurve curve{rate, frames, {}};
    for (std::uint64_t p = 0; p < frames; p += step) curve.points.push_back({p, hz_at(p)});
    return curve;
}

}  // namespace pitch::testing
