// A control thread publishes settings, live tracks, cues and seeks at random
// while another thread renders the audition. Runs under ThreadSanitizer too.
#include "playback/output/output_startup.hpp"

#include "audition/audition_fixtures.hpp"
#include "rendering/render_fixtures.hpp"

#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace playback {
namespace {

using testing::FreeLedger;
using testing::tracked_source;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;
// The timing check covers the first 32768 blocks. Later ones are rendered without a time, so no
// published time names a block outside block_positions.
constexpr std::size_t kTimedBlocks = 1 << 15;
constexpr std::size_t kOperations = 600;


TEST(RendererHandover, ValuesCrossBothWaysWithoutLocksOrFreesOnTheRenderThread) {
    // There is one slot for each source that can be made: the two starting tracks and at most one
    // per operation, 602 in all. The ledger is declared before the sources and so outlives them.
    FreeLedger ledger(2 + kOperations);
    std::size_t next_id = 0;
    auto source = [&](std::uint64_t frames, std::uint32_t seed) {
        return tracked_source(testing::stereo_noise(frames, kRate, seed), ledger, next_id++);
    };
    std::vector<TrackSource> sources;
    sources.emplace_back(source(3000, 1));
    sources.emplace_back(source(2000, 2));
    TransportSettings start;
    start.playing = true;
    start.end_behaviour = {EndKind::LoopAll, 0};
    auto running = testing::start_audition(std::move(sources), kRate, 0, start);
    ASSERT_TRUE(running.renderer && running.reply);
    AuditionRenderer& audition = *running.renderer;
    AuditionReply& reply = *running.reply;
    TransportShared& shared = *reply.controls.shared;

    // Block k of the timed ones carries the block time k + 1 ns when k is even.
    std::vector<double> block_positions(kTimedBlocks, -1.0);
    std::atomic<bool> control_done{false};
    std::atomic<std::size_t> blocks_rendered{0};
    std::size_t render_allocations = 0, render_frees = 0, render_locks = 0;
    std::thread render([&] {
        testing::on_audio_thread = true;
        std::vector<float> left(kBlock), right(kBlock);
        // Counting starts after the two buffers are allocated, and the totals are read before they
        // are freed, so the counts belong to the loop alone.
        test_support::AllocationCounter allocations;
        test_support::LockCounter locks;
        for (std::size_t k = 0; !control_done.load(std::memory_order_acquire); ++k) {
            const bool timed = k < kTimedBlocks && k % 2 == 0;
            audition.set_block_time(timed ? std::optional{shared.time_base + std::chrono::nanoseconds(k + 1)}
                                          : std::nullopt);
            audition.render(left, right);
            // Recorded after the render, when the shared position is that of block k. The control
            // thread reads the vector after join(), so its elements need not be atomic.
            if (k < kTimedBlocks) block_positions[k] = shared.block_position.load();
            blocks_rendered.store(k + 1);
        }
        render_allocations = allocations.allocations();
        render_frees = allocations.frees();
        render_locks = locks.acquisitions();
    });

    while (blocks_rendered.load() == 0) std::this_thread::yield();
    std::mt19937 rng(66);
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<BlockTiming> seen;
    seen.reserve(kOperations);
    for (std::size_t op = 0; op < kOperations; ++op) {
        // Of the eight equally likely draws, 3 and 4 both replace a live track, which makes that
        // twice as frequent; the default takes 7.
        switch (pick(rng)) {
        case 0: {
            TransportSettings s = start;
            s.playing = unit(rng) < 0.9f;
            s.track_gains = {2.0f * unit(rng), 2.0f * unit(rng)};
            s.speed = 0.25 + 1.75 * unit(rng);
            if (unit(rng) < 0.5f) s.loop_range = pcm::FrameRange{100, 1900};
            s.fade_time = 0.01f * unit(rng);
            reply.controls.transport.publish(std::move(s));
            break;
        }
        case 1: {
            TrackEffectsSettings e;
            e.middle_gain_db = 12.0f * unit(rng) - 6.0f;
            e.compressor_on = unit(rng) < 0.5f;
            e.bypass = unit(rng) < 0.2f;
            reply.controls.track_effects[op % 2].publish(e);
            break;
        }
        case 2: reply.controls.output_dynamics.publish(fx::OutputDynamicsSettings{}); break;
        case 3:
        case 4: ASSERT_TRUE(replace_live_track(reply.live, source(1500 + op, 10 + op))); break;
        case 5: ASSERT_TRUE(configure_cue_output(reply.cue, source(300 + op, 20 + op))); break;
        case 6: ASSERT_TRUE(stop_cue_output(reply.cue)); break;
        default: request_transport_seek(shared, static_cast<std::uint64_t>(unit(rng) * 3000.0f)); break;
        }
        // The render thread must not free a replaced track, so the control thread collects the
        // released ones here, at operations 0, 50, 100 and so on.
        if (op % 50 == 0) collect_released_live_tracks(reply.live);
        seen.push_back(read_block_timing(shared));
        std::this_thread::yield();
    }
    // The render thread finishes the block it is in and leaves its loop. After join() its counts
    // and block_positions can be read without further synchronisation.
    control_done.store(true, std::memory_order_release);
    render.join();

    EXPECT_EQ(render_allocations, 0u);
    EXPECT_EQ(render_frees, 0u);
    EXPECT_EQ(render_locks, 0u);

    // Each record read is one block's: its time names the block whose position it holds.
    std::size_t torn = 0;
    std::size_t timed = 0;
    for (const BlockTiming& t : seen) {
        timed += t.time_valid;
        if (!t.time_valid) {
            // A record without a valid time must hold time 0; another value counts as torn.
            torn += t.time_ns != 0;
            continue;
        }
        // Undoes the k + 1 of the render loop: time 5 names block 4. An even time gives an odd k,
        // which no block carried. The bounds test comes before the lookup, so the index stays
        // inside the vector.
        const std::uint64_t k = t.time_ns - 1;
        torn += k % 2 != 0 || k >= kTimedBlocks || block_positions[k] != t.position;
    }
    EXPECT_EQ(torn, 0u);
    EXPECT_GT(timed, 0u);  // the check had records to look at

    // Both owners go before the ledger is read, so a source that still has no free by then was
    // leaked.
    running.renderer.reset();
    running.reply.reset();
    std::size_t not_once = 0;
    // Zero frees mean a leak, two a double free; both make the count differ from 1.
    for (std::size_t id = 0; id < next_id; ++id) not_once += ledger.frees[id].load() != 1;
    EXPECT_EQ(not_once, 0u);
    EXPECT_EQ(ledger.audio_thread_frees.load(), 0u);
}

}  // namespace
}  // namespace playback
