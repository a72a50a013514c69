// Cascades of second-order sections. The SSE2 path runs the sections side by
// side, one lane each, the cascade as a pipeline: at step t lane i takes
// sample t - i from lane i - 1's output of the step before. Each lane does the
// scalar section's operations in the scalar order, so the bits are the plain
// loop's.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "rack/service/modules/filter_primitives.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rack {

void run_sections_scalar(std::span<const Section> sections, std::span<SectionState> states,
                         std::span<float> samples) noexcept {
    const std::size_t count = std::min(sections.size(), states.size());
    for (float& x : samples) {
        float y = x;
        for (std::size_t i = 0; i < count; ++i) y = run_section(sections[i], states[i], y);
        x = y;
    }
}

#if defined(__SSE2__)

namespace {

// Four sections' coefficients and states, one section a lane.
struct Lanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;
};

Lanes load_lanes(std::span<const Section> sections, std::span<const SectionState> states, std::size_t first) {
    std::array<std::array<float, 4>, 9> v{};  // b0 b1 b2 a1 a2 x1 x2 y1 y2, by lane
    for (std::size_t l = 0; l < 4 && first + l < sections.size(); ++l) {
        const Section& c = sections[first + l];
        const SectionState& s = states[first + l];
        const float values[9] = {c.b0, c.b1, c.b2, c.a1, c.a2, s.x1, s.x2, s.y1, s.y2};
        for (std::size_t k = 0; k < 9; ++k) v[k][l] = values[k];
    }
    const auto lanes = [&](std::size_t k) { return _mm_loadu_ps(v[k].data()); };
    return {lanes(0), lanes(1), lanes(2), lanes(3), lanes(4), lanes(5), lanes(6), lanes(7), lanes(8)};
}

void store_lanes(const Lanes& g, std::span<SectionState> states, std::size_t first) {
    std::array<float, 4> x1, x2, y1, y2;
    _mm_storeu_ps(x1.data(), g.x1);
    _mm_storeu_ps(x2.data(), g.x2);
    _mm_storeu_ps(y1.data(), g.y1);
    _mm_storeu_ps(y2.data(), g.y2);
    for (std::size_t l = 0; l < 4 && first + l < states.size(); ++l) states[first + l] = {x1[l], x2[l], y1[l], y2[l]};
}

// fx::flush_subnormal of each lane: magnitudes below the smallest normal
// number become +0.
inline __m128 flushed(__m128 v) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::min())), v);
}

inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// One step of the four lanes on inputs x: fx::biquad_step, then the flushes
// of run_section; lanes outside `mask` (when masked) keep their states.
template <bool kMasked>
inline __m128 step(Lanes& g, __m128 x, __m128 mask) {
    __m128 y = _mm_mul_ps(g.b0, x);
    y = _mm_add_ps(y, _mm_mul_ps(g.b1, g.x1));
    y = _mm_add_ps(y, _mm_mul_ps(g.b2, g.x2));
    y = _mm_sub_ps(y, _mm_mul_ps(g.a1, g.y1));
    y = _mm_sub_ps(y, _mm_mul_ps(g.a2, g.y2));
    y = flushed(y);
    if constexpr (kMasked) {
        g.x2 = select(mask, g.x1, g.x2);
        g.x1 = select(mask, flushed(x), g.x1);
        g.y2 = select(mask, g.y1, g.y2);
        g.y1 = select(mask, y, g.y1);
    } else {
        g.x2 = g.x1;
        g.x1 = flushed(x);
        g.y2 = g.y1;
        g.y1 = y;
    }
    return y;
}

// The lanes one to the right, `first` in lane 0.
inline __m128 shifted_in(__m128 v, __m128 first) {
    return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), first);
}

// Lanes of `[first, first + 4)` whose sample t - lane lies in 0..n-1.
inline __m128 valid_lanes(std::int64_t t, std::int64_t n, std::int32_t first) {
    const __m128i lane = _mm_add_epi32(_mm_set1_epi32(first), _mm_set_epi32(3, 2, 1, 0));
    const __m128i sample = _mm_sub_epi32(_mm_set1_epi32(static_cast<std::int32_t>(t)), lane);
    const __m128i started = _mm_cmpgt_epi32(sample, _mm_set1_epi32(-1));
    const __m128i before_end = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<std::int32_t>(n)), sample);
    return _mm_castsi128_ps(_mm_and_si128(started, before_end));
}

float lane_of(__m128 v, std::size_t lane) {
    std::array<float, 4> values;
    _mm_storeu_ps(values.data(), v);
    return values[lane];
}

// The pipeline over one chunk of at most 2^30 samples with `count` (1..8)
// sections: two groups of four lanes.
void run_chunk(Lanes& a, Lanes& b, std::size_t count, std::span<float> samples) {
    const auto n = static_cast<std::int64_t>(samples.size());
    const auto last = static_cast<std::int64_t>(count) - 1;
    const bool two = count > 4;
    __m128 out_a = _mm_setzero_ps();
    __m128 out_b = _mm_setzero_ps();
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::int64_t t = 0; t < n + last; ++t) {
        const __m128 in = _mm_set_ss(t < n ? samples[static_cast<std::size_t>(t)] : 0.0f);
        const __m128 x_a = shifted_in(out_a, in);
        const __m128 x_b = shifted_in(out_b, _mm_shuffle_ps(out_a, out_a, _MM_SHUFFLE(3, 3, 3, 3)));
        if (t >= last && t < n) {
            out_a = step<false>(a, x_a, all);
            if (two) out_b = step<false>(b, x_b, all);
        } else {
            out_a = step<true>(a, x_a, valid_lanes(t, n, 0));
            if (two) out_b = step<true>(b, x_b, valid_lanes(t, n, 4));
        }
        if (t >= last) {
            const std::size_t lane = static_cast<std::size_t>(last) % 4;
            samples[static_cast<std::size_t>(t - last)] = lane_of(two ? out_b : out_a, lane);
        }
    }
}

}  // namespace

void run_sections(std::span<const Section> sections, std::span<SectionState> states,
                  std::span<float> samples) noexcept {
    const std::size_t count = std::min({sections.size(), states.size(), std::size_t{8}});
    if (count < 2 || sections.size() > 8 || samples.empty()) {
        run_sections_scalar(sections, states, samples);
        return;
    }
    Lanes a = load_lanes(sections.first(count), states.first(count), 0);
    Lanes b = load_lanes(sections.first(count), states.first(count), 4);
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        run_chunk(a, b, count, samples.subspan(at, std::min(kChunk, samples.size() - at)));
    }
    store_lanes(a, states.first(count), 0);
    store_lanes(b, states.first(count), 4);
}

#else

void run_sections(std::span<const Section> sections, std::span<SectionState> states,
                  std::span<float> samples) noexcept {
    run_sections_scalar(sections, states, samples);
}

#endif

}  // namespace rack
