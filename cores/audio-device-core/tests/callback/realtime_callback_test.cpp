/*
 * Plays a ramp through the null host at real-time pace and checks that, up to the 2 s mark, the
 * stream thread allocates, frees and locks nothing while it is being counted. The renderer wraps
 * the ramp and fills a Probe it shares with the test, which waits for enough frames, destroys the
 * stream and only then reads the results. Promotion must also have been attempted exactly once,
 * and no callback may overrun.
 */
#include "audio_device/device/output_device.hpp"
#include "audio_device/hosts/null_output_host.hpp"
#include "audio_device/promotion/priority.hpp"

#include "device/fixtures.hpp"

#include <platform/realtime.hpp>
#include <test_support/counting_allocator.hpp>
#include <test_support/lock_counter.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace audio_device {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBlock = 512;
constexpr std::uint64_t kFrames = 2 * kRate;  // 2 s

// What the stream thread saw, written there and read once the stream is gone.
struct Probe {
    std::optional<test_support::AllocationCounter> allocations;
    std::optional<test_support::LockCounter> locks;
    // Not atomic, because render alone uses it.
    std::uint64_t frames = 0;
    std::atomic<std::size_t> allocation_calls{0};
    std::atomic<std::size_t> free_calls{0};
    std::atomic<std::size_t> lock_calls{0};
    std::atomic<platform::ThreadScheduling> scheduling{platform::ThreadScheduling::Other};
    std::atomic<std::uint32_t> first_attempts{0};
    std::atomic<std::uint32_t> last_attempts{0};
    std::atomic<bool> done{false};
};

// Counts, from its first block to the 2 s mark, what its thread allocates,
// frees and locks; the counters live and die on that thread.
struct ProbeRenderer {
    std::shared_ptr<Probe> probe;
    testing::RampRenderer ramp;

    void render(std::span<float> left, std::span<float> right) noexcept {
        Probe& p = *probe;
        // Once the counters are reset, done keeps a later block from creating them again. Relaxed
        // order is enough here because this same thread stores the flag.
        if (!p.allocations && !p.done.load(std::memory_order_relaxed)) {
            p.allocations.emplace();
            p.locks.emplace();
            p.scheduling.store(platform::current_thread_scheduling());
            p.first_attempts.store(audio_thread_promotion().attempts);
        }
        ramp.render(left, right);
        p.frames += std::min(left.size(), right.size());
        // With 512 frames a call, 187 calls reach 95744 and the 188th reaches 96256, so counting
        // ends there.
        if (p.allocations && p.frames >= kFrames) {
            // The totals are copied out first, since resetting the counters discards them.
            p.allocation_calls.store(p.allocations->allocations());
            p.free_calls.store(p.allocations->frees());
            p.lock_calls.store(p.locks->acquisitions());
            p.locks.reset();
            p.allocations.reset();
            p.last_attempts.store(audio_thread_promotion().attempts);
            p.done.store(true, std::memory_order_release);
        }
    }
    void set_block_time(BlockTime) noexcept {}
};

bool realtime_allowed() {
    bool allowed = false;
    // Promotion is tried on a throwaway thread so that the caller's scheduling stays as it was;
    // join makes the result visible before it is read.
    std::thread([&] { allowed = platform::promote_current_thread(kBlock, kRate).has_value(); }).join();
    return allowed;
}

TEST(RealtimeCallback, TwoSecondsOnARealTimeThread) {
    NullHostConfig config;
    config.pace = NullPace::RealTime;
    config.capture_bytes = 0;
    NullOutputHost host(config);
    const OutputFormat format{2, kRate, std::nullopt, OutputSampleFormat::F32};
    auto probe = std::make_shared<Probe>();
    auto cell = testing::make_cell(ProbeRenderer{probe, {}}, format.channels, kRate, kBlock, true);
    auto stream = open_output_stream(host, OutputDeviceId{0}, format, kBlock, cell, std::make_shared<OutputStreamStatus>());
    ASSERT_TRUE(stream.has_value()) << stream.error().message();
    ASSERT_TRUE(start_output_stream(**stream).has_value());
    // Waits one block beyond the probe's mark: 96512 frames cannot be delivered without the 188th
    // block, which sets done.
    ASSERT_TRUE(host.wait_for_frames(kFrames + kBlock, std::chrono::seconds(20)));
    stream->reset();
    ASSERT_TRUE(probe->done.load(std::memory_order_acquire));

    EXPECT_EQ(probe->allocation_calls.load(), 0u);
    EXPECT_EQ(probe->free_calls.load(), 0u);
    EXPECT_EQ(probe->lock_calls.load(), 0u);
    EXPECT_EQ(probe->first_attempts.load(), 1u);
    EXPECT_EQ(probe->last_attempts.load(), 1u);
    // The expected policy depends on whether this machine grants promotion to an ordinary thread.
    EXPECT_EQ(probe->scheduling.load(),
              realtime_allowed() ? platform::ThreadScheduling::RealtimeFifo : platform::ThreadScheduling::Normal);

    const NullStreamTimings timings = host.timings();
    EXPECT_GE(timings.callbacks, kFrames / kBlock);
    EXPECT_EQ(timings.overruns, 0u);
    // The ull suffix makes the product 64-bit, as 512 * 10^9 does not fit in 32; the period
    // printed is 10666666 ns.
    std::cout << "worst callback: " << timings.worst.count() << " ns of a " << kBlock * 1'000'000'000ull / kRate
              << " ns period, over " << timings.callbacks << " callbacks\n";
}

}  // namespace
}  // namespace audio_device
