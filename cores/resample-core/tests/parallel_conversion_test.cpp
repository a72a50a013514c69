// The conversions in blocks on a worker pool against one serial pass, and
// cancellation while blocks run. Run under ThreadSanitizer as well.

#include "resample/parallel_conversion.hpp"

#include "test_signals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace resample {
namespace {

using test::random_buffer;

bool same_bytes(const pcm::AudioBuffer& a, const pcm::AudioBuffer& b) {
    return a.layout == b.layout && a.sample_rate == b.sample_rate && a.planar == b.planar &&
           a.samples.size() == b.samples.size() && test::same_bits(a.samples.data(), b.samples.data(), a.samples.size());
}

// One pool per thread count, started once for the whole file.
concurrency::WorkerPool& pool_of(std::size_t threads) {
    static std::map<std::size_t, std::unique_ptr<concurrency::WorkerPool>> pools;
    auto& pool = pools[threads];
    if (pool == nullptr) pool = std::move(concurrency::WorkerPool::start(threads).value());
    return *pool;
}

struct Direction {
    const char* name;
    std::uint32_t from, to;
};
constexpr Direction kDirections[] = {{"up", 44100, 48000}, {"down", 48000, 44100}};

// Every block size splits its input into several blocks, the last one short.
struct BlockCase {
    std::uint64_t block_frames;
    std::uint64_t source_frames;
};
constexpr BlockCase kBlockCases[] = {{1, 2500}, {1000, 20500}, {65536, 75000}};
constexpr std::size_t kThreadCounts[] = {1, 2, 3, 6};

TEST(ParallelConversion, EqualsOneSerialPassByteForByte) {
    std::mt19937 rng(149);
    for (const pcm::ChannelLayout layout : {pcm::ChannelLayout::mono(), pcm::ChannelLayout::stereo()}) {
        for (const Direction d : kDirections) {
            for (const BlockCase b : kBlockCases) {
                const pcm::AudioBuffer source = random_buffer(rng, layout, b.source_frames, d.from);
                const auto serial = convert_sample_rate(source, d.to);
                ASSERT_TRUE(serial.has_value());
                for (const std::size_t threads : kThreadCounts) {
                    SCOPED_TRACE(std::to_string(layout.channel_count()) + " channels " + d.name + ", blocks of " +
                                 std::to_string(b.block_frames) + ", " + std::to_string(threads) + " threads");
                    const auto parallel = convert_sample_rate(source, d.to, {.pool = &pool_of(threads), .block_frames = b.block_frames});
                    ASSERT_TRUE(parallel.has_value());
                    EXPECT_TRUE(same_bytes(*parallel, *serial));
                }
            }
        }
    }
}

// A window in the middle of a conversion, in blocks, is the whole conversion's
// frames; so is the size the conversion picks for itself (the window is long
// enough in both directions to be split).
TEST(ParallelConversion, MiddleWindowEqualsTheWholeConversion) {
    std::mt19937 rng(1490);
    for (const pcm::ChannelLayout layout : {pcm::ChannelLayout::mono(), pcm::ChannelLayout::stereo()}) {
        for (const Direction d : kDirections) {
            const std::uint64_t frames = 80000;
            const pcm::AudioBuffer source = random_buffer(rng, layout, frames, d.from);
            const auto whole = convert_sample_rate(source, d.to);
            ASSERT_TRUE(whole.has_value());
            const std::uint64_t a = 12345;
            const std::uint64_t b = whole->frame_count() - 13456;
            ASSERT_GE(b - a, kParallelConversionMinFrames);
            const auto window = resampling_input_span(d.from, frames, d.to, a, b);
            ASSERT_TRUE(window.has_value());
            const auto pcm = pcm::slice_buffer_frames(source, window->input_start, window->input_end);
            ASSERT_TRUE(pcm.has_value());
            const auto expected = pcm::slice_buffer_frames(*whole, a, b);
            ASSERT_TRUE(expected.has_value());
            for (const std::size_t threads : kThreadCounts) {
                for (const std::uint64_t block_frames : {std::uint64_t{0}, std::uint64_t{1000}}) {
                    SCOPED_TRACE(std::to_string(layout.channel_count()) + " channels " + d.name + ", blocks of " +
                                 std::to_string(block_frames) + ", " + std::to_string(threads) + " threads");
                    const auto part = resample_window(*window, *pcm, window->input_start,
                                                      concurrency::new_cancel_token(),
                                                      {.pool = &pool_of(threads), .block_frames = block_frames});
                    ASSERT_TRUE(part.has_value());
                    EXPECT_TRUE(same_bytes(*part, *expected));
                }
            }
        }
    }
}

// Called from a task of the same pool, the caller runs blocks itself instead
// of waiting on a full pool.
TEST(ParallelConversion, RunsInsideATaskOfItsOwnPool) {
    std::mt19937 rng(7);
    const pcm::AudioBuffer source = random_buffer(rng, pcm::ChannelLayout::stereo(), 30000, 48000);
    const auto serial = convert_sample_rate(source, 16000);
    ASSERT_TRUE(serial.has_value());
    concurrency::WorkerPool& pool = pool_of(2);
    std::vector<std::optional<std::expected<pcm::AudioBuffer, ConversionError>>> results(2);
    pool.run_batch(2, [&](std::size_t i) { results[i] = convert_sample_rate(source, 16000, {.pool = &pool, .block_frames = 1000}); });
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value() && result->has_value());
        EXPECT_TRUE(same_bytes(**result, *serial));
    }
}

// A token set while the blocks run ends the call with Cancelled and no output;
// a call that finished before the token was set holds the whole conversion.
TEST(ParallelConversion, CancelledWhileRunningGivesNoPartialResult) {
    std::mt19937 rng(11);
    const pcm::AudioBuffer source = random_buffer(rng, pcm::ChannelLayout::stereo(), 200000, 44100);
    const auto window = resampling_input_span(44100, 200000, 48000, 0, converted_frame_count(44100, 200000, 48000).value());
    ASSERT_TRUE(window.has_value());
    const auto whole = convert_sample_rate(source, 48000);
    ASSERT_TRUE(whole.has_value());

    int cancelled = 0;
    for (int attempt = 0; attempt < 20 && cancelled == 0; ++attempt) {
        const concurrency::CancelToken token = concurrency::new_cancel_token();
        std::atomic<bool> started = false;
        std::thread canceller([&] {
            while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
            token.cancel();
        });
        started.store(true, std::memory_order_release);
        const auto out = resample_window(*window, source, 0, token, {.pool = &pool_of(3), .block_frames = 1024});
        canceller.join();
        if (out) {
            EXPECT_TRUE(same_bytes(*out, *whole)) << "a finished conversion is whole";
        } else {
            ASSERT_TRUE(std::holds_alternative<ConversionError::Cancelled>(out.error().value))
                << out.error().message();
            ++cancelled;
        }
    }
    EXPECT_GT(cancelled, 0) << "the token was never set while blocks ran";

    const concurrency::CancelToken before = concurrency::new_cancel_token();
    before.cancel();
    const auto out = resample_window(*window, source, 0, before, {.pool = &pool_of(6), .block_frames = 1024});
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(std::holds_alternative<ConversionError::Cancelled>(out.error().value));
}

}  // namespace
}  // namespace resample
