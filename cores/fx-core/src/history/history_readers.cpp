/*
 * Reads delayed samples from ring histories, cubic or linear, one at a time or as a block. Block
 * reads share one delay, so they find the slot of the oldest sample needed and walk forward, using
 * a small straight copy where the run crosses the ring's end. The glide readers blend the values
 * at an old and a new delay by a weight. Histories are only read here; pushing is left to the
 * caller.
 */
#include "fx/history/history_readers.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fx {

using detail::glide;

namespace {

// Cubic reads along a run of samples, oldest first: read i takes p3..p0 from
// run[i]..run[i + 3]. The SSE2 path does the scalar read's operations in its
// order, two reads at a time.
void cubic_run(const float* run, double f, float* out, std::size_t n) noexcept {
    // Shared by both loops: the SSE2 loop leaves i at the first read not yet done, and the scalar
    // loop finishes from there.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128d vf = _mm_set1_pd(f);
    const __m128d half = _mm_set1_pd(0.5), one_half = _mm_set1_pd(1.5);
    const __m128d two = _mm_set1_pd(2.0), two_half = _mm_set1_pd(2.5);
    // Loads two neighbouring floats with no alignment demand and widens them, so the lanes hold
    // reads i and i + 1. The last load ends at run[n + 2], the final sample of the run.
    const auto load = [&](std::size_t at) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run + at))));
    };
    for (; i + 2 <= n; i += 2) {
        const __m128d p3 = load(i), p2 = load(i + 1), p1 = load(i + 2), p0 = load(i + 3);
        const __m128d c1 = _mm_mul_pd(half, _mm_sub_pd(p2, p0));
        const __m128d c2 = _mm_sub_pd(_mm_add_pd(_mm_sub_pd(p0, _mm_mul_pd(two_half, p1)), _mm_mul_pd(two, p2)),
                                      _mm_mul_pd(half, p3));
        const __m128d c3 = _mm_add_pd(_mm_mul_pd(half, _mm_sub_pd(p3, p0)), _mm_mul_pd(one_half, _mm_sub_pd(p1, p2)));
        __m128d y = _mm_add_pd(_mm_mul_pd(c3, vf), c2);
        y = _mm_add_pd(_mm_mul_pd(y, vf), c1);
        y = _mm_add_pd(_mm_mul_pd(y, vf), p1);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(y));
    }
#endif
    for (; i < n; ++i) {
        const double p3 = run[i], p2 = run[i + 1], p1 = run[i + 2], p0 = run[i + 3];
        // The curve gives p1 at f = 0 and p2, the next older sample, at f = 1; p0 and p3 only
        // shape the slopes.
        const double c1 = 0.5 * (p2 - p0);
        const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
        const double c3 = 0.5 * (p3 - p0) + 1.5 * (p1 - p2);
        out[i] = static_cast<float>(((c3 * f + c2) * f + c1) * f + p1);
    }
}

// Cubic reads along the run of samples from slot `first` on, across the
// ring's end where it must.
void cubic_reads_from(const SampleHistory& history, std::size_t first, double f, std::span<float> out) noexcept {
    const std::size_t length = history.length();
    const std::size_t n = out.size();
    const float* samples = history.samples.data();
    // n reads span n + 3 samples. In a ring of 100 from slot 90, seven reads just fit, while eight
    // need 101 and take the wrapped path.
    if (first + n + 3 <= length) {
        cubic_run(samples + first, f, out.data(), n);
        return;
    }
    constexpr std::size_t kChunk = 64;
    std::array<float, kChunk + 3> run;
    // Neighbouring chunks overlap by three input samples, because m outputs need m + 3 inputs.
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t m = std::min(kChunk, n - at);
        for (std::size_t j = 0; j < m + 3; ++j) run[j] = samples[(first + at + j) % length];
        cubic_run(run.data(), f, out.data() + at, m);
    }
}

}  // namespace

// Reproduces a loop that reads and then pushes each sample, run after the whole block has been
// pushed: the first read lies n frames further back, the last only one.
void cubic_reads_before_pushes(const SampleHistory& history, SplitDelay s, std::span<float> out) noexcept {
    assert(cubic_reads_reach(history, s, out.size()));
    // Read i's farthest sample is now s.whole + 2 + (n - i) frames back.
    cubic_reads_from(history, detail::slot_back(history, s.whole + 2 + out.size()), s.fraction, out);
}

// Runs before the block is pushed, so each later read lies one frame nearer. With whole 10 and
// eight reads, the last takes samples 5 to 2 back; the newest one it needs must already be
// written.
void cubic_reads_ahead(const SampleHistory& history, SplitDelay s, std::span<float> out) noexcept {
    assert(cubic_reads_ahead_reach(history, s, out.size()));
    // Read i's farthest sample is now s.whole + 2 - i frames back.
    cubic_reads_from(history, detail::slot_back(history, s.whole + 2), s.fraction, out);
}

std::pair<float, float> read_tap_glide_cubic(const SampleHistory& left, const SampleHistory& right,
                                             const TapGlide& tap) noexcept {
    const float new_left = read_history_cubic(left, tap.new_delay);
    const float new_right = read_history_cubic(right, tap.new_delay);
    // At weight 1 the new value is returned unblended and the old delay is not read.
    if (tap.weight == 1.0f) return {new_left, new_right};
    return {glide(read_history_cubic(left, tap.old_delay), new_left, tap.weight),
            glide(read_history_cubic(right, tap.old_delay), new_right, tap.weight)};
}

float read_tap_glide_linear(std::span<const TapGlide> taps, const SampleHistory& history, std::size_t tap) noexcept {
    assert(taps.size() <= 8 && tap < taps.size());
    const TapGlide& t = taps[tap];
    const float new_value = read_history_linear(history, t.new_delay);
    if (t.weight == 1.0f) return new_value;
    return glide(read_history_linear(history, t.old_delay), new_value, t.weight);
}

// Nests two fades: the outer one moves between taps, the inner one between each tap's own delays.
// With both under way, each channel costs four linear reads.
std::pair<float, float> read_tap_pair(const SampleHistory& left, const SampleHistory& right,
                                      const TapChoiceGlide& choice, std::span<const TapGlide> taps) noexcept {
    const float new_left = read_tap_glide_linear(taps, left, choice.new_tap);
    const float new_right = read_tap_glide_linear(taps, right, choice.new_tap);
    if (choice.weight == 1.0f) return {new_left, new_right};
    return {glide(read_tap_glide_linear(taps, left, choice.old_tap), new_left, choice.weight),
            glide(read_tap_glide_linear(taps, right, choice.old_tap), new_right, choice.weight)};
}

float read_scaled_tap_linear(const SampleHistory& history, const TapGlide& tap, double scale, double offset) noexcept {
    return glide(read_history_linear(history, tap.old_delay * scale + offset),
                 read_history_linear(history, tap.new_delay * scale + offset), tap.weight);
}

ModulatedRead bounded_modulated_read(const SampleHistory& history, double modulation, double delay) noexcept {
    assert(delay >= 2.0);
    // The swing is limited evenly both ways: a delay of 10 moves between 2 and 18. Below 2 the
    // bounds would cross, which std::clamp does not allow.
    const double at = delay + std::clamp(modulation, 2.0 - delay, delay - 2.0);
    return {read_history_cubic(history, at), read_history_linear(history, at)};
}

}  // namespace fx
