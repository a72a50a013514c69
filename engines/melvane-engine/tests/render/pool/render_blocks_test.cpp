/*
 * Checks how a frame range is cut into blocks and how the blocks are rendered and joined. A
 * BlockRequest and a worker count give the bounds; render_in_blocks calls a body once for each
 * block, possibly on several threads, and joins the buffers in frame order. The bodies here
 * compute samples from the absolute frame number, so output from different cuts can be compared
 * byte for byte. They count their calls in atomics, which shows whether the range was cut, run
 * whole or not run at all.
 */
#include "engine/render/render_blocks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "render/fixtures/render_fixtures.hpp"

namespace engine {
namespace {

TEST(RenderBlocks, BoundsFallOnWholeGranules) {
    const struct Case {
        const char* name;
        BlockRequest request;
        std::uint64_t workers;
        std::vector<std::uint64_t> bounds;
    } cases[] = {
        {"the worked example", {1000, 9000, 1024, 2, 2}, 6, {1000, 2048, 4096, 6144, 9000}},
        {"within one granule", {1100, 2000, 1024, 1, 1}, 6, {1100, 2000}},
        {"min granules 0 counts as 1", {0, 4096, 1024, 0, 1}, 6, {0, 1024, 2048, 3072, 4096}},
        {"at most twice the workers", {0, 8192, 1024, 1, 1}, 2, {0, 2048, 4096, 6144, 8192}},
        {"too short for two blocks", {0, 3000, 1024, 2, 1}, 6, {0, 3000}},
        {"empty range", {500, 500, 1024, 1, 1}, 6, {500, 500}},
        {"granule 0", {0, 9000, 0, 1, 1}, 6, {0, 9000}},
        {"near the end of the frame range",
         {UINT64_MAX - 4000, UINT64_MAX, 1000, 1, 1},
         6,
         {UINT64_MAX - 4000, 18446744073709548000u, 18446744073709549000u, 18446744073709550000u, 18446744073709551000u,
          UINT64_MAX}},
    };
    // Bounds include both ends, so n blocks give n + 1 values and even an empty range gives two.
    // With 2 workers the cap is 4 blocks, so 8 granules are cut in pairs. In the last case the
    // next multiple of 1000 after the final cut no longer fits in 64 bits, so a plan that computed
    // it would wrap around.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan_render_blocks(c.request, c.workers), c.bounds);
    }
}

// A body whose every sample depends only on its frame, so any cut gives the
// same bytes; it counts its calls.
struct CountingBody {
    // A pointer, so that copies of the body count into the same atomic while blocks run in
    // parallel.
    std::atomic<int>* calls;
    bool planar = false;
    std::expected<pcm::AudioBuffer, EngineFault> operator()(std::uint64_t start, std::uint64_t end) const {
        *calls += 1;
        pcm::AudioBuffer out{pcm::ChannelLayout::stereo(), std::vector<float>(2 * (end - start)), 48000, planar};
        for (std::uint64_t f = start; f < end; ++f) {
            // The index is relative to the block while the value comes from the absolute frame.
            // For frames 1000 to 1004, frame 1002 has i = 2: interleaved it fills samples 4 and 5,
            // planar it fills 2 and 4 + 2 = 6.
            const std::size_t i = static_cast<std::size_t>(f - start);
            out.samples[planar ? i : 2 * i] = std::sin(static_cast<float>(f) * 0.01f);
            out.samples[planar ? end - start + i : 2 * i + 1] = static_cast<float>(f % 97) / 97.0f;
        }
        return out;
    }
};

TEST(RenderBlocks, OneAndSixWorkersGiveIdenticalBytes) {
    const BlockRequest request{1000, 20000, 256, 4, 2};
    const auto serial_engine = testing::engine_reporting(1);
    const auto parallel_engine = testing::engine_reporting(16);
    ASSERT_NE(serial_engine, nullptr);
    ASSERT_NE(parallel_engine, nullptr);
    const auto token = concurrency::new_cancel_token();
    for (const bool planar : {false, true}) {
        SCOPED_TRACE(planar ? "planar" : "interleaved");
        std::atomic<int> serial_calls = 0;
        std::atomic<int> parallel_calls = 0;
        const auto serial =
            render_in_blocks(request, serial_engine->render_pool(), token, CountingBody{&serial_calls, planar});
        const auto parallel =
            render_in_blocks(request, parallel_engine->render_pool(), token, CountingBody{&parallel_calls, planar});
        ASSERT_TRUE(serial) << serial.error().message();
        ASSERT_TRUE(parallel) << parallel.error().message();
        EXPECT_EQ(serial_calls.load(), 1);
        // A block has at least 4 * 256 = 1024 frames, which would allow about 18 blocks in 19000
        // frames. The cap of twice the six workers brings that down to 12.
        EXPECT_EQ(parallel_calls.load(), 12);
        EXPECT_EQ(serial->frame_count(), 19000u);
        EXPECT_TRUE(*serial == *parallel);
    }
    // With one worker the body ran on the calling thread over the whole range, so no pool thread
    // was started.
    EXPECT_EQ(serial_engine->render_pool().running_threads(), 0u);
}

TEST(RenderBlocks, AWorkingSetAboveTheCeilingRunsSeriallyOnAnIdlePool) {
    EngineConfig config = default_engine_config();
    // One byte below 19000 * 2 * 8 = 304000. The request and the reported count are those that
    // gave twelve calls in the test above, so the limit is what makes the difference.
    config.pcm_import_limit_bytes = 19000 * 2 * 8 - 1;
    const auto engine = testing::engine_reporting(16, config);
    ASSERT_NE(engine, nullptr);
    std::atomic<int> calls = 0;
    const auto out = render_in_blocks(BlockRequest{1000, 20000, 256, 4, 2}, engine->render_pool(),
                                      concurrency::new_cancel_token(), CountingBody{&calls});
    ASSERT_TRUE(out);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(engine->render_pool().running_threads(), 0u) << "the pool is not even built";
}

// Four blocks of 1024 frames on six workers: [0, 1024) is block 0.
constexpr BlockRequest kFourBlocks{0, 4096, 256, 4, 1};

// The rate can be set per call so that one block can disagree with its neighbours.
pcm::AudioBuffer mono(std::uint64_t frames, std::uint32_t rate = 48000) {
    return pcm::AudioBuffer{pcm::ChannelLayout::mono(), std::vector<float>(frames, 0.25f), rate};
}

TEST(RenderBlocks, TheLowestFailingBlockDecidesAfterEveryBlockRan) {
    using Body = std::function<std::expected<pcm::AudioBuffer, EngineFault>(std::size_t block, std::uint64_t frames)>;
    const struct Case {
        const char* name;
        Body body;
        const char* message;
    } cases[] = {
        {"a block throws",
         [](std::size_t block, std::uint64_t frames) -> std::expected<pcm::AudioBuffer, EngineFault> {
             // The exception must not leave the worker. It becomes a fault with a fixed text, and
             // its own message is not passed on.
             if (block == 1) throw std::runtime_error("core failure");
             return mono(frames);
         },
         "audio rendering worker failed"},
        {"several blocks fail",
         [](std::size_t block, std::uint64_t frames) -> std::expected<pcm::AudioBuffer, EngineFault> {
             // Block 1 decides over the later error and the later exception, whichever of them
             // finishes first, so the reported fault does not depend on thread timing.
             if (block == 3) return std::unexpected(EngineFault::invalid_input("block 3"));
             if (block == 1) return std::unexpected(EngineFault::invalid_input("block 1"));
             if (block == 2) throw std::runtime_error("core failure");
             return mono(frames);
         },
         "invalid input: block 1"},
        {"the join refuses mixed rates",
         [](std::size_t block, std::uint64_t frames) -> std::expected<pcm::AudioBuffer, EngineFault> {
             // Every block succeeds here, so the fault can come from nowhere but the joining of
             // the buffers.
             return mono(frames, block == 2 ? 44100 : 48000);
         },
         "PCM formats must share a sample rate and channel layout"},
    };
    const auto engine = testing::engine_reporting(6);
    ASSERT_NE(engine, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls = 0;
        const auto out = render_in_blocks(kFourBlocks, engine->render_pool(), concurrency::new_cancel_token(),
                                          [&](std::uint64_t start, std::uint64_t end) {
                                              calls += 1;
                                              // The cuts lie at 0, 1024, 2048 and 3072, so the
                                              // division gives block numbers 0 to 3.
                                              return c.body(start / 1024, end - start);
                                          });
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), c.message);
        // All four blocks ran in each case: a failure does not stop the others.
        EXPECT_EQ(calls.load(), 4);
    }
}

TEST(RenderBlocks, ABodyErrorOfACoreIsConverted) {
    const auto engine = testing::engine_reporting(1);
    ASSERT_NE(engine, nullptr);
    const auto out =
        render_in_blocks(kFourBlocks, engine->render_pool(), concurrency::new_cancel_token(),
                         [](std::uint64_t, std::uint64_t) -> std::expected<pcm::AudioBuffer, pcm::PcmError> {
                             // The body returns the PCM library's error type, not EngineFault. The
                             // driver has to wrap it as the Audio alternative and keep its
                             // message.
                             return std::unexpected(pcm::PcmError::OutOfRange);
                         });
    ASSERT_FALSE(out);
    EXPECT_TRUE(std::holds_alternative<EngineFault::Audio>(out.error().value));
    EXPECT_EQ(out.error().message(), "range is outside the PCM buffer");
}

TEST(RenderBlocks, CancellationGivesNoOutput) {
    const auto engine = testing::engine_reporting(6);
    ASSERT_NE(engine, nullptr);

    const auto cancelled_before = concurrency::new_cancel_token();
    cancelled_before.cancel();
    std::atomic<int> calls = 0;
    auto out = render_in_blocks(kFourBlocks, engine->render_pool(), cancelled_before, CountingBody{&calls});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "operation cancelled");
    // The token is checked before the first block, so the body is not called.
    EXPECT_EQ(calls.load(), 0);

    // Set by the first block that runs; no block looks at it.
    const auto cancelled_during = concurrency::new_cancel_token();
    calls = 0;
    out = render_in_blocks(kFourBlocks, engine->render_pool(), cancelled_during,
                           [&](std::uint64_t start, std::uint64_t end) {
                               // Each block cancels again, which changes nothing after the first
                               // time. All four still run to completion, and the finished audio is
                               // then discarded because the token is checked once more after the
                               // blocks.
                               cancelled_during.cancel();
                               return CountingBody{&calls}(start, end);
                           });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "operation cancelled");
    EXPECT_EQ(calls.load(), 4);
}

// Each level cuts its block again; the last level renders.
std::expected<pcm::AudioBuffer, EngineFault> nested_render(const RenderPool& pool, int level, std::uint64_t start,
                                                           std::uint64_t end, std::atomic<int>& leaves) {
    // The leaf adds to the shared counter. The local one exists just because CountingBody needs
    // somewhere to count.
    if (level == 0) {
        leaves += 1;
        std::atomic<int> calls = 0;
        return CountingBody{&calls}(start, end);
    }
    return render_in_blocks(
        BlockRequest{start, end, 16, 2, 2}, pool, concurrency::new_cancel_token(),
        [&](std::uint64_t s, std::uint64_t e) { return nested_render(pool, level - 1, s, e, leaves); });
}

TEST(RenderBlocks, ThreeLevelsOfNestedDriversFinishOnTwoWorkers) {
    const auto engine = testing::engine_reporting(2);
    ASSERT_NE(engine, nullptr);
    std::atomic<int> leaves = 0;
    // Two workers allow at most 4 blocks per cut, so the levels go from 4096 frames to 1024, 256
    // and 64, giving 64 leaves. Outer blocks can occupy both workers while their inner blocks wait
    // to run; a driver that did nothing but wait for a free worker would hang here.
    const auto out = nested_render(engine->render_pool(), 3, 0, 4096, leaves);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(leaves.load(), 4 * 4 * 4);
    std::atomic<int> calls = 0;
    // The nested result has to equal a single direct call over the whole range, so each level must
    // join its blocks in the right order.
    EXPECT_TRUE(*out == *CountingBody{&calls}(0, 4096));
}

}  // namespace
}  // namespace engine
