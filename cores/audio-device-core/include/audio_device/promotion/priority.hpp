#pragma once
// Real-time promotion of an audio thread: tried once per thread, the handle
// kept for the rest of the thread's life, a refusal dropped silently.

#include <platform/io_error.hpp>
#include <platform/realtime.hpp>

#include <cstdint>
#include <expected>

namespace audio_device {

// The platform's facility, or a stand-in for it.
using ThreadPromoter = std::expected<platform::RealtimePromotion, platform::IoError> (*)(std::uint32_t buffer_frames,
                                                                                         std::uint32_t sample_rate) noexcept;

// The calling thread's promotion state.
struct AudioThreadPromotion {
    std::uint32_t attempts = 0;
    bool promoted = false;
};

// [audio-thread] Promotes the calling thread for `buffer_frames` at
// `sample_rate` Hz (raised to at least 8000) through `promoter`, unless this
// thread has already tried. Returns whether the thread is promoted.
bool promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate,
                          ThreadPromoter promoter = platform::promote_current_thread) noexcept;

// [audio-thread] The output callback's promotion, through the platform's facility.
bool promote_callback_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

// [any-thread] The calling thread's promotion state.
AudioThreadPromotion audio_thread_promotion() noexcept;

}  // namespace audio_device
