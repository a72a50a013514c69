#pragma once
// Synthetic takes for the analysis tests.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "pcm/audio_buffer.hpp"

namespace pitch::testing {

// `frames` frames of the mono signal `value_at(t)` (t in seconds) at `rate`,
// copied to both channels for stereo.
inline pcm::AudioBuffer make_take(std::uint32_t rate, std::uint64_t frames, bool stereo,
                                  const std::function<double(double)>& value_at) {
    pcm::AudioBuffer take{stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(), {}, rate, false};
    take.samples.reserve(frames * (stereo ? 2 : 1));
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float v = static_cast<float>(value_at(static_cast<double>(i) / rate));
        take.samples.push_back(v);
        if (stereo) take.samples.push_back(v);
    }
    return take;
}

inline std::function<double(double)> sine(double hz, double amplitude) {
    return [=](double t) { return amplitude * std::sin(2.0 * std::numbers::pi * hz * t); };
}

// Uniform white noise in [-amplitude, amplitude] from a fixed seed.
inline std::vector<float> white_noise(std::size_t count, float amplitude, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> out(count);
    for (float& v : out) v = uniform(random);
    return out;
}

}  // namespace pitch::testing
