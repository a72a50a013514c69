/*
 * Checks the round trip of settings boxes: publish puts up the newest box, the receiver applies it
 * and pushes it into a bounded return ring, and the sender drains that ring to free it. When the
 * ring is full or locked the receiver holds the box, and until it gets rid of it, it adopts
 * nothing newer. The tests run both sides on one thread and take the ring's lock through a probe,
 * so that the busy and full cases arise at an exact step.
 */
#include "sync/return_ring.hpp"
#include "sync/settings_channel.hpp"

#include "test_support/counting_allocator.hpp"
#include "tracked_value.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace concurrency {

namespace detail {

// Holds a ring's lock the way a draining control side does.
struct ReturnRingProbe {
    template <class T>
    static void lock(ReturnRing<T>& ring) {
        // The exchange yields the previous state, so this fails if the lock is already taken. A
        // fatal assertion needs a void function and ends only this helper, not the calling test.
        ASSERT_FALSE(ring.lock_.exchange(true));
    }
    template <class T>
    static void unlock(ReturnRing<T>& ring) {
        ring.lock_.store(false);
    }
    template <class T>
    static ReturnRing<T>& ring(SettingsSender<T>& sender) {
        // The ring belongs to the channel's shared state, so a caller must keep that channel alive
        // while it uses the reference.
        return sender.state_->ring;
    }
};

}  // namespace detail

namespace {

using detail::ReturnRingProbe;
using test_support::FreeLedger;
using test_support::Tracked;

TEST(ReturnRing, CapacityIsAPowerOfTwo) {
    struct Case {
        const char* name;
        std::size_t requested;
        std::size_t expected;
    };
    // Sizes round up to the next power of two: 5 becomes 8, 0 becomes 1, and 1u << 20 is cut to 1u
    // << 16, which is 65536.
    const Case cases[] = {{"zero", 0, 1}, {"one", 1, 1}, {"rounded up", 5, 8}, {"exact", 16, 16}, {"capped", 1u << 20, 1u << 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReturnRing<int>(c.requested).capacity(), c.expected);
    }
}

TEST(ReturnRing, RefusesWhenFullOrBusyAndDrainFreesInOrder) {
    FreeLedger ledger(3);
    ReturnRing<Tracked> ring(2);
    std::vector<std::unique_ptr<Tracked>> boxes;
    for (std::size_t i = 0; i < 3; ++i) boxes.push_back(std::make_unique<Tracked>(ledger, i));

    EXPECT_EQ(ring.try_push(boxes[0]), RingPush::Pushed);
    // A push that succeeds empties the caller's pointer. One that is refused leaves the box with
    // the caller, as boxes[2] shows below, so the caller can try again.
    EXPECT_FALSE(boxes[0]);
    EXPECT_EQ(ring.try_push(boxes[1]), RingPush::Pushed);
    EXPECT_EQ(ring.try_push(boxes[2]), RingPush::Full);
    ASSERT_TRUE(boxes[2]);

    ReturnRingProbe::lock(ring);
    // Two boxes are waiting, but a drain that can't get the lock returns 0 at once and leaves them
    // for a later call.
    EXPECT_EQ(ring.drain(), 0u);  // the other side holds the lock: no waiting
    EXPECT_EQ(ring.try_push(boxes[2]), RingPush::Busy);
    ReturnRingProbe::unlock(ring);

    EXPECT_EQ(ring.drain(), 2u);
    EXPECT_EQ(ledger.freed(0), 1u);
    EXPECT_EQ(ledger.freed(1), 1u);
    EXPECT_EQ(ring.try_push(boxes[2]), RingPush::Pushed);  // indices wrapped past the capacity
    EXPECT_EQ(ring.drain(), 1u);
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

TEST(SettingsChannel, OnlyTheNewestOfSeveralPublishesIsApplied) {
    FreeLedger ledger(3);
    auto [sender, receiver] = new_settings_channel<Tracked>(4);
    for (std::size_t i = 0; i < 3; ++i) {
        sender.publish(Tracked(ledger, i));
        if (i > 0) {
            EXPECT_EQ(ledger.freed(i - 1), 1u);  // superseded box freed by this publish
        }
    }
    std::vector<std::size_t> applied;
    EXPECT_TRUE(receiver.adopt_newest([&](const Tracked& t) { applied.push_back(t.id()); }));
    EXPECT_FALSE(receiver.adopt_newest([&](const Tracked& t) { applied.push_back(t.id()); }));
    EXPECT_EQ(applied, std::vector<std::size_t>{2});
    EXPECT_FALSE(receiver.held());
    // Boxes 0 and 1 were freed by later publishes, so box 2, returned right after it was applied,
    // is the only one in the ring.
    EXPECT_EQ(sender.drain_before_publish(), 1u);
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

TEST(SettingsChannel, BusyRingMakesTheReceiverHoldTheBoxAndSkipNewerSettings) {
    auto [sender, receiver] = new_settings_channel<int>(4);
    std::vector<int> applied;
    auto apply = [&](const int& v) { applied.push_back(v); };
    ReturnRing<int>& ring = ReturnRingProbe::ring(sender);

    sender.publish(1);
    ReturnRingProbe::lock(ring);  // the control side is draining
    // The setting is applied and reported as adopted even though its box can't be returned; only
    // the box stays behind.
    EXPECT_TRUE(receiver.adopt_newest(apply));
    EXPECT_TRUE(receiver.held());
    sender.publish(2);  // its drain gives up on the busy lock
    // The receiver first retries the held box, finds the ring still busy and leaves setting 2
    // pending.
    EXPECT_FALSE(receiver.adopt_newest(apply));
    EXPECT_TRUE(receiver.held());
    ReturnRingProbe::unlock(ring);

    EXPECT_TRUE(receiver.adopt_newest(apply));  // returns box 1, then adopts 2
    EXPECT_FALSE(receiver.held());
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    // Setting 2 was late but not lost, and both boxes are now in the ring.
    EXPECT_EQ(sender.drain_before_publish(), 2u);
}

TEST(SettingsChannel, FullRingHoldsTheBoxUntilTheNextPublishDrainsIt) {
    FreeLedger ledger(3);
    auto [sender, receiver] = new_settings_channel<Tracked>(1);
    ReturnRing<Tracked>& ring = ReturnRingProbe::ring(sender);
    auto ignore = [](const Tracked&) {};

    sender.publish(Tracked(ledger, 0));
    EXPECT_TRUE(receiver.adopt_newest(ignore));  // ring: [0]
    // The lock makes the next publish skip its drain. Without it box 0 would be freed, the ring
    // would have room and box 1 would not be held.
    ReturnRingProbe::lock(ring);
    sender.publish(Tracked(ledger, 1));  // cannot drain box 0
    ReturnRingProbe::unlock(ring);
    EXPECT_TRUE(receiver.adopt_newest(ignore));
    EXPECT_TRUE(receiver.held());  // ring full: box 1 held

    sender.publish(Tracked(ledger, 2));  // drains box 0
    EXPECT_EQ(ledger.freed(0), 1u);
    EXPECT_TRUE(receiver.adopt_newest(ignore));  // box 1 returned, box 2 adopted and held (ring full again)
    EXPECT_TRUE(receiver.held());
    // Counts box 1 alone: box 2 is still held by the receiver and has not reached the ring.
    EXPECT_EQ(sender.drain_before_publish(), 1u);
    EXPECT_EQ(ledger.freed(1), 1u);
}

TEST(SettingsChannel, DroppedReceiverFreesAHeldBoxWhenTheRingIsFull) {
    FreeLedger ledger(2);
    auto channel = new_settings_channel<Tracked>(1);
    ReturnRing<Tracked>& ring = ReturnRingProbe::ring(channel.sender);
    auto ignore = [](const Tracked&) {};
    channel.sender.publish(Tracked(ledger, 0));
    EXPECT_TRUE(channel.receiver.adopt_newest(ignore));
    // Same steps as in the test above: box 0 keeps the ring's single place, so box 1 has to be
    // held.
    ReturnRingProbe::lock(ring);
    channel.sender.publish(Tracked(ledger, 1));
    ReturnRingProbe::unlock(ring);
    EXPECT_TRUE(channel.receiver.adopt_newest(ignore));
    ASSERT_TRUE(channel.receiver.held());

    { auto receiver = std::move(channel.receiver); }
    // With no room in the ring, the receiver's destructor is the last owner of box 1 and frees it
    // on the thread that drops the receiver.
    EXPECT_EQ(ledger.freed(1), 1u);  // freed at the drop
    EXPECT_EQ(ledger.freed(0), 0u);  // still in the ring
}

// Assigning over a receiver returns its held box through its ring (or frees
// it when the ring is full), and the target then reads the other channel.
TEST(SettingsChannel, MoveAssignedReceiverGivesUpItsBoxAndReadsTheOtherChannel) {
    FreeLedger ledger(3);
    auto first = new_settings_channel<Tracked>(1);
    auto second = new_settings_channel<Tracked>(4);
    ReturnRing<Tracked>& ring = ReturnRingProbe::ring(first.sender);
    auto ignore = [](const Tracked&) {};
    first.sender.publish(Tracked(ledger, 0));
    EXPECT_TRUE(first.receiver.adopt_newest(ignore));
    ReturnRingProbe::lock(ring);
    first.sender.publish(Tracked(ledger, 1));
    ReturnRingProbe::unlock(ring);
    EXPECT_TRUE(first.receiver.adopt_newest(ignore));
    ASSERT_TRUE(first.receiver.held());  // box 1 held, the ring full with box 0

    // The target must give up box 1 before it takes over the other channel, or the box would end
    // up with the wrong ring or be lost.
    first.receiver = std::move(second.receiver);
    EXPECT_EQ(ledger.freed(1), 1u);  // the ring was full
    EXPECT_EQ(ledger.freed(0), 0u);
    EXPECT_FALSE(first.receiver.held());
    // Published on the second channel and read through first.receiver, which shows that the target
    // changed channels.
    second.sender.publish(Tracked(ledger, 2));
    std::vector<std::size_t> applied;
    EXPECT_TRUE(first.receiver.adopt_newest([&](const Tracked& t) { applied.push_back(t.id()); }));
    EXPECT_EQ(applied, std::vector<std::size_t>{2});
}

TEST(SettingsChannel, LastHandleFreesLatestAndReturnedBoxes) {
    FreeLedger ledger(2);
    {
        auto [sender, receiver] = new_settings_channel<Tracked>(4);
        sender.publish(Tracked(ledger, 0));
        EXPECT_TRUE(receiver.adopt_newest([](const Tracked&) {}));
        sender.publish(Tracked(ledger, 1));  // drains box 0
        EXPECT_EQ(ledger.freed(0), 1u);
    }
    // Box 1 was never adopted, so it was still the latest box when the handles went away and is
    // freed with them.
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

TEST(SettingsChannel, ReceiverSideNeitherAllocatesNorFrees) {
    auto [sender, receiver] = new_settings_channel<std::vector<float>>(2);
    ReturnRing<std::vector<float>>& ring = ReturnRingProbe::ring(sender);
    float sum = 0.0f;
    auto apply = [&](const std::vector<float>& v) { sum += v[0]; };
    for (int round = 0; round < 4; ++round) {
        // Publishing allocates a box and may free returned ones, so it stays outside the counter's
        // scope.
        sender.publish(std::vector<float>(64, 1.0f));
        // In round 1 the box is held because the lock is taken. Round 2 returns it, then adopts
        // and returns its own box; the ring's two places are just enough for both.
        if (round == 1) ReturnRingProbe::lock(ring);  // exercise the hold path
        test_support::AllocationCounter counter;
        receiver.adopt_newest(apply);
        // Covers the call that finds nothing new, and in round 1 the failed retry of the held box.
        receiver.adopt_newest(apply);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.frees(), 0u);
        if (round == 1) ReturnRingProbe::unlock(ring);
    }
    // Four rounds add 1.0 each, so the second adopt of a round applied nothing again.
    EXPECT_EQ(sum, 4.0f);
}

}  // namespace
}  // namespace concurrency
