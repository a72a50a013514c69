#include "platform/realtime.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>

namespace platform {
namespace {

// Runs on a thread of its own, so that the test's thread is never promoted.
TEST(RealtimePromotion, RaisesTheThreadAndGivesItBackWhenDropped) {
    std::thread([] {
        ASSERT_EQ(current_thread_scheduling(), ThreadScheduling::Normal);
        auto promotion = promote_current_thread(512, 48000);
        if (!promotion) {
            // Refused by the limits: the thread keeps its normal scheduling.
            EXPECT_EQ(current_thread_scheduling(), ThreadScheduling::Normal);
            EXPECT_NE(promotion.error().message().find("raising a thread to real-time priority"), std::string::npos);
            GTEST_SKIP() << "real-time scheduling not allowed here: " << promotion.error().message();
        }
        EXPECT_EQ(current_thread_scheduling(), ThreadScheduling::RealtimeFifo);
        int policy = 0;
        sched_param param{};
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
        EXPECT_GT(param.sched_priority, 0);
        EXPECT_LT(param.sched_priority, sched_get_priority_max(SCHED_FIFO));
        // Children forked from a real-time thread start at normal priority.
        EXPECT_NE(sched_getscheduler(0) & SCHED_RESET_ON_FORK, 0);
        {
            // A moved handle gives the priority back once, when it is dropped.
            RealtimePromotion moved = std::move(*promotion);
            EXPECT_EQ(current_thread_scheduling(), ThreadScheduling::RealtimeFifo);
        }
        EXPECT_EQ(current_thread_scheduling(), ThreadScheduling::Normal);
    }).join();
}

}  // namespace
}  // namespace platform
