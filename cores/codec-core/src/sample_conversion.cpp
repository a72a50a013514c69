#include "sample_conversion.hpp"

#include <immintrin.h>

#include <cstring>

#include "codec/kernel_paths.hpp"
#include "platform/cpu_features.hpp"

namespace codec::detail {

namespace {

template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float s16_to_float(std::int16_t v) { return static_cast<float>(v) / 32768.0f; }
float s32_to_float(std::int32_t v) { return static_cast<float>(static_cast<double>(v) / 2147483648.0); }

// Frames [first, frames) of every channel; frames before `first` are left as they are.
template <class T, class Convert>
void convert(const SampleView& view, float* out, Convert to_float, std::size_t first = 0) {
    if (!view.planar) {
        const std::uint8_t* in = view.planes[0];
        const std::size_t count = view.frames * view.channels;
        for (std::size_t i = first * view.channels; i < count; ++i) out[i] = to_float(load<T>(in + i * sizeof(T)));
        return;
    }
    for (std::size_t c = 0; c < view.channels; ++c) {
        const std::uint8_t* in = view.planes[c];
        for (std::size_t f = first; f < view.frames; ++f) {
            out[f * view.channels + c] = to_float(load<T>(in + f * sizeof(T)));
        }
    }
}

// ---- AVX2: 16-bit and 32-bit integers and planar floats, interleaved or as --
// ---- one or two planes ------------------------------------------------------

// Eight 16-bit values from p as floats: exact, then scaled by 2^-15 (exact,
// as the division is).
[[gnu::target("avx2")]] inline __m256 s16x8(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)), _mm256_set1_ps(0x1.0p-15f));
}

// Eight 32-bit values from p: exact in double, scaled by 2^-31, then narrowed.
[[gnu::target("avx2")]] inline __m256 s32x8(const std::uint8_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m256d scale = _mm256_set1_pd(0x1.0p-31);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(a), scale));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(b), scale));
    return _mm256_set_m128(hi, lo);
}

[[gnu::target("avx2")]] inline __m256 f32x8(const std::uint8_t* p) {
    return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
}

// Converts the leading whole groups of eight frames (eight samples of
// interleaved input); returns the frames done.
template <class T, __m256 (*Eight)(const std::uint8_t*)>
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t convert_avx2(const SampleView& view, float* out) {
    if (view.channels == 0) return 0;
    if (!view.planar || view.channels == 1) {
        const std::size_t count = view.frames * view.channels;
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) _mm256_storeu_ps(out + i, Eight(view.planes[0] + i * sizeof(T)));
        return i / view.channels;
    }
    if (view.channels != 2) return 0;
    std::size_t f = 0;
    for (; f + 8 <= view.frames; f += 8) {
        const __m256 l = Eight(view.planes[0] + f * sizeof(T));
        const __m256 r = Eight(view.planes[1] + f * sizeof(T));
        const __m256 a = _mm256_unpacklo_ps(l, r);  // l0 r0 l1 r1 | l4 r4 l5 r5
        const __m256 b = _mm256_unpackhi_ps(l, r);  // l2 r2 l3 r3 | l6 r6 l7 r7
        _mm256_storeu_ps(out + 2 * f, _mm256_permute2f128_ps(a, b, 0x20));
        _mm256_storeu_ps(out + 2 * f + 8, _mm256_permute2f128_ps(a, b, 0x31));
    }
    return f;
}

[[gnu::target("avx2")]] std::size_t convert_s16_avx2(const SampleView& view, float* out) {
    return convert_avx2<std::int16_t, s16x8>(view, out);
}

[[gnu::target("avx2")]] std::size_t convert_s32_avx2(const SampleView& view, float* out) {
    return convert_avx2<std::int32_t, s32x8>(view, out);
}

// Planar floats are only interleaved.
[[gnu::target("avx2")]] std::size_t interleave_f32_avx2(const SampleView& view, float* out) {
    return view.planar ? convert_avx2<float, f32x8>(view, out) : 0;
}

bool use_avx2() {
    static const bool available = platform::cpu_features().avx2;
    return available && !scalar_kernels_forced();
}

}  // namespace

void convert_to_float(const SampleView& view, float* out) {
    switch (view.format) {
    case SampleFormat::U8:
        convert<std::uint8_t>(view, out, [](std::uint8_t v) { return static_cast<float>(v) / 128.0f - 1.0f; });
        break;
    case SampleFormat::S16:
        convert<std::int16_t>(view, out, s16_to_float, use_avx2() ? convert_s16_avx2(view, out) : 0);
        break;
    case SampleFormat::S32:
        convert<std::int32_t>(view, out, s32_to_float, use_avx2() ? convert_s32_avx2(view, out) : 0);
        break;
    case SampleFormat::S64:
        convert<std::int64_t>(
            view, out, [](std::int64_t v) { return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0); });
        break;
    case SampleFormat::F32:
        convert<float>(view, out, [](float v) { return v; }, use_avx2() ? interleave_f32_avx2(view, out) : 0);
        break;
    case SampleFormat::F64:
        convert<double>(view, out, [](double v) { return static_cast<float>(v); });
        break;
    }
}

}  // namespace codec::detail
