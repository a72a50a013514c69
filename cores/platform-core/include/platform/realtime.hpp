#pragma once
// Real-time scheduling of the calling thread, for threads that feed an audio
// device. Linux: SCHED_FIFO at one moderate priority, reset in forked
// children. Windows would join the multimedia class scheduler's "Audio" task
// behind the same calls.

#include <cstdint>
#include <expected>

#include "platform/io_error.hpp"

namespace platform {

// The fixed priority asked for: well above normal threads, well below the
// maximum that the kernel's own threads use.
inline constexpr int kRealtimePriority = 20;

// Gives the promoted thread its previous scheduling back when dropped. Drop it
// on the thread it promoted, or let it die with that thread.
class RealtimePromotion {
public:
    RealtimePromotion(RealtimePromotion&& other) noexcept;
    RealtimePromotion& operator=(RealtimePromotion&& other) noexcept;
    RealtimePromotion(const RealtimePromotion&) = delete;
    RealtimePromotion& operator=(const RealtimePromotion&) = delete;
    ~RealtimePromotion();

private:
    friend std::expected<RealtimePromotion, IoError> promote_current_thread(std::uint32_t, std::uint32_t) noexcept;
    RealtimePromotion(int policy, int priority) noexcept;
    void restore() noexcept;

    bool active_ = false;
    int previous_policy_ = 0;
    int previous_priority_ = 0;
};

// [any-thread] Promotes the calling thread to real-time scheduling for a
// stream of `buffer_frames` frames per buffer at `sample_rate` Hz. Linux takes
// a fixed priority whatever the buffer; the priority is lowered to the
// process's RLIMIT_RTPRIO when that limit is lower and not 0. Error: Os
// "raising a thread to real-time priority" when the limits forbid it.
[[nodiscard]] std::expected<RealtimePromotion, IoError> promote_current_thread(std::uint32_t buffer_frames,
                                                                               std::uint32_t sample_rate) noexcept;

enum class ThreadScheduling : std::uint8_t { Normal, RealtimeFifo, Other };

// [any-thread] How the OS schedules the calling thread now.
ThreadScheduling current_thread_scheduling() noexcept;

}  // namespace platform
