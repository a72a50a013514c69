#pragma once
// Float samples to integer PCM, with the seeded triangular dither that WAV and
// FLAC exports share.

#include <cstdint>

#include "codec/export_settings.hpp"

namespace codec {

// The dither generator of one file. Sample k of the file (counted in
// interleaved order from its first sample) sees the state
// seed + k * 0x3C6EF372FE94F82A (mod 2^64).
struct TpdfDitherState {
    bool active = false;
    std::uint64_t state = 0;

    // Inactive for NoDither; active with the seed unchanged for TpdfDither.
    static TpdfDitherState from(const Dither& dither);
};

inline constexpr std::uint64_t kTpdfDitherStep = 0x3C6EF372FE94F82AULL;

// [any-thread] round(x * 2^(bits-1) + d) clamped to [-2^(bits-1), 2^(bits-1) - 1],
// halves away from zero, NaN as 0; d in (-1, 1) LSB when `dither` is active,
// which then advances by one step. `bits` is 16 or 24.
std::int32_t quantize_sample(float x, unsigned bits, TpdfDitherState& dither);

}  // namespace codec
