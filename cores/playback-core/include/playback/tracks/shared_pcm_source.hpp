#pragma once
// A read-only buffer that several holders share, read by a Shared player track
// without a lock: the buffer never changes while the source lives.

#include <pcm/audio_buffer.hpp>

#include <memory>

namespace playback {

class SharedPcmSource {
public:
    virtual ~SharedPcmSource() = default;

    // The same buffer on every call, unchanged for the source's life.
    // [any-thread] no allocation, no lock.
    virtual const pcm::AudioBuffer& buffer() const noexcept = 0;
};

// A source over `buffer`, read from its start; the buffer is released when
// its last holder lets go. A null buffer reads as an empty one (no rate, no
// samples), which the track builders refuse. [control-thread] allocates.
std::shared_ptr<const SharedPcmSource> make_shared_pcm_source(std::shared_ptr<const pcm::AudioBuffer> buffer);

}  // namespace playback
