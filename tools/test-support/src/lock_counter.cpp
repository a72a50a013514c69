// Interposes the lock functions of the test binary: each counts the call and
// forwards to the next definition (the C library's, or a sanitizer's).
#include "test_support/lock_counter.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Each interposed function adds to a per-thread total while a LockCounter is alive on that thread,
// then forwards its arguments to the next definition of the same symbol. A LockCounter notes the
// total when made and reports the difference, so make, read and destroy it on one thread.
[[gnu::tls_model("initial-exec")]] thread_local int active_counters = 0;
// Initial-exec access avoids a call into the dynamic loader, which could take a lock and re-enter
// the functions below.
[[gnu::tls_model("initial-exec")]] thread_local std::size_t lock_calls = 0;

void count() noexcept {
    if (active_counters > 0) ++lock_calls;
}

// `version` names a symbol version for functions the C library keeps in two
// versions, whose unversioned lookup finds the old one.
template <class Fn>
Fn next_definition(std::atomic<Fn>& slot, const char* name, const char* version = nullptr) noexcept {
    // The pointer is cached per function, so the symbol lookup is normally done once.
    Fn fn = slot.load(std::memory_order_acquire);
    // Two threads may both get here and look the symbol up; they store the same address, so no
    // lock is needed. Taking one would lead back into an interposed function.
    if (fn == nullptr) {
        // RTLD_NEXT searches only the objects after this one. A plain lookup could return the
        // interposed function itself, which would then call itself without end.
        fn = reinterpret_cast<Fn>(version ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name));
        if (fn == nullptr) {
            std::fprintf(stderr, "lock counter: no definition of %s after the test binary\n", name);
            // Without a next definition there is nothing to forward to, and a made-up return value
            // would misreport the lock's state.
            std::abort();
        }
        slot.store(fn, std::memory_order_release);
    }
    return fn;
}

}  // namespace

// Defines one interposed function: count the call, then forward.
#define TEST_SUPPORT_COUNTED(name, params, args)                      \
    extern "C" int name params {                                      \
        count();                                                      \
        using Next = int(*) params;                                   \
        static std::atomic<Next> next{nullptr};                       \
        return next_definition(next, #name) args;                     \
    }

// Each use makes a function with its own `next` slot. The slot is constant-initialized, so its
// first use needs no initialization guard. The name is also the string looked up, so it must match
// the symbol exactly.
TEST_SUPPORT_COUNTED(pthread_mutex_lock, (pthread_mutex_t * m), (m))
TEST_SUPPORT_COUNTED(pthread_mutex_trylock, (pthread_mutex_t * m), (m))
TEST_SUPPORT_COUNTED(pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))
TEST_SUPPORT_COUNTED(pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t))
TEST_SUPPORT_COUNTED(pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
TEST_SUPPORT_COUNTED(pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
TEST_SUPPORT_COUNTED(pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))
TEST_SUPPORT_COUNTED(pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))
TEST_SUPPORT_COUNTED(pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
TEST_SUPPORT_COUNTED(pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t))
TEST_SUPPORT_COUNTED(pthread_rwlock_clockrdlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t))
TEST_SUPPORT_COUNTED(pthread_rwlock_clockwrlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t))
TEST_SUPPORT_COUNTED(sem_wait, (sem_t * s), (s))
TEST_SUPPORT_COUNTED(sem_trywait, (sem_t * s), (s))
TEST_SUPPORT_COUNTED(sem_timedwait, (sem_t * s, const timespec* t), (s, t))
TEST_SUPPORT_COUNTED(sem_clockwait, (sem_t * s, clockid_t c, const timespec* t), (s, c, t))

// A wait re-acquires its mutex inside the C library, so it counts as a lock.
#define TEST_SUPPORT_COUNTED_VERSIONED(name, version, params, args) \
    extern "C" int name params {                                      \
        count();                                                      \
        using Next = int(*) params;                                   \
        static std::atomic<Next> next{nullptr};                       \
        return next_definition(next, #name, version) args;            \
    }

TEST_SUPPORT_COUNTED_VERSIONED(pthread_cond_wait, "GLIBC_2.3.2", (pthread_cond_t * c, pthread_mutex_t * m), (c, m))
TEST_SUPPORT_COUNTED_VERSIONED(pthread_cond_timedwait, "GLIBC_2.3.2",
                               (pthread_cond_t * c, pthread_mutex_t * m, const timespec* t), (c, m, t))
TEST_SUPPORT_COUNTED_VERSIONED(pthread_cond_clockwait, "GLIBC_2.30",
                               (pthread_cond_t * c, pthread_mutex_t * m, clockid_t k, const timespec* t), (c, m, k, t))

#undef TEST_SUPPORT_COUNTED_VERSIONED
#undef TEST_SUPPORT_COUNTED

namespace test_support {

// The total is copied before counting is switched on. `active_counters` is a count, not a flag, so
// an inner counter's end leaves an outer one running.
LockCounter::LockCounter() : acquisitions_at_start_(lock_calls) { ++active_counters; }

LockCounter::~LockCounter() { --active_counters; }

// One pthread_mutex_lock followed by one pthread_cond_wait gives 2.
std::size_t LockCounter::acquisitions() const { return lock_calls - acquisitions_at_start_; }

}  // namespace test_support
