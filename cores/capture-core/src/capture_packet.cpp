/*
 * Turns raw little-endian float32 bytes into samples and hands out clock epoch numbers. The
 * capture worker decodes each non-silent packet here and takes a new epoch when device positions
 * stop being continuous. The epoch counter is shared by the whole process, so two sources can't
 * get the same number.
 */
#include "capture/capture_packet.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>

namespace capture {

namespace {

std::atomic<std::uint64_t> g_last_epoch{0};

}  // namespace

std::expected<std::vector<float>, PlatformAudioError> decode_capture_pcm(std::span<const std::byte> bytes,
                                                                      std::uint64_t frames, std::uint16_t channels) {
    using E = PlatformAudioError;
    if (channels == 0) {
        return std::unexpected(E::decode("PCM channel layout mismatch: buffers contain 0, format declares 0"));
    }
    // With this limit samples * 4 is at most 2^64 - 4, so neither product below can wrap.
    constexpr std::uint64_t kMostSamples = (std::uint64_t{1} << 62) - 1;
    if (frames > kMostSamples / channels) return std::unexpected(E::decode("PCM buffer size overflow"));
    const std::uint64_t samples = frames * channels;
    const std::uint64_t required = samples * 4;
    if (bytes.size() < required) {
        return std::unexpected(E::decode(
            fmt::format("truncated PCM buffer: {} bytes required, {} bytes available", required, bytes.size())));
    }
    std::vector<float> out;
    try {
        out.resize(samples);
    } catch (const std::bad_alloc&) {
        return std::unexpected(E{E::Allocation{"captured PCM output", required}});
    }
    for (std::uint64_t i = 0; i < samples; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, bytes.data() + i * 4, 4);
        if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap32(bits);
        const float value = std::bit_cast<float>(bits);
        // NaN and infinities become silence, and finite values are clamped: 1.5 turns into 1.0.
        out[i] = std::isfinite(value) ? std::fmin(1.0f, std::fmax(-1.0f, value)) : 0.0f;
    }
    return out;
}

std::expected<std::uint64_t, PlatformAudioError> next_capture_epoch() {
    std::uint64_t last = g_last_epoch.load(std::memory_order_relaxed);
    do {
        // Refuses instead of wrapping, which would hand out old epochs again. A failed exchange
        // reloads `last`, so this check is repeated for the new value.
        if (last == std::numeric_limits<std::uint64_t>::max()) {
            return std::unexpected(PlatformAudioError::stream("capture clock epoch overflowed"));
        }
    } while (!g_last_epoch.compare_exchange_weak(last, last + 1, std::memory_order_relaxed));
    return last + 1;
}

}  // namespace capture
