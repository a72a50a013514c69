/*
 * Wraps a shared, read-only buffer as a playback source that keeps it alive while the source
 * exists.
 */
#include "playback/tracks/shared_pcm_source.hpp"

#include <utility>

namespace playback {

namespace {

class SharedBufferSource final : public SharedPcmSource {
public:
    explicit SharedBufferSource(std::shared_ptr<const pcm::AudioBuffer> buffer) : buffer_(std::move(buffer)) {}
    const pcm::AudioBuffer& buffer() const noexcept override { return *buffer_; }

private:
    std::shared_ptr<const pcm::AudioBuffer> buffer_;
};

}  // namespace

std::shared_ptr<const SharedPcmSource> make_shared_pcm_source(std::shared_ptr<const pcm::AudioBuffer> buffer) {
    // A null pointer becomes an empty buffer, so buffer() has an object to refer to.
    if (!buffer) buffer = std::make_shared<const pcm::AudioBuffer>();
    return std::make_shared<const SharedBufferSource>(std::move(buffer));
}

}  // namespace playback
