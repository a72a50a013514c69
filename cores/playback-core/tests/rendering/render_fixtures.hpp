#pragma once
// Small tracks and sources for the renderer tests, and a source that records
// where and how often it was freed.

#include "playback/tracks/player_track.hpp"
#include "playback/tracks/shared_pcm_source.hpp"

#include <pcm/audio_buffer.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace playback::testing {

// Frame k of a ramp holds (k + 1) / 8192 in both channels: silence and every
// position are told apart.
inline float ramp_value(std::uint64_t k) { return static_cast<float>(k + 1) / 8192.0f; }

inline PlayerTrack ramp_track(std::uint64_t frames) {
    PlanarTrack t{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::uint64_t k = 0; k < frames; ++k) t.left[k] = t.right[k] = ramp_value(k);
    return t;
}

inline PlayerTrack constant_track(std::uint64_t frames, float value) {
    return PlanarTrack{std::vector<float>(frames, value), std::vector<float>(frames, value)};
}

inline pcm::AudioBuffer stereo_noise(std::uint64_t frames, std::uint32_t rate, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames), rate, false};
    for (float& s : b.samples) s = d(rng);
    return b;
}

// Interleaved stereo frames given by `value(k, channel)`.
template <class Value>
pcm::AudioBuffer stereo_buffer(std::uint64_t frames, std::uint32_t rate, Value value) {
    pcm::AudioBuffer b{pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames), rate, false};
    for (std::uint64_t k = 0; k < frames; ++k) {
        b.samples[2 * k] = value(k, 0);
        b.samples[2 * k + 1] = value(k, 1);
    }
    return b;
}

// Set on the thread that plays the audio callback.
inline thread_local bool on_audio_thread = false;

struct FreeLedger {
    explicit FreeLedger(std::size_t values) : frees(values) {}

    // Ids freed other than exactly once.
    std::size_t not_freed_once() const {
        std::size_t count = 0;
        for (const auto& f : frees) count += f.load() != 1;
        return count;
    }

    std::vector<std::atomic<std::uint32_t>> frees;
    std::atomic<std::size_t> audio_thread_frees{0};
};

// A shared source that records its own free.
class TrackedSource final : public SharedPcmSource {
public:
    TrackedSource(pcm::AudioBuffer buffer, FreeLedger& ledger, std::size_t id)
        : buffer_(std::move(buffer)), ledger_(ledger), id_(id) {}
    ~TrackedSource() override {
        ledger_.frees[id_].fetch_add(1);
        if (on_audio_thread) ledger_.audio_thread_frees.fetch_add(1);
    }
    const pcm::AudioBuffer& buffer() const noexcept override { return buffer_; }

private:
    pcm::AudioBuffer buffer_;
    FreeLedger& ledger_;
    std::size_t id_;
};

inline std::shared_ptr<const SharedPcmSource> tracked_source(pcm::AudioBuffer buffer, FreeLedger& ledger,
                                                             std::size_t id) {
    return std::make_shared<const TrackedSource>(std::move(buffer), ledger, id);
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// `frames` frames in blocks of `block` frames through `render(left, right)`.
template <class Renderer>
Stereo render_frames(Renderer& renderer, std::size_t frames, std::size_t block) {
    Stereo out{std::vector<float>(frames, -9.0f), std::vector<float>(frames, -9.0f)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        renderer.render(std::span(out.left).subspan(at, n), std::span(out.right).subspan(at, n));
    }
    return out;
}

}  // namespace playback::testing
