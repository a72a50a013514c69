#pragma once
// Mono view of a PCM buffer: the mean of both channels for stereo, read from
// interleaved or planar storage.

#include <cstdint>
#include <vector>

#include "pcm/audio_buffer.hpp"

namespace pitch::detail {

class MonoReader {
public:
    explicit MonoReader(const pcm::AudioBuffer& pcm)
        : samples_(pcm.samples), stereo_(pcm.layout.channel_count() == 2), planar_(pcm.planar),
          frames_(pcm.frame_count()) {}

    float operator()(std::uint64_t frame) const {
        if (!stereo_) return samples_[frame];
        const float left = planar_ ? samples_[frame] : samples_[2 * frame];
        const float right = planar_ ? samples_[frame + frames_] : samples_[2 * frame + 1];
        return (left + right) * 0.5f;
    }

private:
    const std::vector<float>& samples_;
    bool stereo_;
    bool planar_;
    std::uint64_t frames_;
};

}  // namespace pitch::detail
