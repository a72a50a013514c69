/*
 * Asks for real-time scheduling at most once per thread and keeps the outcome in thread-local
 * state. The first promote_audio_thread call on a thread runs the promoter; later ones return the
 * stored result, so a refusal is not retried and their arguments have no effect.
 */
#include "audio_device/promotion/priority.hpp"

#include <algorithm>
#include <optional>

namespace audio_device {
namespace {

struct ThreadState {
    std::uint32_t attempts = 0;
    // Kept until the thread ends.
    std::optional<platform::RealtimePromotion> handle;
};

ThreadState& thread_state() noexcept {
    thread_local ThreadState state;
    return state;
}

}  // namespace

bool promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate, ThreadPromoter promoter) noexcept {
    ThreadState& state = thread_state();
    if (state.attempts > 0) return state.handle.has_value();
    ++state.attempts;
    // Rates below 8000, 0 included, reach the promoter as 8000.
    auto promotion = promoter(buffer_frames, std::max<std::uint32_t>(sample_rate, 8000));
    if (!promotion) return false;  // audio goes on at normal priority
    state.handle.emplace(std::move(*promotion));
    return true;
}

bool promote_callback_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept {
    return promote_audio_thread(buffer_frames, sample_rate);
}

AudioThreadPromotion audio_thread_promotion() noexcept {
    const ThreadState& state = thread_state();
    return {state.attempts, state.handle.has_value()};
}

}  // namespace audio_device
