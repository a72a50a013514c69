#pragma once
// The output data callback: fills each device buffer by rendering stereo
// blocks into two planar buffers, spreading them over the device's channels,
// converting them to the device's sample type and stamping every block with
// the moment it will be heard. Everything here runs on the library's stream
// thread [audio-thread]: no allocation, no lock, no wait; the only calls into
// the system are one steady-clock reading per device buffer and the one
// promotion request of the first call.
//
// Sections: the renderer concept; the state and its cell; channel mapping and
// instants; the callback; the entry the library calls.

#include "audio_device/callback/sample_conversion.hpp"
#include "audio_device/device/output_host.hpp"
#include "audio_device/promotion/priority.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace audio_device {

using BlockTime = std::optional<std::chrono::steady_clock::time_point>;

// Renders min(left.size(), right.size()) frames, and takes the block time
// stored before each render call.
template <class R>
concept BlockRenderer = std::movable<R> && requires(R& renderer, std::span<float> channel, BlockTime time) {
    { renderer.render(channel, channel) } noexcept;
    { renderer.set_block_time(time) } noexcept;
};

// A promotion the callback makes on its first call.
struct PromotionRequest {
    bool promote = false;
    std::uint32_t buffer_frames = 0;
    std::uint32_t sample_rate = 0;
};

template <BlockRenderer R>
struct OutputCallbackState {
    R renderer;
    std::vector<float> left;   // block_frames long
    std::vector<float> right;  // block_frames long
    std::uint64_t channels = 1;
    std::uint64_t block_frames = 0;
    PromotionRequest pending_promotion;
    std::uint32_t sample_rate = 0;
};

// [worker-thread] A state for a stream of `channels` (raised to at least 1)
// at `sample_rate` Hz whose renderer is called with blocks of `block_frames`;
// `promote` asks the first callback to promote its thread. Allocates.
template <BlockRenderer R>
OutputCallbackState<R> new_output_callback_state(R renderer, std::uint16_t channels, std::uint32_t sample_rate,
                                                 std::uint32_t block_frames, bool promote) {
    return OutputCallbackState<R>{
        .renderer = std::move(renderer),
        .left = std::vector<float>(block_frames, 0.0f),
        .right = std::vector<float>(block_frames, 0.0f),
        .channels = std::max<std::uint64_t>(channels, 1),
        .block_frames = block_frames,
        .pending_promotion = {promote, block_frames, sample_rate},
        .sample_rate = sample_rate,
    };
}

// Holds one callback state until a stream's first callback takes it. Shared
// by the worker and every stream built for it, so a failed build can be
// retried with the same state.
template <BlockRenderer R>
class CallbackStateCell {
public:
    explicit CallbackStateCell(OutputCallbackState<R> state) : state_(std::move(state)) {}

    // [audio-thread] Moves the state into `into` if nobody has taken it yet.
    bool take(std::optional<OutputCallbackState<R>>& into) noexcept {
        std::uint8_t expected = 0;
        if (!taken_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return false;
        }
        into.emplace(std::move(*state_));
        state_.reset();
        return true;
    }

private:
    std::atomic<std::uint8_t> taken_{0};
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
    std::optional<OutputCallbackState<R>> state_;
};

// The sample for device channel `channel` of `channels`: the average on a mono
// device, left and right on channels 0 and 1, 0 beyond; a non-finite result is
// 0 and the result is clamped to -1..1.
float map_output_channel(float left, float right, std::uint64_t channel, std::uint64_t channels) noexcept;

// The library's playback instant minus its callback instant; none when the
// playback instant is earlier.
std::optional<std::chrono::nanoseconds> playback_latency(BufferInstants instants) noexcept;

// When the first frame of a device buffer will be heard: `now` plus
// `latency`. None without a latency, above 2 s of latency, or on overflow.
BlockTime estimate_playback_instant(std::chrono::steady_clock::time_point now,
                                    std::optional<std::chrono::nanoseconds> latency) noexcept;

// `entry` plus `frames` frames at `sample_rate` (0 read as 1), to the nearest
// nanosecond; none when `entry` is none or on overflow.
BlockTime offset_block_time(BlockTime entry, std::uint64_t frames, std::uint32_t sample_rate) noexcept;

// Fills all of `buffer` (interleaved device samples) from `state`'s renderer
// in blocks of at most its block frames; the block starting k blocks into the
// buffer is stamped `instant` + k × block frames. A trailing partial frame is
// silence.
template <OutputSample T, BlockRenderer R>
void output_data_callback(std::span<T> buffer, OutputCallbackState<R>& state, BlockTime instant,
                          std::uint32_t sample_rate) noexcept {
    const std::uint64_t channels = state.channels == 0 ? 1 : state.channels;
    const PromotionRequest promotion = std::exchange(state.pending_promotion, PromotionRequest{});
    if (promotion.promote) promote_callback_thread(promotion.buffer_frames, promotion.sample_rate);

    const std::uint64_t block = std::min<std::uint64_t>({state.left.size(), state.right.size(), state.block_frames});
    if (block == 0) {
        std::ranges::fill(buffer, silence_value<T>());
        return;
    }
    std::uint64_t chunk_samples = 0;
    if (__builtin_mul_overflow(block, channels, &chunk_samples)) chunk_samples = buffer.size();

    std::uint64_t chunk_index = 0;
    for (std::size_t offset = 0; offset < buffer.size(); ++chunk_index) {
        const std::size_t samples = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_samples, buffer.size() - offset));
        std::span<T> chunk = buffer.subspan(offset, samples);
        offset += samples;
        const std::size_t frames = static_cast<std::size_t>(samples / channels);
        if (frames >= 1) {
            std::uint64_t offset_frames = 0;
            const bool overflow = __builtin_mul_overflow(chunk_index, block, &offset_frames);
            state.renderer.set_block_time(overflow ? BlockTime{} : offset_block_time(instant, offset_frames, sample_rate));
            state.renderer.render(std::span<float>(state.left).first(frames), std::span<float>(state.right).first(frames));
        }
        std::size_t s = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::uint64_t j = 0; j < channels; ++j) {
                chunk[s++] = convert_sample<T>(map_output_channel(state.left[i], state.right[i], j, channels));
            }
        }
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(s), chunk.end(), silence_value<T>());
    }
}

// What a stream's data callback carries: its cell until the stream is
// dropped, and the state once taken from it.
template <BlockRenderer R>
struct OutputClosure {
    std::shared_ptr<CallbackStateCell<R>> cell;
    std::optional<OutputCallbackState<R>> state;
};

// The entry the library calls for every device buffer. The first call takes
// the state from the cell; without a state the buffer is silence.
template <OutputSample T, BlockRenderer R>
void receive_output_buffer(std::span<T> buffer, OutputClosure<R>& closure, BufferInstants instants) noexcept {
    if (buffer.data() == nullptr) return;
    if (!closure.state && closure.cell) closure.cell->take(closure.state);
    if (!closure.state) {
        std::ranges::fill(buffer, silence_value<T>());
        return;
    }
    const BlockTime instant = estimate_playback_instant(std::chrono::steady_clock::now(), playback_latency(instants));
    output_data_callback(buffer, *closure.state, instant, closure.state->sample_rate);
}

}  // namespace audio_device
