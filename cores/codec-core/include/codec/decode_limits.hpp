#pragma once
// The ceilings every decode is checked against, before and while decoding.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

#include "codec/audio_error.hpp"

namespace codec {

// A 64-bit field with all bits set means unlimited.
struct DecodeLimits {
    static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t max_encoded_bytes = kUnlimited;     // file size or byte image length
    std::uint64_t max_channels = kUnlimited;
    std::uint64_t max_duration_seconds = kUnlimited;  // frames may not exceed rate x this
    std::uint64_t max_frames = kUnlimited;
    std::uint64_t max_samples = kUnlimited;           // frames x channels
    std::uint32_t min_rate = 1;                       // Hz
    std::uint32_t max_rate = std::numeric_limits<std::uint32_t>::max();  // Hz

    // The limits of embedded audio: everything unlimited, rates 1..=4294967295.
    static constexpr DecodeLimits unlimited() { return {}; }
};

// [any-thread] Error InvalidInput "audio decode limits must be non-zero and
// have an ordered sample-rate range" unless the five 64-bit fields are
// non-zero, min_rate is at least 1 and min_rate <= max_rate.
[[nodiscard]] std::expected<void, AudioError> check_decode_limits(const DecodeLimits& limits);

// [any-thread] Checks a frame count in this order: above max_frames gives
// LimitExceeded "decoded frame count"; with a known rate, above
// rate x max_duration_seconds gives "decoded duration frame count" (maximum the
// product); with a known channel count, frames x channels above max_samples
// gives "decoded sample count" (actual the product). Products are 128-bit.
[[nodiscard]] std::expected<void, AudioError> check_frame_count(const DecodeLimits& limits, unsigned __int128 frames,
                                                                std::optional<std::uint32_t> rate,
                                                                std::optional<std::uint64_t> channels);

}  // namespace codec
