#pragma once
// Whole, lenient decode of an encoded image held in memory (audio the
// application carries inside itself).

#include <cstddef>
#include <expected>
#include <span>

#include "codec/audio_error.hpp"
#include "codec/decode_limits.hpp"
#include "pcm/audio_buffer.hpp"

namespace codec {

// [any-thread] Decodes `bytes` (copied first, so the caller may release them)
// into one interleaved buffer at the stream's rate; damaged packets are
// skipped. A stream without packets gives an empty buffer of the probed rate
// and channel count (44100 Hz and 2 channels where undeclared). Errors: the
// limits' InvalidInput; LimitExceeded "encoded byte count" and every probe and
// per-packet limit; AllocationFailed "encoded audio snapshot" or "decoded
// audio samples"; the probe's and the decoder's DecodeError.
[[nodiscard]] std::expected<pcm::AudioBuffer, AudioError> decode_audio_bytes(std::span<const std::byte> bytes,
                                                                            const DecodeLimits& limits);

}  // namespace codec
