/*
 * Checks how an engine's render pool is sized, who may use it, and when its threads start and end.
 * Each test builds an engine that reports a chosen thread count and asks parallel_render_context
 * for a context, whose kind says whether the caller got the pool (Locked), renders without it
 * (Serial) or already runs on a pool thread (Nested). A locked context holds the pool until it is
 * destroyed, so the scopes and resets of the context objects matter here. Latches force the
 * overlaps that the expected counts depend on.
 */
#include "engine/render/render_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.hpp"
#include "render/fixtures/render_fixtures.hpp"

namespace engine {
namespace {

using Kind = RenderContext::Kind;

TEST(RenderPool, WorkersAreTheAvailableThreadsCappedAtSix) {
    const struct Case {
        const char* name;
        std::optional<std::uint64_t> available;
        std::uint64_t workers;
    } cases[] = {
        {"unknown", std::nullopt, 1}, {"one", 1, 1}, {"two", 2, 2}, {"six", 6, 6}, {"sixteen", 16, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = testing::engine_reporting(c.available);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->render_pool().workers(), c.workers);
        EXPECT_EQ(engine->render_pool().memory_ceiling(), engine->config().pcm_import_limit_bytes);
        EXPECT_EQ(engine->render_pool().running_threads(), 0u) << "building the engine starts no thread";
    }
}

TEST(RenderPool, OneReportedThreadIsAlwaysSerialAndStartsNoThread) {
    for (const std::optional<std::uint64_t> available :
         {std::optional<std::uint64_t>(1), std::optional<std::uint64_t>()}) {
        const auto engine = testing::engine_reporting(available);
        ASSERT_NE(engine, nullptr);
        // Each context dies at the end of its pass, so a lock still held by an earlier one cannot
        // be the reason for the next being serial.
        for (int i = 0; i < 3; ++i) {
            const RenderContext context = parallel_render_context(engine->render_pool());
            EXPECT_EQ(context.kind(), Kind::Serial);
            EXPECT_EQ(context.pool(), nullptr);
        }
        EXPECT_EQ(engine->render_pool().running_threads(), 0u);
    }
}

TEST(RenderPool, SixteenReportedThreadsGiveSixNamedPoolThreads) {
    const auto engine = testing::engine_reporting(16);
    ASSERT_NE(engine, nullptr);
    const RenderContext context = parallel_render_context(engine->render_pool());
    ASSERT_EQ(context.kind(), Kind::Locked);
    // Taking the locked context is enough to start the threads: all six run before any batch is
    // handed over.
    EXPECT_EQ(engine->render_pool().running_threads(), 6u);
    // Each task waits for all six, so every pool thread takes exactly one.
    std::latch all_running(6);
    std::mutex mutex;
    // A multiset keeps duplicates, so two threads sharing a name fail the comparison, and a failed
    // name lookup shows up as its error message.
    std::multiset<std::string> names;
    context.pool()->run_batch(6, [&](std::size_t) {
        all_running.arrive_and_wait();
        const auto name = platform::current_thread_name();
        std::lock_guard lock(mutex);
        names.insert(name ? *name : name.error().message());
    });
    EXPECT_EQ(names, (std::multiset<std::string>{"pitch-render-0", "pitch-render-1", "pitch-render-2", "pitch-render-3",
                                                 "pitch-render-4", "pitch-render-5"}));
}

TEST(RenderPool, TwoRendersStartedTogetherGetOneLockAndOneSerial) {
    const auto engine = testing::engine_reporting(4);
    ASSERT_NE(engine, nullptr);
    // Without this latch one render could finish and free the lock before the other asks, and both
    // would count as locked.
    std::latch both_asked(2);
    std::atomic<int> locked = 0;
    std::atomic<int> serial = 0;
    std::atomic<int> finished = 0;
    std::vector<std::thread> renders;
    for (int r = 0; r < 2; ++r) {
        renders.emplace_back([&] {
            const RenderContext context = parallel_render_context(engine->render_pool());
            (context.kind() == Kind::Locked ? locked : serial) += 1;
            both_asked.arrive_and_wait();  // hold the context until the other has asked too
            if (context.kind() == Kind::Locked) context.pool()->run_batch(4, [](std::size_t) {});
            finished += 1;
        });
    }
    for (std::thread& render : renders) render.join();
    EXPECT_EQ(locked.load(), 1);
    EXPECT_EQ(serial.load(), 1);
    EXPECT_EQ(finished.load(), 2);
    // Both contexts are gone: the lock is free again.
    EXPECT_EQ(parallel_render_context(engine->render_pool()).kind(), Kind::Locked);
}

TEST(RenderPool, ABlockAskingFromAPoolThreadIsNestedAndLeavesTheLock) {
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    const RenderPool& pool = engine->render_pool();
    // Held in an optional so that the lock can be released in the middle of the test by reset().
    std::optional<RenderContext> outer(parallel_render_context(pool));
    ASSERT_EQ(outer->kind(), Kind::Locked);
    std::atomic<int> nested = 0;
    outer->pool()->run_batch(2, [&](std::size_t) {
        const RenderContext inner = parallel_render_context(pool);
        nested += inner.kind() == Kind::Nested && inner.pool() == outer->pool() ? 1 : 0;
    });
    EXPECT_EQ(nested.load(), 2);
    // The nested contexts released nothing: the outer render still holds the lock.
    EXPECT_EQ(parallel_render_context(pool).kind(), Kind::Serial);
    outer.reset();
    EXPECT_EQ(parallel_render_context(pool).kind(), Kind::Locked);
}

// Counts pool threads that have ended.
std::atomic<int> g_threads_ended = 0;
// A thread_local mark is destroyed when its thread exits, so only threads that reached its
// declaration are counted.
struct ThreadEndMark {
    ~ThreadEndMark() { g_threads_ended += 1; }
};

TEST(RenderPool, DroppingTheEngineJoinsItsPoolThreads) {
    g_threads_ended = 0;
    auto engine = testing::engine_reporting(3);
    ASSERT_NE(engine, nullptr);
    {
        const RenderContext context = parallel_render_context(engine->render_pool());
        ASSERT_EQ(context.kind(), Kind::Locked);
        // Makes each of the three threads take exactly one task and so create its mark; otherwise
        // one thread could run several tasks and the final count would fall short of 3.
        std::latch all_running(3);
        context.pool()->run_batch(3, [&](std::size_t) {
            thread_local ThreadEndMark mark;
            (void)mark;
            all_running.arrive_and_wait();
        });
    }
    // Releasing the context leaves the threads running, so the count may rise only once the engine
    // goes.
    EXPECT_EQ(g_threads_ended.load(), 0);
    // The count is read straight afterwards, so this passes reliably only if dropping the engine
    // waits for the threads to end.
    engine.reset();
    EXPECT_EQ(g_threads_ended.load(), 3);
}

}  // namespace
}  // namespace engine
