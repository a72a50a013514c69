#pragma once
// Counts the lock acquisitions made on the calling thread while a counter is
// alive there: every call of pthread_mutex_lock and its try, timed and clock
// forms, of the pthread_rwlock read and write locks (plain, try, timed and
// clock), of sem_wait, sem_trywait, sem_timedwait and sem_clockwait, and of
// the condition waits pthread_cond_wait, pthread_cond_timedwait and
// pthread_cond_clockwait, whether or not the lock was free. A test binary that links this library interposes those
// functions to feed it (std::mutex and std::shared_mutex go through them).

#include <cstddef>

namespace test_support {

class LockCounter {
public:
    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    // Calls on this thread since this counter was made.
    std::size_t acquisitions() const;

private:
    std::size_t acquisitions_at_start_;
};

}  // namespace test_support
