#pragma once
// Runs of float samples to integer PCM, sample for sample what quantize_sample
// gives, several samples per vector where the CPU allows.

#include <cstddef>
#include <cstdint>

#include "codec/tpdf_dither.hpp"

namespace codec::detail {

// The dither offset of the sample that sees generator state `state`.
double tpdf_offset(std::uint64_t state);

// round(x * scale + d) clamped to [-scale, scale - 1], halves away from zero,
// NaN as 0 (scale is 2^15 or 2^23, |d| < 1).
std::int32_t quantize_value(float x, double d, double scale);

// out[i] = quantize_sample(in[i], bits, dither) for i < count, in order.
void quantize_samples(const float* in, std::size_t count, unsigned bits, TpdfDitherState& dither,
                      std::int32_t* out);

// 16-bit little-endian words of values already inside the 16-bit range.
void pack_s16(const std::int32_t* in, std::size_t count, std::byte* out);

}  // namespace codec::detail
