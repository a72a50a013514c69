/*
 * Tests the output callback path without an audio device: block rendering, channel mapping, sample
 * conversion, playback times and thread promotion. Some tests hand a state straight to
 * output_data_callback; others go through receive_output_buffer, where a closure first takes its
 * state from a cell. Renderers are moved into the state, so a recording one is observed through
 * the shared call list copied beforehand.
 */
#include "audio_device/callback/output_callback.hpp"
#include "audio_device/promotion/priority.hpp"

#include "device/fixtures.hpp"

#include <platform/realtime.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace audio_device {
namespace {

using namespace std::chrono_literals;
using testing::ConstantRenderer;
using testing::RecordingRenderer;
using Clock = std::chrono::steady_clock;

TEST(OutputCallback, LargeDeviceBuffersAreRenderedInStampedBlocks) {
    RecordingRenderer renderer;
    renderer.calls->reserve(16);
    // Copied before the move below, after which `renderer` can no longer be relied on to reach the
    // list.
    auto calls = renderer.calls;
    auto state = new_output_callback_state(std::move(renderer), 2, 48000, 512, false);
    std::vector<float> buffer(2048 * 2);
    const Clock::time_point entry{std::chrono::seconds(1000)};
    output_data_callback(std::span<float>(buffer), state, entry, 48000);

    // 512 frames at 48000 Hz are 10666666.67 ns.
    const std::chrono::nanoseconds expected[] = {0ns, 10666667ns, 21333333ns, 32000000ns};
    ASSERT_EQ(calls->size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((*calls)[k].frames, 512u);
        ASSERT_TRUE((*calls)[k].time.has_value());
        // Offsets are rounded from the whole distance, not summed block by block: block 2 starts
        // after 1024 frames, or 21333333.33 ns, while twice the rounded 10666667 would give
        // 21333334.
        EXPECT_EQ(*(*calls)[k].time - entry, expected[k]);
    }
    // Without an entry instant no block has a time.
    calls->clear();
    output_data_callback(std::span<float>(buffer), state, std::nullopt, 48000);
    ASSERT_EQ(calls->size(), 4u);
    for (const auto& call : *calls) EXPECT_FALSE(call.time.has_value());
}

// Mono expects the mean of both sides, (0.5 - 0.25) / 2 = 0.125, and channels after the second
// expect silence.
TEST(OutputCallback, ChannelsAreMappedFromLeftAndRight) {
    const struct Case {
        const char* name;
        std::uint16_t channels;
        std::vector<float> frame;
    } cases[] = {
        {"stereo", 2, {0.5f, -0.25f}},
        {"six channels", 6, {0.5f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mono", 1, {0.125f}},
        {"no channels is mono", 0, {0.125f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = new_output_callback_state(ConstantRenderer{0.5f, -0.25f}, c.channels, 48000, 512, false);
        // Filled with 7, a value no case expects, so a sample the callback leaves unwritten fails
        // the comparison.
        std::vector<float> buffer(c.frame.size() * 3, 7.0f);
        output_data_callback(std::span<float>(buffer), state, std::nullopt, 48000);
        for (std::size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], c.frame[i % c.frame.size()]) << i;
    }
    // Sums beyond full scale are clamped, non-finite ones are 0.
    EXPECT_EQ(map_output_channel(0.9f, 0.9f, 0, 2), 0.9f);
    EXPECT_EQ(map_output_channel(3.0f, 3.0f, 0, 1), 1.0f);
    EXPECT_EQ(map_output_channel(-2.0f, 0.0f, 0, 2), -1.0f);
    // The sum of 2e38 still fits a float, so the result is clamped to 1. In the next case infinity
    // minus infinity is NaN, which becomes 0.
    EXPECT_EQ(map_output_channel(1e38f, 1e38f, 0, 1), 1.0f);
    EXPECT_EQ(map_output_channel(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0, 1),
              0.0f);
}

TEST(OutputCallback, TrailingPartialFrameIsSilence) {
    auto state = new_output_callback_state(ConstantRenderer{0.5f, -0.5f}, 2, 48000, 4, false);
    std::vector<std::uint8_t> buffer(11, 1);  // two 4-frame blocks, then one frame and a half
    output_data_callback(std::span<std::uint8_t>(buffer), state, std::nullopt, 48000);
    // In unsigned 8-bit samples 0.5 is 128 + 64 = 192 and -0.5 is 64. Five whole stereo frames
    // fill 10 bytes; the eleventh cannot hold a full frame and gets the silence value 128.
    const std::vector<std::uint8_t> expected = {192, 64, 192, 64, 192, 64, 192, 64, 192, 64, 128};
    EXPECT_EQ(buffer, expected);
}

TEST(OutputCallback, WithoutAStateTheBufferIsSilence) {
    auto cell = testing::make_cell(ConstantRenderer{0.5f, 0.5f}, 2, 48000, 512);
    OutputClosure<ConstantRenderer> first{cell, std::nullopt};
    OutputClosure<ConstantRenderer> second{cell, std::nullopt};
    std::vector<std::uint16_t> buffer(8, 1);
    receive_output_buffer(std::span<std::uint16_t>(buffer), first, BufferInstants{});
    // In unsigned 16-bit samples 0.5 is 32768 + 16384 = 49152, and silence is 32768, not 0.
    EXPECT_EQ(buffer, std::vector<std::uint16_t>(8, 49152));
    // The state went to the first closure; the second has none.
    receive_output_buffer(std::span<std::uint16_t>(buffer), second, BufferInstants{});
    EXPECT_EQ(buffer, std::vector<std::uint16_t>(8, 32768));
    std::vector<float> floats(8, 1.0f);
    OutputClosure<ConstantRenderer> without_cell;
    receive_output_buffer(std::span<float>(floats), without_cell, BufferInstants{});
    EXPECT_EQ(floats, std::vector<float>(8, 0.0f));
}

TEST(OutputCallback, LatencyUpToTwoSecondsStampsTheBlocks) {
    const struct Case {
        const char* name;
        std::chrono::nanoseconds callback;
        std::chrono::nanoseconds playback;
        std::optional<std::chrono::nanoseconds> latency;  // none: no block time
    } cases[] = {
        {"exactly 2 s", 5s, 7s, 2s},
        {"no latency", 5s, 5s, 0ns},
        {"2 s and 1 ns", 5s, 7s + 1ns, std::nullopt},
        {"2.5 s", 5s, 7500ms, std::nullopt},
        {"playback before callback", 5s, 4999ms, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRenderer renderer;
        renderer.calls->reserve(4);
        auto calls = renderer.calls;
        OutputClosure<RecordingRenderer> closure{testing::make_cell(std::move(renderer), 2, 48000, 512), std::nullopt};
        std::vector<float> buffer(1024);
        const auto before = Clock::now();
        receive_output_buffer(std::span<float>(buffer), closure, BufferInstants{c.callback, c.playback});
        const auto after = Clock::now();
        // 1024 floats are 512 stereo frames, exactly one block.
        ASSERT_EQ(calls->size(), 1u);
        const BlockTime time = (*calls)[0].time;
        ASSERT_EQ(time.has_value(), c.latency.has_value());
        if (time) {
            // The entry instant is taken inside the call, so the block time less the latency must
            // lie between the two clock readings around it.
            EXPECT_GE(*time - *c.latency, before);
            EXPECT_LE(*time - *c.latency, after);
        }
    }
    EXPECT_EQ(estimate_playback_instant(Clock::time_point(1s), 2s), Clock::time_point(3s));
    // One second below the clock's maximum, adding 2 s would overflow, so no instant is expected.
    EXPECT_EQ(estimate_playback_instant(Clock::time_point::max() - 1s, 2s), std::nullopt);
    // A rate of 0 is expected to count as 1 Hz, which makes 48000 frames last 48000 s.
    EXPECT_EQ(offset_block_time(Clock::time_point(1s), 48000, 0), Clock::time_point(1s + 48000s));
}

// A promoter that always refuses, counting its calls.
std::atomic<int> refusals{0};
std::expected<platform::RealtimePromotion, platform::IoError> refuse(std::uint32_t, std::uint32_t) noexcept {
    ++refusals;
    return std::unexpected(platform::IoError::other("refused"));
}

TEST(OutputCallback, FailedPromotionIsNotRetried) {
    // Attempts are counted per thread, so a fresh thread makes sure that no earlier test has used
    // up the single try.
    std::thread([] {
        EXPECT_FALSE(promote_audio_thread(512, 48000, refuse));
        EXPECT_FALSE(promote_audio_thread(512, 48000, refuse));
        EXPECT_EQ(refusals.load(), 1);

        // The callback asks on its first call only, and this thread has
        // already tried: the platform is not asked again.
        auto state = new_output_callback_state(ConstantRenderer{}, 2, 48000, 512, true);
        std::vector<float> buffer(1024);
        output_data_callback(std::span<float>(buffer), state, std::nullopt, 48000);
        // The request is spent by the first buffer even though the promotion failed, so the second
        // buffer does not ask again.
        EXPECT_FALSE(state.pending_promotion.promote);
        output_data_callback(std::span<float>(buffer), state, std::nullopt, 48000);
        const AudioThreadPromotion promotion = audio_thread_promotion();
        // Still 1 after two direct calls and two buffers, as only the first call reached the
        // promoter.
        EXPECT_EQ(promotion.attempts, 1u);
        EXPECT_FALSE(promotion.promoted);
        EXPECT_EQ(platform::current_thread_scheduling(), platform::ThreadScheduling::Normal);
    }).join();
}

}  // namespace
}  // namespace audio_device
