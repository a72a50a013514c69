/*
 * Raises the calling thread to real-time FIFO scheduling and puts its former policy back when the
 * returned object goes. The object holds the former policy and priority, and its active flag
 * passes along on a move, so one object at a time owes the restore. It acts on whichever thread
 * calls it, so the object has to be destroyed on the thread that was promoted.
 */
#include "platform/realtime.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace platform {

RealtimePromotion::RealtimePromotion(int policy, int priority) noexcept
    : active_(true), previous_policy_(policy), previous_priority_(priority) {}

RealtimePromotion::RealtimePromotion(RealtimePromotion&& other) noexcept
    : active_(std::exchange(other.active_, false)),
      previous_policy_(other.previous_policy_),
      previous_priority_(other.previous_priority_) {}

RealtimePromotion& RealtimePromotion::operator=(RealtimePromotion&& other) noexcept {
    if (this != &other) {
        // A promotion already held is undone before the other's is taken over.
        restore();
        active_ = std::exchange(other.active_, false);
        previous_policy_ = other.previous_policy_;
        previous_priority_ = other.previous_priority_;
    }
    return *this;
}

RealtimePromotion::~RealtimePromotion() { restore(); }

void RealtimePromotion::restore() noexcept {
    if (!active_) return;
    // Cleared first, so a second call does nothing.
    active_ = false;
    sched_param param{};
    param.sched_priority = previous_priority_;
    // Best effort: a thread may always lower itself.
    (void)pthread_setschedparam(pthread_self(), previous_policy_, &param);
}

std::expected<RealtimePromotion, IoError> promote_current_thread(std::uint32_t, std::uint32_t) noexcept {
    int previous_policy = 0;
    sched_param previous{};
    // The pthread calls return their error code and do not set errno.
    if (const int rc = pthread_getschedparam(pthread_self(), &previous_policy, &previous); rc != 0) {
        return std::unexpected(IoError::from_errno(rc, "raising a thread to real-time priority"));
    }
    int priority = std::clamp(kRealtimePriority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    // A limit below the wanted priority lowers it, as asking for more would be refused: a limit of
    // 5 turns 10 into 5. A limit of 0 changes nothing here, and the kernel decides on the request.
    if (rlimit limit{}; getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
                        limit.rlim_cur < static_cast<rlim_t>(priority)) {
        priority = static_cast<int>(limit.rlim_cur);
    }
    sched_param param{};
    param.sched_priority = priority;
    // With reset-on-fork, threads and processes started from this one do not inherit real-time
    // scheduling.
    if (const int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param); rc != 0) {
        return std::unexpected(IoError::from_errno(rc, "raising a thread to real-time priority"));
    }
    // The flag can come back as part of the policy, so it is taken off before the policy is
    // stored.
    return RealtimePromotion(previous_policy & ~SCHED_RESET_ON_FORK, previous.sched_priority);
}

ThreadScheduling current_thread_scheduling() noexcept {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return ThreadScheduling::Other;
    // Without the mask, a thread promoted above would match no case and count as Other.
    switch (policy & ~SCHED_RESET_ON_FORK) {
    case SCHED_OTHER:
    case SCHED_BATCH:
    case SCHED_IDLE:
        return ThreadScheduling::Normal;
    case SCHED_FIFO:
        return ThreadScheduling::RealtimeFifo;
    default:
        return ThreadScheduling::Other;
    }
}

}  // namespace platform
