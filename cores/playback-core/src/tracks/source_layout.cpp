/*
 * Describes how a buffer's samples are arranged and reads a frame of them as a left and right
 * pair. source_layout settles the kind and the fold gains once, so read_source_frame only has to
 * work out indexes. A layout holds no samples itself, so callers must pass it the samples it was
 * made from.
 */
#include "playback/tracks/source_layout.hpp"

#include <resample/channel_fold.hpp>

#include <cassert>
#include <tuple>

namespace playback {

namespace {

float sample_at(std::span<const float> samples, std::uint64_t index) noexcept {
    assert(index < samples.size());
    return samples[index];
}

}  // namespace

SourceLayout source_layout(const pcm::AudioBuffer& buffer) noexcept {
    const std::uint64_t n = buffer.layout.channel_count();
    SourceLayout layout;
    layout.channels = n;
    // Integer division drops a partial last frame: 7 samples in 2 channels give 3 frames.
    layout.frames = n == 0 ? 0 : buffer.samples.size() / n;
    if (n == 2) {
        layout.kind = buffer.planar ? SourceKind::PlanarStereo : SourceKind::InterleavedStereo;
    } else if (n >= 3) {
        layout.kind = buffer.planar ? SourceKind::PlanarChannels : SourceKind::InterleavedChannels;
        std::tie(layout.left_gain, layout.right_gain) = resample::fold_gains(n);
    }
    return layout;
}

std::pair<float, float> read_source_frame(const SourceLayout& layout, std::span<const float> samples,
                                          std::uint64_t frame) noexcept {
    switch (layout.kind) {
    case SourceKind::Mono: {
        const float s = sample_at(samples, frame);
        return {s, s};
    }
    case SourceKind::InterleavedStereo: return {sample_at(samples, 2 * frame), sample_at(samples, 2 * frame + 1)};
    case SourceKind::PlanarStereo: return {sample_at(samples, frame), sample_at(samples, frame + layout.frames)};
    case SourceKind::InterleavedChannels:
        // One frame's channels lie side by side, so the step is 1: with 6 channels, frame 10
        // starts at sample 60. In planar data they lie a whole channel length apart.
        return resample::fold_channels(samples, frame * layout.channels, 1, layout.channels, layout.left_gain,
                                       layout.right_gain);
    case SourceKind::PlanarChannels:
        return resample::fold_channels(samples, frame, layout.frames, layout.channels, layout.left_gain,
                                       layout.right_gain);
    }
    return {0.0f, 0.0f};
}

}  // namespace playback
