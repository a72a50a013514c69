/*
 * Guards decoding against oversized input. One check refuses an unusable set of limits; the other
 * tests a frame count against the frame, duration and sample limits, in that order, and reports
 * the first one exceeded.
 */
#include "codec/decode_limits.hpp"

namespace codec {

std::expected<void, AudioError> check_decode_limits(const DecodeLimits& limits) {
    const bool valid = limits.max_encoded_bytes != 0 && limits.max_channels != 0 &&
                       limits.max_duration_seconds != 0 && limits.max_frames != 0 && limits.max_samples != 0 &&
                       limits.min_rate >= 1 && limits.min_rate <= limits.max_rate;
    if (!valid) {
        return std::unexpected(
            AudioError::invalid_input("audio decode limits must be non-zero and have an ordered sample-rate range"));
    }
    return {};
}

std::expected<void, AudioError> check_frame_count(const DecodeLimits& limits, unsigned __int128 frames,
                                                  std::optional<std::uint32_t> rate,
                                                  std::optional<std::uint64_t> channels) {
    using U128 = unsigned __int128;
    // Reaching a limit exactly is allowed here and in the tests below; only going past it fails.
    if (frames > limits.max_frames) return std::unexpected(AudioError::limit("decoded frame count", frames, limits.max_frames));
    if (rate) {
        // At 48000 Hz and 10 seconds this allows 480000 frames. Without a known rate the duration
        // cannot be tested and is skipped.
        const U128 allowed = U128{*rate} * limits.max_duration_seconds;
        if (frames > allowed) return std::unexpected(AudioError::limit("decoded duration frame count", frames, allowed));
    }
    if (channels) {
        // frames fits in 64 bits here, so the product cannot overflow 128.
        const U128 samples = frames * *channels;
        if (samples > limits.max_samples) {
            return std::unexpected(AudioError::limit("decoded sample count", samples, limits.max_samples));
        }
    }
    return {};
}

}  // namespace codec
