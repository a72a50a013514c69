/*
 * Exercises sending, receiving, closing and draining on a bounded channel, and checks that a
 * guarded render call turns an exception into an error value. Each channel test builds its own
 * sender and receiver pair, so nothing carries over between tests. A call that has to wait for the
 * other side runs on a second thread, which is joined before the test ends.
 */
#include "sync/channel.hpp"
#include "sync/render_block_guard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace concurrency {
namespace {

TEST(Channel, StartupReportIsDeliveredOrDropped) {
    {
        auto [sender, receiver] = make_bounded_channel<std::string>(1);
        std::thread worker([s = std::move(sender)]() mutable { EXPECT_TRUE(send_startup_report(std::move(s), std::string("ok"))); });
        EXPECT_EQ(receiver.recv(), "ok");
        worker.join();
        EXPECT_EQ(receiver.recv(), std::nullopt);  // the sender was dropped
    }
    {
        auto [sender, receiver] = make_bounded_channel<std::string>(1);
        receiver.close();
        EXPECT_FALSE(send_startup_report(std::move(sender), std::string("late")));
    }
}

// The report fits in the queue, yet a receiver that closes without taking it
// leaves the sender with false: queued is not delivered.
TEST(Channel, StartupReportQueuedButNotTakenIsNotDelivered) {
    auto [sender, receiver] = make_bounded_channel<std::string>(0);
    // Starts empty, so the final comparison with false also fails if the worker never stored a
    // result.
    std::optional<bool> delivered;
    std::thread worker([&delivered, s = std::move(sender)]() mutable {
        delivered = send_startup_report(std::move(s), std::string("ready"));
    });
    // The expected result doesn't hang on this wait: a worker slower than 50 ms finds the receiver
    // already closed and gets false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the report is queued by now
    receiver.close();
    worker.join();
    EXPECT_EQ(delivered, false);
}

TEST(Channel, BoundedAndOrdered) {
    auto [sender, receiver] = make_bounded_channel<int>(2);
    EXPECT_TRUE(sender.try_send(1));
    EXPECT_TRUE(sender.try_send(2));
    EXPECT_FALSE(sender.try_send(3));
    // Values 1 and 2 fill the queue, so this send waits until the first recv makes room. On the
    // test's own thread it would block before any recv could run.
    std::thread producer([s = sender]() mutable { EXPECT_TRUE(s.send(3)); });
    EXPECT_EQ(receiver.recv(), 1);
    EXPECT_EQ(receiver.recv(), 2);
    EXPECT_EQ(receiver.recv(), 3);
    producer.join();
    // The original sender is still in scope, so the empty result comes from an empty queue and not
    // from a closed channel.
    EXPECT_EQ(receiver.recv_timeout(std::chrono::milliseconds(1)), std::nullopt);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST(Channel, ReceiveBeforeADeadlineSaysWhyNothingCame) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        bool queue_a_value;
        bool drop_the_sender;
        std::optional<Clock::duration> wait;  // none: no deadline
        std::expected<int, RecvError> expected;
    };
    // The 5 s wait in the second case keeps a closed sender apart from a timeout. In the last case
    // the deadline is now plus zero, so it has passed when the receive starts, yet the queued 7
    // must still come out: the queue counts before the clock.
    const Case cases[] = {
        {"deadline passes", false, false, std::chrono::milliseconds(2), std::unexpected(RecvError::Timeout)},
        {"sender gone", false, true, std::chrono::seconds(5), std::unexpected(RecvError::Disconnected)},
        {"sender gone, no deadline", false, true, std::nullopt, std::unexpected(RecvError::Disconnected)},
        {"queued value outlives its sender", true, true, std::chrono::milliseconds(2), 7},
        {"queued value, past deadline", true, false, Clock::duration::zero(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = make_bounded_channel<int>(1);
        if (c.queue_a_value) {
            ASSERT_TRUE(sender.try_send(7));
        }
        if (c.drop_the_sender) sender.close();
        std::optional<Clock::time_point> deadline;
        // Taken just before the receive so that the setup doesn't use up the wait.
        if (c.wait) deadline = Clock::now() + *c.wait;
        EXPECT_EQ(receiver.recv_before(deadline), c.expected);
    }
}

TEST(RenderBlockGuard, ExceptionBecomesWorkerFailure) {
    auto ok = run_render_block_guarded([] { return 42; });
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 42);
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failed = run_render_block_guarded([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed);
    // The error carries a fixed text; the exception's own "boom" doesn't show up in it.
    EXPECT_EQ(failed.error().message(), "audio rendering worker failed");
}

TEST(Channel, DrainTakesEverythingWaitingInOrderAndFreesRoom) {
    auto [sender, receiver] = make_bounded_channel<int>(3);
    EXPECT_TRUE(receiver.drain().empty());
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(sender.try_send(i));
    EXPECT_FALSE(sender.try_send(4));
    EXPECT_EQ(receiver.drain(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(sender.try_send(5));  // the drain made room
    // A sender blocked on the full channel is woken by a drain.
    ASSERT_TRUE(sender.try_send(6));
    ASSERT_TRUE(sender.try_send(7));
    // 5, 6 and 7 fill all three places, so this send can finish only after a drain.
    std::thread blocked([&] { EXPECT_TRUE(sender.send(8)); });
    std::vector<int> seen;
    // A drain may come back empty while the blocked thread has yet to queue its value, so the loop
    // goes on until all four are seen.
    while (seen.size() < 4) {
        for (int value : receiver.drain()) seen.push_back(value);
        std::this_thread::yield();
    }
    blocked.join();
    EXPECT_EQ(seen, (std::vector<int>{5, 6, 7, 8}));
    sender.close();
    EXPECT_TRUE(receiver.drain().empty());  // a closed channel drains to nothing
}

}  // namespace
}  // namespace concurrency
