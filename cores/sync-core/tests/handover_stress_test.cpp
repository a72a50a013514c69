// Control thread against audio thread on the mailbox and the settings channel.
// Meant for ThreadSanitizer: the races it would find are on the boxes and
// slots, and the ledgers check that every value is freed exactly once and
// never on the audio thread, which also allocates nothing.

#include "sync/owned_mailbox.hpp"
#include "sync/settings_channel.hpp"

#include "test_support/counting_allocator.hpp"
#include "tracked_value.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

namespace concurrency {
namespace {

using test_support::FreeLedger;
using test_support::Tracked;

constexpr std::size_t kValues = 100000;

struct AudioThreadReport {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t taken = 0;
    bool ids_rose = true;
};

// The stress tests rely on this; the control thread allocating meanwhile
// shows that only the counting thread's calls are counted.
TEST(HandoverStress, AllocationCounterSeesAllocations) {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    {
        test_support::AllocationCounter counter;
        int* volatile value = new int(1);  // volatile: the pair may not be elided
        delete value;
        allocations = counter.allocations();
        frees = counter.frees();
    }
    EXPECT_EQ(allocations, 1u);
    EXPECT_EQ(frees, 1u);
}

TEST(HandoverStress, MailboxFreesEveryValueOnceOnTheControlSide) {
    FreeLedger ledger(kValues);
    Tracked current;  // the audio side's value; outlives the thread
    {
        auto [producer, consumer] = new_owned_mailbox<Tracked>(2);
        std::atomic<bool> saw_last{false};
        AudioThreadReport report;

        std::thread audio([&, &consumer = consumer] {
            test_support::on_audio_thread = true;
            test_support::AllocationCounter counter;
            while (!saw_last.load(std::memory_order_relaxed)) {
                if (auto lease = consumer.take_newest_lease()) {
                    if (!current.empty() && (*lease)->id() <= current.id()) report.ids_rose = false;
                    std::swap(current, **lease);
                    ++report.taken;
                    if (current.id() == kValues - 1) saw_last.store(true, std::memory_order_release);
                }
                std::this_thread::yield();
            }
            report.allocations = counter.allocations();
            report.frees = counter.frees();
        });

        for (std::size_t i = 0; i < kValues; ++i) ASSERT_TRUE(producer.publish(Tracked(ledger, i)));
        // Slots come free only through reclaiming; keep at it until the last value is taken.
        while (!saw_last.load(std::memory_order_acquire)) {
            producer.reclaim_returned_values();
            std::this_thread::yield();
        }
        audio.join();

        EXPECT_EQ(report.allocations, 0u);
        EXPECT_EQ(report.frees, 0u);
        EXPECT_TRUE(report.ids_rose);
        EXPECT_GT(report.taken, 0u);
        EXPECT_EQ(current.id(), kValues - 1);
    }
    current = Tracked();
    EXPECT_EQ(ledger.audio_thread_frees.load(), 0u);
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

TEST(HandoverStress, SettingsChannelFreesEveryBoxOnceOnTheControlSide) {
    FreeLedger ledger(kValues);
    {
        auto [sender, receiver] = new_settings_channel<Tracked>(4);
        std::atomic<bool> saw_last{false};
        AudioThreadReport report;

        std::thread audio([&, &receiver = receiver] {
            test_support::on_audio_thread = true;
            test_support::AllocationCounter counter;
            std::size_t last = 0;
            bool any = false;
            auto apply = [&](const Tracked& t) {
                if (any && t.id() <= last) report.ids_rose = false;
                any = true;
                last = t.id();
                ++report.taken;
            };
            while (!saw_last.load(std::memory_order_relaxed)) {
                receiver.adopt_newest(apply);
                if (any && last == kValues - 1 && !receiver.held()) saw_last.store(true, std::memory_order_release);
                std::this_thread::yield();
            }
            report.allocations = counter.allocations();
            report.frees = counter.frees();
        });

        for (std::size_t i = 0; i < kValues; ++i) sender.publish(Tracked(ledger, i));
        while (!saw_last.load(std::memory_order_acquire)) {
            sender.drain_before_publish();  // frees room for a held box
            std::this_thread::yield();
        }
        audio.join();

        EXPECT_EQ(report.allocations, 0u);
        EXPECT_EQ(report.frees, 0u);
        EXPECT_TRUE(report.ids_rose);
        EXPECT_GT(report.taken, 0u);
        sender.drain_before_publish();
    }
    EXPECT_EQ(ledger.audio_thread_frees.load(), 0u);
    EXPECT_EQ(ledger.not_freed_once(), 0u);
}

}  // namespace
}  // namespace concurrency
