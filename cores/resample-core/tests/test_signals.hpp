#pragma once
// Shared fixtures of the conversion tests.

#include <pcm/audio_buffer.hpp>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace resample::test {

inline pcm::AudioBuffer random_buffer(std::mt19937& rng, pcm::ChannelLayout layout, std::uint64_t frames,
                                      std::uint32_t rate, bool planar = false) {
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    pcm::AudioBuffer b{layout, std::vector<float>(frames * layout.channel_count()), rate, planar};
    for (float& s : b.samples) s = sample(rng);
    return b;
}

// Bitwise equality of two sample runs (distinguishes -0 and +0, NaN payloads).
inline bool same_bits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

}  // namespace resample::test
