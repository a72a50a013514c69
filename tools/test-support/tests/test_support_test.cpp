/*
 * Exercises three helpers: a counter of lock acquisitions, a counter of allocations and frees, and
 * a runner that tells whether a function finished without a system call. The counting tests make a
 * counter, do some work on the same thread and then compare the count, so setup that must not
 * count has to come before the counter. Other threads lock or allocate while a counter is live to
 * show that their work stays out of it. The last test runs a table of functions and compares the
 * returned bool with the expected one.
 */
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/system_call_guard.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace test_support {
namespace {

TEST(LockCounter, CountsEveryKindOfAcquisitionOnItsThread) {
    struct Case {
        const char* name;
        std::function<void()> acquire;
        std::size_t expected;
    };
    std::mutex mutex;
    std::timed_mutex timed;
    std::shared_mutex shared;
    std::condition_variable condition;
    sem_t semaphore;
    // Starting at 8 leaves units for both waits of the semaphore case, so neither blocks: sem_wait
    // takes the value to 7 and sem_trywait to 6.
    ASSERT_EQ(sem_init(&semaphore, 0, 8), 0);
    const Case cases[] = {
        {"mutex lock", [&] { std::lock_guard lock(mutex); }, 1},
        {"mutex try", [&] { if (mutex.try_lock()) mutex.unlock(); }, 1},
        {"timed lock", [&] { if (timed.try_lock_for(std::chrono::milliseconds(1))) timed.unlock(); }, 1},
        {"writer", [&] { std::unique_lock lock(shared); }, 1},
        {"reader", [&] { std::shared_lock lock(shared); }, 1},
        {"reader try", [&] { if (shared.try_lock_shared()) shared.unlock_shared(); }, 1},
        {"semaphore", [&] { sem_wait(&semaphore); sem_trywait(&semaphore); }, 2},
        // Each: the lock, then the wait, which locks again on its way out.
        {"condition wait", [&] {
             std::atomic<bool> woken{false};
             std::thread waker([&] {
                 // Notifies again and again until the waiter has woken, because a notification
                 // sent before the wait begins is lost. These locks happen on the waker's thread,
                 // so they stay out of the expected 2.
                 while (!woken.load()) {
                     std::lock_guard lock(mutex);
                     condition.notify_all();
                 }
             });
             {
                 // The lock has to be gone before the join below: the waker may be waiting for the
                 // same mutex, and joining it with the mutex held would deadlock.
                 std::unique_lock lock(mutex);
                 condition.wait(lock);
                 woken.store(true);
             }
             waker.join();
         }, 2},
        {"timed condition wait", [&] {
             pthread_mutex_t raw = PTHREAD_MUTEX_INITIALIZER;
             pthread_cond_t raw_condition = PTHREAD_COND_INITIALIZER;
             // An absolute time at the epoch has long passed, so the wait times out at once. It
             // still releases and retakes the mutex on the way, which makes one lock and one
             // relock, 2 in all.
             const timespec past{0, 0};
             pthread_mutex_lock(&raw);
             pthread_cond_timedwait(&raw_condition, &raw, &past);
             pthread_mutex_unlock(&raw);
         }, 2},
        {"clock condition wait", [&] {
             std::unique_lock lock(mutex);
             condition.wait_for(lock, std::chrono::microseconds(100));
         }, 2},
        {"no lock", [] { volatile int x = 1; x = x + 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter for each case, so the acquisitions of one case do not carry over into the
        // next.
        LockCounter counter;
        c.acquire();
        EXPECT_EQ(counter.acquisitions(), c.expected);
    }
    sem_destroy(&semaphore);
}

TEST(LockCounter, IgnoresOtherThreadsAndCallsBeforeItWasMade) {
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    LockCounter counter;
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) std::lock_guard lock(mutex);
    });
    other.join();
    EXPECT_EQ(counter.acquisitions(), 0u);
}

// Kept where the compiler cannot see that an allocation goes unused.
std::vector<int>* volatile vector_sink = nullptr;
char* volatile bytes_sink = nullptr;

TEST(AllocationCounter, CountsAllocationsAndFreesOnItsThreadOnly) {
    std::atomic<bool> counting{false};
    // Started before the counter is made, since creating a std::thread can allocate on the
    // creating thread. The flag then holds its work back until the counter is live.
    std::thread other([&] {
        while (!counting.load()) std::this_thread::yield();
        vector_sink = new std::vector<int>(100);
        delete vector_sink;
    });
    AllocationCounter counter;
    counting.store(true);
    // Joining here also keeps the two threads from using vector_sink at the same time.
    other.join();
    EXPECT_EQ(counter.allocations(), 0u);
    vector_sink = new std::vector<int>(100);  // the vector and its elements
    delete vector_sink;
    EXPECT_EQ(counter.allocations(), 2u);
    EXPECT_EQ(counter.frees(), 2u);
}

TEST(RunWithoutSystemCalls, FinishesOnlyCodeThatStaysInUserSpace) {
    struct Case {
        const char* name;
        std::function<void()> fn;
        bool finishes;
    };
    // Static, so the lambdas can use it without a capture, and volatile, so the compiler has to
    // carry out the writes.
    static volatile double sink = 0;
    const Case cases[] = {
        {"arithmetic", [] { for (int i = 0; i < 1000; ++i) sink = sink + i * 0.5; }, true},
        {"empty", [] {}, true},
        {"process id", [] { sink = static_cast<double>(syscall(SYS_getpid)); }, false},
        {"opening a file", [] { if (std::FILE* f = std::fopen("/dev/null", "r")) std::fclose(f); }, false},
        {"large allocation", [] { bytes_sink = new char[64 << 20]; }, false},
        {"sleeping", [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, false},
        {"throwing", [] { throw 1; }, false},
        // Under AddressSanitizer only querying the signal stack is allowed.
        {"setting the signal stack", [] {
             // Static storage, so the area would still exist if the call succeeded and the thread
             // kept it as its signal stack.
             static char area[1 << 16];
             stack_t stack{};
             stack.ss_sp = area;
             stack.ss_size = sizeof area;
             sink = sigaltstack(&stack, nullptr);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_without_system_calls(c.fn), c.finishes);
    }
}

}  // namespace
}  // namespace test_support
