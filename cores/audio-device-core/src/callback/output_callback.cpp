/*
 * Holds the arithmetic of an output callback: what one device channel gets from a stereo frame,
 * and when a frame will be heard. The library's instants are reduced to a latency, the latency is
 * added to a steady-clock time, and frame offsets are added to that. An unusable value becomes an
 * empty BlockTime, which the later steps pass on.
 */
#include "audio_device/callback/output_callback.hpp"

#include <cmath>
#include <limits>

namespace audio_device {

namespace {

constexpr std::chrono::nanoseconds kMaxLatency = std::chrono::seconds(2);

BlockTime add_checked(std::chrono::steady_clock::time_point base, std::int64_t nanoseconds) noexcept {
    std::int64_t sum = 0;
    const std::int64_t base_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(base.time_since_epoch()).count();
    if (__builtin_add_overflow(base_ns, nanoseconds, &sum)) return std::nullopt;
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(sum)));
}

}  // namespace

float map_output_channel(float left, float right, std::uint64_t channel, std::uint64_t channels) noexcept {
    float value = 0.0f;
    // Mono output averages both sides; channels past the second stay silent.
    if (channels < 2) value = (left + right) * 0.5f;
    else if (channel == 0) value = left;
    else if (channel == 1) value = right;
    // Must precede the clamp, which would let NaN through and turn infinity into full scale.
    if (!std::isfinite(value)) return 0.0f;
    return std::clamp(value, -1.0f, 1.0f);
}

std::optional<std::chrono::nanoseconds> playback_latency(BufferInstants instants) noexcept {
    if (instants.playback < instants.callback) return std::nullopt;
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(instants.playback.count(), instants.callback.count(), &difference)) return std::nullopt;
    return std::chrono::nanoseconds(difference);
}

BlockTime estimate_playback_instant(std::chrono::steady_clock::time_point now,
                                    std::optional<std::chrono::nanoseconds> latency) noexcept {
    // Exactly two seconds is still accepted.
    if (!latency || *latency > kMaxLatency || *latency < std::chrono::nanoseconds::zero()) return std::nullopt;
    return add_checked(now, latency->count());
}

BlockTime offset_block_time(BlockTime entry, std::uint64_t frames, std::uint32_t sample_rate) noexcept {
    if (!entry) return std::nullopt;
    // A zero rate counts as 1 to avoid dividing by zero. The 128-bit product cannot overflow,
    // whatever the frame count. One frame at 48000 Hz gives 2000048000 / 96000 = 20833 ns.
    const unsigned __int128 rate = sample_rate == 0 ? 1 : sample_rate;
    // Rounded to the nearest nanosecond: (2 × frames × 10^9 + rate) / (2 × rate).
    const unsigned __int128 nanoseconds =
        (static_cast<unsigned __int128>(frames) * 2'000'000'000u + rate) / (2 * rate);
    if (nanoseconds > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return add_checked(*entry, static_cast<std::int64_t>(nanoseconds));
}

}  // namespace audio_device
