/*
 * Checks when a guard leaves its PoisonableMutex poisoned: an exception that ends the holder's
 * scope does so, while a plain release or a lock taken during an unrelated unwind does not. Later
 * guards from lock or try_lock carry the flag and still give access to the value last written.
 * Each test reads the flag through a fresh guard.
 */
#include "vst3host/poisonable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace vst3host {
namespace {

TEST(PoisonableMutex, AHolderLeavingByAnExceptionPoisonsLaterHolders) {
    PoisonableMutex<int> value(1);
    {
        auto guard = value.lock();
        EXPECT_FALSE(guard.poisoned());
        *guard = 2;
    }
    EXPECT_FALSE(value.lock().poisoned()) << "a plain release does not poison";
    EXPECT_THROW(
        {
            auto guard = value.lock();
            *guard = 3;
            throw std::runtime_error("holder fails");
        },
        std::runtime_error);
    auto guard = value.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 3);
}

TEST(PoisonableMutex, LockingDuringAnotherUnwindDoesNotPoison) {
    PoisonableMutex<int> value;
    struct LocksWhileUnwinding {
        PoisonableMutex<int>& value;
        // Runs after the throw below has begun to unwind, so an exception is in flight both when
        // the guard is made and when it goes. A release that only asked whether some exception is
        // active would poison the value here.
        ~LocksWhileUnwinding() { *value.lock() = 7; }
    };
    try {
        LocksWhileUnwinding locker{value};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    auto guard = value.lock();
    EXPECT_EQ(*guard, 7);
    EXPECT_FALSE(guard.poisoned());
}

TEST(PoisonableMutex, TryLockAnswersNoneWhileHeldAndCarriesThePoisonFlag) {
    PoisonableMutex<int> value(1);
    {
        auto held = value.lock();
        // The attempt comes from a second thread, because a thread must not try a std::mutex that
        // it already holds.
        std::thread other([&] { EXPECT_FALSE(value.try_lock().has_value()) << "held by another thread"; });
        other.join();
    }
    try {
        auto guard = value.try_lock();
        ASSERT_TRUE(guard.has_value());
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    auto guard = value.try_lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(guard->poisoned());
}

}  // namespace
}  // namespace vst3host
