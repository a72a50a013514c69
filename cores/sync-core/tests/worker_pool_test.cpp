/*
 * Drives the pool with batches from outside threads, from its own tasks and from several callers
 * at once, and counts the runs. Tasks capture the test's locals by reference, which relies on a
 * batch call returning only after its tasks have finished. The counters are atomic or guarded by a
 * mutex because tasks and start hooks run on pool threads. Where a test needs threads to overlap,
 * latches force it rather than sleeps.
 */
#include "sync/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace concurrency {
namespace {

// Turns a failed start into a recorded test failure and a null pointer. The failure doesn't stop
// the test, so callers must check for null before they use the pool. The hook receives the index
// of the thread it runs on.
std::unique_ptr<WorkerPool> started(std::size_t threads, std::function<void(std::size_t)> on_start = {}) {
    auto pool = WorkerPool::start(threads, std::move(on_start));
    if (!pool) ADD_FAILURE() << pool.error().message();
    return pool ? std::move(*pool) : nullptr;
}

TEST(WorkerPoolTest, EveryTaskOfABatchRunsExactlyOnce) {
    const struct Case {
        const char* name;
        std::size_t threads;
        std::size_t tasks;
    } cases[] = {
        {"empty batch", 2, 0},
        {"fewer tasks than threads", 6, 3},
        {"one thread, many tasks", 1, 40},
        {"many tasks on many threads", 6, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pool = started(c.threads);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->thread_count(), c.threads);
        // Built in place with zeroed counters, as atomics can't be copied. One counter per task
        // shows a skipped task as 0 and a repeated one as 2, which a single total could hide.
        std::vector<std::atomic<int>> runs(c.tasks);
        pool->run_batch(c.tasks, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

TEST(WorkerPoolTest, EachIndexedThreadStartsOnceAndKnowsItsPool) {
    constexpr std::size_t kThreads = 4;
    std::mutex mutex;
    // A multiset keeps duplicates, so an index whose hook ran twice makes the comparison fail.
    std::multiset<std::size_t> started_indices;
    auto pool = started(kThreads, [&](std::size_t i) {
        std::lock_guard lock(mutex);
        started_indices.insert(i);
    });
    ASSERT_NE(pool, nullptr);
    auto other = started(1);
    ASSERT_NE(other, nullptr);

    // Every task waits for all the others, so each one holds a thread of its own.
    std::latch all_running(kThreads);
    std::set<std::thread::id> ids;
    std::atomic<int> own = 0;
    std::atomic<int> foreign = 0;
    pool->run_batch(kThreads, [&](std::size_t) {
        all_running.arrive_and_wait();
        // Asked on the same thread, the two pools must answer differently: pool counts all four
        // tasks as its own, other counts none.
        own += pool->is_own_thread() ? 1 : 0;
        foreign += other->is_own_thread() ? 1 : 0;
        std::lock_guard lock(mutex);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(ids.size(), kThreads);
    // The calling thread only waits in run_batch; it takes no task itself.
    EXPECT_FALSE(ids.contains(std::this_thread::get_id()));
    EXPECT_EQ(own.load(), int(kThreads));
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_FALSE(pool->is_own_thread());
    std::lock_guard lock(mutex);
    EXPECT_EQ(started_indices, (std::multiset<std::size_t>{0, 1, 2, 3}));
}

TEST(WorkerPoolTest, StartReturnsAfterEveryThreadRanItsStartHook) {
    // A slow hook on one thread: its effect must be visible when start returns.
    std::atomic<int> hooks_done = 0;
    auto pool = started(3, [&](std::size_t i) {
        // Delays the count of one hook, so a start that returned early would most likely read 2
        // instead of 3.
        if (i == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hooks_done += 1;
    });
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(hooks_done.load(), 3);
}

// Each task of a level starts a batch of the next level from a pool thread.
void nest(WorkerPool& pool, int level, std::atomic<int>& leaves, std::atomic<int>& on_caller, std::thread::id caller) {
    if (std::this_thread::get_id() == caller) on_caller += 1;
    if (level == 0) {
        leaves += 1;
        return;
    }
    // The calling pool thread waits here for four tasks of its own. It has to run queued tasks
    // meanwhile, or both threads could end up waiting with nobody left to work.
    pool.run_batch(4, [&](std::size_t) { nest(pool, level - 1, leaves, on_caller, caller); });
}

TEST(WorkerPoolTest, NestedBatchesFinishOnTwoThreadsWithoutTheOutsideCaller) {
    auto pool = started(2);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> leaves = 0;
    std::atomic<int> on_caller = 0;
    const auto caller = std::this_thread::get_id();
    pool->run_batch(4, [&](std::size_t) { nest(*pool, 2, leaves, on_caller, caller); });
    // Four outer tasks each start four at level 1, and each of those starts four leaves, which
    // makes 64.
    EXPECT_EQ(leaves.load(), 4 * 4 * 4);
    EXPECT_EQ(on_caller.load(), 0);
}

TEST(WorkerPoolTest, AJoinedBatchRunsOnTheCallerWhileThePoolIsBusy) {
    auto pool = started(1);
    ASSERT_NE(pool, nullptr);
    // The pool's one thread is held by another caller's batch until the
    // joined batch is done, so every joined task must run on its caller.
    std::latch holding(1);
    std::latch release(1);
    std::thread other([&] {
        pool->run_batch(1, [&](std::size_t) {
            holding.count_down();
            release.wait();
        });
    });
    // Makes sure the pool's thread is really occupied before the joined batch begins.
    holding.wait();
    const auto caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs(5);
    std::atomic<int> on_caller = 0;
    pool->run_batch_joined(5, [&](std::size_t i) {
        runs[i].fetch_add(1);
        if (std::this_thread::get_id() == caller) on_caller += 1;
    });
    // Reached only once the joined batch has returned. If that batch needed the pool's thread, the
    // test would hang before this line.
    release.count_down();
    other.join();
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    EXPECT_EQ(on_caller.load(), 5);

    // With the pool free, the tasks still all run once, on either side.
    std::vector<std::atomic<int>> again(64);
    pool->run_batch_joined(again.size(), [&](std::size_t i) { again[i].fetch_add(1); });
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].load(), 1) << "task " << i;
}

TEST(WorkerPoolTest, AThrowingTaskIsRethrownAfterEveryTaskRan) {
    auto pool = started(3);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> runs = 0;
    EXPECT_THROW(pool->run_batch(8,
                                 [&](std::size_t i) {
                                     runs += 1;
                                     // Two tasks throw but a single exception reaches the caller,
                                     // and the count of 8 below shows that a failure doesn't
                                     // cancel the remaining tasks.
                                     if (i == 2 || i == 5) throw std::runtime_error("block failed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(runs.load(), 8);
    // The pool still serves batches afterwards.
    std::atomic<int> later = 0;
    pool->run_batch(5, [&](std::size_t) { later += 1; });
    EXPECT_EQ(later.load(), 5);
}

// Counts the pool threads that have run to their end.
std::atomic<int> g_ended = 0;
// Its destructor counts a thread's end when an instance has thread storage.
struct EndMark {
    ~EndMark() { g_ended += 1; }
};

TEST(WorkerPoolTest, DestroyingThePoolJoinsItsThreads) {
    // The counter is global, so it is reset in case the test runs more than once in a process.
    g_ended = 0;
    auto pool = started(3, [](std::size_t) {
        // Constructed when the hook first runs on a thread and destroyed when that thread exits.
        thread_local EndMark mark;
        (void)mark;
    });
    ASSERT_NE(pool, nullptr);
    pool->run_batch(6, [](std::size_t) {});
    pool.reset();
    // Reads 3 reliably only because destroying the pool waits for its threads to exit; threads
    // left running might not have counted yet.
    EXPECT_EQ(g_ended.load(), 3);
}

TEST(WorkerPoolTest, BatchesFromSeveralOutsideThreadsShareThePool) {
    auto pool = started(2);
    ASSERT_NE(pool, nullptr);
    std::atomic<int> total = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // Each caller brings its own batch of ten tasks, so four callers give 40 runs on the two
        // shared threads.
        callers.emplace_back([&] { pool->run_batch(10, [&](std::size_t) { total += 1; }); });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(total.load(), 40);
}

}  // namespace
}  // namespace concurrency
