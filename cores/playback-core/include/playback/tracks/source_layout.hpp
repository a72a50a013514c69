#pragma once
// How the samples of one AudioBuffer are read as stereo frames: the layout is
// derived once on the control side, the reads run on the audio thread.

#include <pcm/audio_buffer.hpp>

#include <cstdint>
#include <span>
#include <utility>

namespace playback {

enum class SourceKind : std::uint32_t {
    Mono = 0,
    InterleavedStereo = 1,
    PlanarStereo = 2,
    InterleavedChannels = 3,  // three or more channels
    PlanarChannels = 4,
};

struct SourceLayout {
    SourceKind kind = SourceKind::Mono;
    // Fold gains of the channel kinds: 1 / ceil(n / 2) and 1 / floor(n / 2).
    float left_gain = 1.0f;
    float right_gain = 1.0f;
    std::uint64_t channels = 1;  // read by the channel kinds
    // Whole frames; for the planar kinds also the distance between two
    // channels' first samples.
    std::uint64_t frames = 0;

    friend bool operator==(const SourceLayout&, const SourceLayout&) = default;
};

// Mono and one channel read as mono, stereo and two channels as stereo, more
// channels fold even-numbered ones to the left and odd-numbered ones to the
// right. frames = samples / channels (0 for no channels). [any-thread]
SourceLayout source_layout(const pcm::AudioBuffer& buffer) noexcept;

// Frame `frame` as (left, right). The frame must lie inside `samples`
// (asserted: the builders derive the layout from the same buffer).
// [audio-thread] no allocation, no lock.
std::pair<float, float> read_source_frame(const SourceLayout& layout, std::span<const float> samples,
                                          std::uint64_t frame) noexcept;

}  // namespace playback
