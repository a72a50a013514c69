/*
 * Builds test buffers at 48 kHz by default, synthesises repeatable signals, and measures or
 * compares results. Tests make raw float vectors with the generators, wrap them as mono or stereo
 * buffers for the code under test, then check pitch or bit equality on the output samples.
 */
#pragma once
// Signals and measurements shared by the stretch tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "pcm/audio_buffer.hpp"

namespace resample::testing {

inline pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 48000) {
    return {pcm::ChannelLayout::mono(), std::move(samples), rate, false};
}

inline pcm::AudioBuffer stereo(std::vector<float> samples, bool planar, std::uint32_t rate = 48000) {
    return {pcm::ChannelLayout::stereo(), std::move(samples), rate, planar};
}

inline std::vector<float> sine(std::uint64_t frames, double hz, std::uint32_t rate = 48000, double gain = 0.5) {
    std::vector<float> s(frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        s[i] = static_cast<float>(gain * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return s;
}

// Deterministic white noise in [-1, 1) (xorshift64).
inline std::vector<float> noise(std::uint64_t frames, std::uint64_t seed, double gain) {
    std::vector<float> s(frames);
    // Xorshift stays at zero once its state is zero, so the lowest bit is forced on. An even seed
    // therefore gives the same noise as the next odd one: 2 and 3 match.
    std::uint64_t x = seed | 1;
    for (auto& v : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top 53 bits divided by 2^52 lie in [0, 2), and subtracting 1 centres them on zero.
        v = static_cast<float>(gain * (static_cast<double>(x >> 11) / 4503599627370496.0 - 1.0));
    }
    return s;
}

// Frequency from interpolated upward zero crossings of samples [from, to).
inline double measured_frequency(const std::vector<float>& s, std::size_t from, std::size_t to,
                                 std::uint32_t rate) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Linear interpolation between the two samples: -0.25 followed by 0.75 crosses a
            // quarter of a frame after i - 1.
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    // n crossings span n - 1 periods; fewer than two give no period, hence 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

inline bool same_bytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace resample::testing
