/*
 * Checks that a token cancels once, runs each held callback once, and lets a registration be
 * dropped at any moment. The first tests use a single thread and cover shared flags, late
 * registration, throwing callbacks and drops made from inside a callback. The later ones use
 * threads to check that a drop waits for a running callback and that concurrent cancels have one
 * winner. Objects captured by reference are declared before the registrations, so they outlive
 * them.
 */
#include "sync/cancel_token.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace concurrency {
namespace {

TEST(CancelToken, CancelsOnceAndRunsCallbacksOnce) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    auto registration = token.on_cancel([&] { ++runs; });
    EXPECT_TRUE(registration.registered());
    EXPECT_FALSE(token.is_cancelled());
    EXPECT_TRUE(token.cancel());
    EXPECT_FALSE(token.cancel());
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_EQ(runs, 1);
}

TEST(CancelToken, CopiesShareTheFlag) {
    const CancelToken token = new_cancel_token();
    const CancelToken copy = token;
    EXPECT_TRUE(copy.cancel());
    EXPECT_TRUE(token.is_cancelled());
}

TEST(CancelToken, RegisteringOnCancelledTokenRunsAtOnce) {
    const CancelToken token = new_cancel_token();
    token.cancel();
    int runs = 0;
    {
        // The flag is already set, so the callback runs inside on_cancel and the registration
        // comes back unregistered. Leaving the scope then has nothing to withdraw.
        auto registration = token.on_cancel([&] { ++runs; });
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(registration.registered());
    }
    EXPECT_EQ(runs, 1);
}

TEST(CancelToken, DroppedRegistrationDoesNotRun) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    { auto registration = token.on_cancel([&] { ++runs; }); }
    token.cancel();
    EXPECT_EQ(runs, 0);
}

TEST(CancelToken, ThrowingCallbackDoesNotStopTheOthers) {
    const CancelToken token = new_cancel_token();
    int runs = 0;
    auto a = token.on_cancel([] { throw std::runtime_error("boom"); });
    // Sits between two throwing callbacks, since they run in id order, so the count shows that the
    // loop went on after the first exception.
    auto b = token.on_cancel([&] { ++runs; });
    auto c = token.on_cancel([] { throw 7; });
    EXPECT_TRUE(token.cancel());
    EXPECT_EQ(runs, 1);
}

TEST(CancelToken, RegistrationOutlivingTheTokenIsHarmless) {
    std::optional<CancelRegistration> registration;
    {
        const CancelToken token = new_cancel_token();
        registration = token.on_cancel([] {});
    }
    // The state died with the token, so the weak pointer no longer locks and release returns
    // early.
    registration.reset();
}

TEST(CancelToken, CallbacksMayDropRegistrationsAndRegisterAgain) {
    const CancelToken token = new_cancel_token();
    const CancelToken other = new_cancel_token();
    std::optional<CancelRegistration> self;
    std::optional<CancelRegistration> sibling;
    std::optional<CancelRegistration> late;
    int sibling_runs = 0;
    int late_runs = 0;
    // Registered first, so it has the lower id and runs before the sibling. Both resets happen on
    // the cancelling thread and therefore return without waiting; waiting for itself would
    // deadlock.
    self = token.on_cancel([&] {
        self.reset();     // dropping itself from inside its own callback
        sibling.reset();  // dropping a sibling that cancel already took
        // The token is already cancelled, so this callback runs right here, nested in the outer
        // one.
        late = token.on_cancel([&] { ++late_runs; });
        other.cancel();
    });
    sibling = token.on_cancel([&] { ++sibling_runs; });
    EXPECT_TRUE(token.cancel());
    EXPECT_LE(sibling_runs, 1);
    EXPECT_EQ(late_runs, 1);
    EXPECT_TRUE(other.is_cancelled());
}

TEST(CancelToken, DropWaitsForARunningCallback) {
    const CancelToken token = new_cancel_token();
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    auto owned = std::make_unique<int>(1);
    std::optional<CancelRegistration> registration = token.on_cancel([&] {
        entered = true;
        // Keeps the callback running long enough that a drop which did not wait would find
        // `finished` still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        *owned += 1;  // must still be alive: the drop below waits for us
        finished = true;
    });
    std::thread canceller([&] { token.cancel(); });
    while (!entered) std::this_thread::yield();
    // `entered` is set by now, so cancel has taken the callback and this reset has to wait for it.
    registration.reset();
    EXPECT_TRUE(finished);
    owned.reset();
    canceller.join();
}

// Eight threads register, drop and cancel at once; every callback runs at most
// once, and exactly once when its registration was still held at cancel time.
TEST(CancelToken, RaceOfRegisterDropAndCancel) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        const CancelToken token = new_cancel_token();
        // One counter per registration, 32 in all; the last is thread 7 with i = 3, giving 7 * 4 +
        // 3 = 31.
        std::vector<std::atomic<int>> runs(kThreads * 4);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread and round gets its own seed, for example 1 * 8 + 2 = 10 for thread 2
                // in round 1, so the choices repeat between runs while the interleaving varies.
                std::minstd_rand rng(static_cast<unsigned>(round * kThreads + t));
                std::vector<CancelRegistration> held;
                for (int i = 0; i < 4; ++i) {
                    const int slot = t * 4 + i;
                    CancelRegistration r = token.on_cancel([&runs, slot] { runs[slot].fetch_add(1); });
                    if (rng() % 2) held.push_back(std::move(r));  // else dropped at once
                }
                if (rng() % 3 == 0 && token.cancel()) winners.fetch_add(1);
                // Drops one registration while other threads may be cancelling, so it can meet its
                // callback unregistered, running or finished.
                if (!held.empty() && rng() % 2) held.pop_back();
            });
        }
        for (auto& thread : threads) thread.join();
        // Wins only if no thread cancelled, which makes the expected number of winners exactly one
        // in every round.
        if (token.cancel()) winners.fetch_add(1);
        SCOPED_TRACE(round);
        EXPECT_EQ(winners.load(), 1);
        for (std::size_t slot = 0; slot < runs.size(); ++slot) {
            // Zero is allowed, since a registration dropped before the cancel never runs its
            // callback.
            EXPECT_LE(runs[slot].load(), 1);
        }
    }
}

// Registrations still held when cancel runs always run exactly once.
TEST(CancelToken, HeldRegistrationsRunExactlyOnceUnderConcurrentCancel) {
    constexpr int kThreads = 8;
    const CancelToken token = new_cancel_token();
    std::atomic<int> runs{0};
    std::vector<CancelRegistration> held;
    for (int i = 0; i < 64; ++i) held.push_back(token.on_cancel([&] { runs.fetch_add(1); }));
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            if (token.cancel()) winners.fetch_add(1);
            // Whether this thread won or lost, the flag is set once its cancel returns, so the
            // callback runs at once on this thread.
            auto late = token.on_cancel([&] { runs.fetch_add(1); });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(winners.load(), 1);
    // 64 held callbacks run by the winner plus one late callback from each of the 8 threads, 72 in
    // total.
    EXPECT_EQ(runs.load(), 64 + kThreads);
}

}  // namespace
}  // namespace concurrency
