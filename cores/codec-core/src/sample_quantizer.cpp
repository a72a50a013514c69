/*
 * Turns float samples into 16-bit or 24-bit integers, with optional triangular dither, and packs
 * 16-bit results into bytes. quantize_samples works in passes of up to 1024 samples: it makes the
 * dither offsets from the running state, moves the state on, then scales, rounds and clamps. The
 * AVX2 functions compute the same results as the scalar ones in groups and finish the remainder
 * one sample at a time, so a change to one route must be made in the other.
 */
#include "sample_quantizer.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/kernel_paths.hpp"
#include "platform/cpu_features.hpp"

namespace codec::detail {

namespace {

constexpr std::uint64_t kGoldenStep = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMix1 = 0xBF58476D1CE4E5B9ULL;
constexpr std::uint64_t kMix2 = 0x94D049BB133111EBULL;
// Samples per pass: the dither offsets of one pass are made first, then used.
constexpr std::size_t kPass = 1024;

// The mixing step of splitmix64 alone: callers add the increment to the state themselves, so the
// value for a given position can be computed without those before it.
std::uint64_t splitmix64_output(std::uint64_t z) {
    z = (z ^ (z >> 30)) * kMix1;
    z = (z ^ (z >> 27)) * kMix2;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly; the largest, 2^53 - 1, still gives a
// result below 1.
double unit_interval(std::uint64_t z) { return static_cast<double>(splitmix64_output(z) >> 11) * 0x1.0p-53; }

// Dither offsets of `count` samples from `state` (the state before the first).
void dither_offsets_scalar(std::uint64_t state, std::size_t count, double* d) {
    for (std::size_t i = 0; i < count; ++i, state += kTpdfDitherStep) d[i] = tpdf_offset(state);
}

void quantize_scalar(const float* in, const double* d, std::size_t count, double scale, std::int32_t* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = quantize_value(in[i], d != nullptr ? d[i] : 0.0, scale);
}

// ---- AVX2 ------------------------------------------------------------------

// a * b mod 2^64 per lane.
[[gnu::target("avx2")]] inline __m256i mul64(__m256i a, std::uint64_t b) {
    const __m256i lo = _mm256_set1_epi64x(static_cast<long long>(b & 0xFFFFFFFFu));
    const __m256i hi = _mm256_set1_epi64x(static_cast<long long>(b >> 32));
    // AVX2 has no 64-bit low multiply, so it is built from 32-bit halves; the product of both high
    // halves lies beyond 2^64 and drops out. For a = 2^32 + 3 and b = 5, cross is 5 and the result
    // 5 * 2^32 + 15.
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), lo), _mm256_mul_epu32(a, hi));
    return _mm256_add_epi64(_mm256_mul_epu32(a, lo), _mm256_slli_epi64(cross, 32));
}

// unit_interval per lane: the 53-bit integer is converted in two exact halves.
[[gnu::target("avx2")]] inline __m256d unit_interval_avx2(__m256i z) {
    z = mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), kMix1);
    z = mul64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), kMix2);
    z = _mm256_srli_epi64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 31)), 11);
    // ORing an integer n below 2^32 into the bit pattern of 2^52 yields the double 2^52 + n, and
    // subtracting 2^52 leaves n exactly: 5 becomes 2^52 + 5, then 5.
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000LL);
    const __m256d two52 = _mm256_set1_pd(0x1.0p52);
    const __m256d high = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(z, 32), magic)), two52);
    const __m256d low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(z, _mm256_set1_epi64x(0xFFFFFFFFLL)), magic)), two52);
    const __m256d whole = _mm256_add_pd(_mm256_mul_pd(high, _mm256_set1_pd(0x1.0p32)), low);
    return _mm256_mul_pd(whole, _mm256_set1_pd(0x1.0p-53));
}

[[gnu::target("avx2")]] void dither_offsets_avx2(std::uint64_t state, std::size_t count, double* d) {
    const auto lane = [&](std::uint64_t l) { return static_cast<long long>(state + l * kTpdfDitherStep); };
    // Lane l holds the state of sample i + l.
    __m256i s = _mm256_set_epi64x(lane(3), lane(2), lane(1), lane(0));
    const __m256i advance = _mm256_set1_epi64x(static_cast<long long>(4 * kTpdfDitherStep));
    const __m256i golden = _mm256_set1_epi64x(static_cast<long long>(kGoldenStep));
    const __m256i next = _mm256_set1_epi64x(static_cast<long long>(kTpdfDitherStep));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d u1 = unit_interval_avx2(_mm256_add_epi64(s, golden));
        const __m256d u2 = unit_interval_avx2(_mm256_add_epi64(s, next));
        _mm256_storeu_pd(d + i, _mm256_sub_pd(u1, u2));
        s = _mm256_add_epi64(s, advance);
    }
    // The tail starts at the state of sample i: for count 1023 the loop covers 1020 samples and
    // three are left.
    dither_offsets_scalar(state + i * kTpdfDitherStep, count - i, d + i);
}

// quantize_value on four samples.
[[gnu::target("avx2")]] inline __m128i quantize4(__m128 x, __m256d d, __m256d scale) {
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(x), scale), d);
    const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(v, whole);
    const __m256d one = _mm256_set1_pd(1.0);
    // A fraction of one half moves the value away from zero: 2.5 gives 3 and -2.5 gives -3.
    const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
    const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
    const __m256d top = _mm256_sub_pd(scale, one);
    // Rounding can step just over the range: at 16 bits 32767.6 rounds to 32768 and is brought
    // back to 32767.
    __m256d r = _mm256_min_pd(_mm256_sub_pd(_mm256_add_pd(whole, up), down), top);
    r = _mm256_blendv_pd(r, top, _mm256_cmp_pd(v, scale, _CMP_GE_OQ));
    const __m256d bottom = _mm256_sub_pd(_mm256_setzero_pd(), scale);
    r = _mm256_blendv_pd(r, bottom, _mm256_cmp_pd(v, bottom, _CMP_LE_OQ));
    // min_pd returns its second operand for NaN, so a NaN arrives here as top. The ordered
    // comparisons above leave it alone, and this one sets it to 0.
    r = _mm256_blendv_pd(r, _mm256_setzero_pd(), _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
    return _mm256_cvttpd_epi32(r);
}

[[gnu::target("avx2")]] void quantize_avx2(const float* in, const double* d, std::size_t count, double scale,
                                           std::int32_t* out) {
    const __m256d s = _mm256_set1_pd(scale);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d di = d != nullptr ? _mm256_loadu_pd(d + i) : _mm256_setzero_pd();
        const __m128i q = quantize4(_mm_loadu_ps(in + i), di, s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), q);
    }
    quantize_scalar(in + i, d != nullptr ? d + i : nullptr, count - i, scale, out + i);
}

[[gnu::target("avx2")]] void pack_s16_avx2(const std::int32_t* in, std::size_t count, std::byte* out) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 8));
        // packs works within 128-bit halves, giving a0-3 b0-3 a4-7 b4-7; 0xD8 swaps the middle two
        // quarters to restore the order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), packed);
    }
    for (; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(in[i]);
        out[2 * i] = static_cast<std::byte>(v);
        out[2 * i + 1] = static_cast<std::byte>(v >> 8);
    }
}

bool use_avx2() {
    static const bool available = platform::cpu_features().avx2;
    // The processor check is kept from the first call, while the scalar override is asked each
    // time.
    return available && !scalar_kernels_forced();
}

}  // namespace

// The difference of two uniform values in [0, 1) lies between -1 and 1 and is densest around 0. It
// is counted in steps of the output integer, since quantize_value adds it after scaling.
double tpdf_offset(std::uint64_t state) {
    return unit_interval(state + kGoldenStep) - unit_interval(state + kTpdfDitherStep);
}

std::int32_t quantize_value(float x, double d, double scale) {
    const double v = static_cast<double>(x) * scale + d;
    // NaN has to leave before the integer cast, which is undefined for it; infinities are caught
    // by the range tests.
    if (std::isnan(v)) return 0;
    // Beyond the range the clamp decides; inside it |v| < 2^24, where the
    // fraction below is exact and rounds halves away from zero.
    if (v >= scale) return static_cast<std::int32_t>(scale - 1.0);
    if (v <= -scale) return static_cast<std::int32_t>(-scale);
    auto whole = static_cast<std::int32_t>(v);
    const double fraction = v - whole;
    whole += static_cast<std::int32_t>(fraction >= 0.5) - static_cast<std::int32_t>(fraction <= -0.5);
    return std::min(whole, static_cast<std::int32_t>(scale - 1.0));
}

void quantize_samples(const float* in, std::size_t count, unsigned bits, TpdfDitherState& dither,
                      std::int32_t* out) {
    // A value of bits other than 24 is treated as 16.
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    const bool avx2 = use_avx2();
    double offsets[kPass];
    for (std::size_t done = 0; done < count; done += kPass) {
        const std::size_t n = std::min(kPass, count - done);
        const double* d = nullptr;
        if (dither.active) {
            if (avx2) {
                dither_offsets_avx2(dither.state, n, offsets);
            } else {
                dither_offsets_scalar(dither.state, n, offsets);
            }
            // Moves on by exactly n samples, so cutting the input into several calls gives the
            // same offsets as one call.
            dither.state += n * kTpdfDitherStep;
            d = offsets;
        }
        if (avx2) {
            quantize_avx2(in + done, d, n, scale, out + done);
        } else {
            quantize_scalar(in + done, d, n, scale, out + done);
        }
    }
}

// Values must lie in -32768..32767, as quantize_samples gives for 16 bits: there the saturating
// AVX2 pack and the scalar cast to the low 16 bits agree. The low byte goes first, so -2 becomes
// FE FF.
void pack_s16(const std::int32_t* in, std::size_t count, std::byte* out) {
    if (use_avx2()) {
        pack_s16_avx2(in, count, out);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(in[i]);
        out[2 * i] = static_cast<std::byte>(v);
        out[2 * i + 1] = static_cast<std::byte>(v >> 8);
    }
}

}  // namespace codec::detail
