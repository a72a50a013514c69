/*
 * Pins down who owns a value at each step of the mailbox. A published value waits as the pending
 * one, a take moves it into a leased slot, and dropping the lease leaves the slot's content there
 * until the producer reclaims it. The tests run on a single thread, so the order of publish, take,
 * drop and reclaim is exact, and a ledger can tell which step freed a value.
 */
#include "sync/owned_mailbox.hpp"

#include "test_support/counting_allocator.hpp"
#include "tracked_value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace concurrency {
namespace {

using test_support::FreeLedger;
using test_support::Tracked;

TEST(OwnedMailbox, SlotCountIsDefaultedAndCapped) {
    struct Case {
        const char* name;
        std::size_t requested;
        std::size_t expected;
    };
    const Case cases[] = {{"zero means default", 0, 8}, {"one", 1, 1}, {"exact maximum", 64, 64}, {"above maximum", 100, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A request for 0 gives 8 slots and a request for 100 gives 64, so callers must read the
        // real count back.
        EXPECT_EQ(new_owned_mailbox<int>(c.requested).producer.slot_count(), c.expected);
    }
}

TEST(OwnedMailbox, NewestValueWinsAndTheSupersededOneIsFreedByThePublish) {
    FreeLedger ledger(2);
    auto [producer, consumer] = new_owned_mailbox<Tracked>(2);
    ASSERT_TRUE(producer.publish(Tracked(ledger, 0)));
    EXPECT_EQ(ledger.freed(0), 0u);
    // Value 0 was never taken, so it is replaced while pending and freed inside this call, on the
    // producer's side.
    ASSERT_TRUE(producer.publish(Tracked(ledger, 1)));
    EXPECT_EQ(ledger.freed(0), 1u);

    std::optional<MailboxLease<Tracked>> lease = consumer.take_newest_lease();
    ASSERT_TRUE(lease);
    EXPECT_EQ((*lease)->id(), 1u);
    EXPECT_FALSE(consumer.take_newest_lease());  // nothing pending any more
}

TEST(OwnedMailbox, ReplacedValueGoesBackThroughTheSlotAndIsFreedAtTheNextPublish) {
    FreeLedger ledger(3);
    auto [producer, consumer] = new_owned_mailbox<Tracked>(1);
    Tracked current(ledger, 0);
    ASSERT_TRUE(producer.publish(Tracked(ledger, 1)));
    {
        auto lease = consumer.take_newest_lease();
        ASSERT_TRUE(lease);
        // A swap frees nothing, whereas assigning the new value over current would free the old
        // one here, on the consumer's side.
        std::swap(current, **lease);  // the lease now carries the old value
    }
    EXPECT_EQ(current.id(), 1u);
    EXPECT_EQ(ledger.freed(0), 0u);  // returned, not freed by the drop

    // This publish also reclaims: it frees value 0 out of the only slot, which lets the take below
    // succeed.
    ASSERT_TRUE(producer.publish(Tracked(ledger, 2)));
    EXPECT_EQ(ledger.freed(0), 1u);
    auto lease = consumer.take_newest_lease();  // the only slot is free again
    ASSERT_TRUE(lease);
    EXPECT_EQ((*lease)->id(), 2u);
}

// With every slot leased a new value stays pending; a dropped lease frees its
// slot only once the producer has reclaimed the returned value.
TEST(OwnedMailbox, BusySlotsKeepTheNewestValuePending) {
    for (const std::size_t slots : {std::size_t{1}, std::size_t{2}, kMaxLeaseSlots}) {
        SCOPED_TRACE(slots);
        auto [producer, consumer] = new_owned_mailbox<std::size_t>(slots);
        std::vector<MailboxLease<std::size_t>> leases;
        for (std::size_t i = 0; i < slots; ++i) {
            ASSERT_TRUE(producer.publish(i));
            auto lease = consumer.take_newest_lease();
            ASSERT_TRUE(lease);
            // Free slots are handed out from the lowest index up, so lease i sits in slot i.
            EXPECT_EQ(lease->slot_index(), i);
            leases.push_back(std::move(*lease));
        }
        ASSERT_TRUE(producer.publish(slots));
        EXPECT_FALSE(consumer.take_newest_lease());

        // Drops the lease on the highest slot. With two slots, values 0 and 1 were leased and 2 is
        // pending; slot 1 is returned, the first reclaim counts 1 and the second 0, and the next
        // take puts value 2 into slot 1.
        leases.pop_back();
        EXPECT_FALSE(consumer.take_newest_lease());  // returned but not reclaimed
        EXPECT_EQ(producer.reclaim_returned_values(), 1u);
        EXPECT_EQ(producer.reclaim_returned_values(), 0u);
        auto lease = consumer.take_newest_lease();
        ASSERT_TRUE(lease);
        EXPECT_EQ(**lease, slots);
        EXPECT_EQ(lease->slot_index(), slots - 1);
    }
}

TEST(OwnedMailbox, EmptyTakeLeavesTheClaimedSlotFree) {
    auto [producer, consumer] = new_owned_mailbox<int>(1);
    // With a single slot, a claim kept after this empty take would leave no slot for the take
    // below.
    EXPECT_FALSE(consumer.take_newest_lease());
    ASSERT_TRUE(producer.publish(7));
    auto lease = consumer.take_newest_lease();
    ASSERT_TRUE(lease);
    EXPECT_EQ(**lease, 7);
}

TEST(OwnedMailbox, PublishAfterTheConsumerIsGoneHandsTheValueBack) {
    FreeLedger ledger(1);
    auto mailbox = new_owned_mailbox<Tracked>(2);
    { auto consumer = std::move(mailbox.consumer); }
    auto result = mailbox.producer.publish(Tracked(ledger, 0));
    ASSERT_FALSE(result);
    // The refused value comes back as the error, so result owns it and its ledger count stays at
    // zero while result lives.
    EXPECT_EQ(result.error().id(), 0u);
    EXPECT_EQ(ledger.freed(0), 0u);  // the caller drops it
}

TEST(OwnedMailbox, LastHandleFreesPendingAndReturnedValuesOnce) {
    FreeLedger ledger(3);
    // Declared outside the scope so that it outlives both the producer and the consumer.
    std::optional<MailboxLease<Tracked>> lease;
    {
        auto [producer, consumer] = new_owned_mailbox<Tracked>(2);
        ASSERT_TRUE(producer.publish(Tracked(ledger, 0)));
        lease = consumer.take_newest_lease();
        ASSERT_TRUE(lease);
        ASSERT_TRUE(producer.publish(Tracked(ledger, 1)));
        auto returned = consumer.take_newest_lease();
        ASSERT_TRUE(returned);
        ASSERT_TRUE(producer.publish(Tracked(ledger, 2)));  // reclaims nothing: both leases are alive
        EXPECT_EQ(ledger.freed(1), 0u);
    }
    // Value 1 was returned into its slot at the end of the scope and value 2
    // is still pending; the lease keeps the shared state alive.
    EXPECT_EQ(ledger.freed(1), 0u);
    EXPECT_EQ(ledger.freed(2), 0u);
    // Dropping the last holder frees all three values: 0 in this lease's slot, 1 in the returned
    // slot and 2 still pending.
    lease.reset();
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

TEST(OwnedMailbox, ConsumerSideNeitherAllocatesNorFrees) {
    auto [producer, consumer] = new_owned_mailbox<std::vector<float>>(2);
    std::vector<float> current(256, 0.0f);
    ASSERT_TRUE(producer.publish(std::vector<float>(256, 1.0f)));
    // Counting starts after the vectors are built and published, since those steps do allocate.
    test_support::AllocationCounter counter;
    // Just one value was published, so the first round swaps buffers and the other two cover the
    // empty take.
    for (int block = 0; block < 3; ++block) {
        if (auto lease = consumer.take_newest_lease()) std::swap(current, **lease);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    EXPECT_EQ(current[0], 1.0f);
}

}  // namespace
}  // namespace concurrency
