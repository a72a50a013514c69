/*
 * Builds the tables of a radix-2 transform once and then runs it in slices of bounded work. A call
 * first finishes the bit-reversal swaps, then goes through the butterfly stages with the half span
 * g doubling from 1 to n. The cursor records where the last call stopped, so the same arrays must
 * come back with it, untouched in between.
 */
#include "fft/prepared_fft.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "fft/contract_failure.hpp"

namespace fft {

namespace {

constexpr float kTwoPi = 6.2831855f;

std::uint64_t reversed_bits(std::uint64_t i, int bits) {
    std::uint64_t r = 0;
    // Bit b moves to position bits - 1 - b, so with 3 bits 3 (011) becomes 6 (110).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    return r;
}

}  // namespace

PreparedFft prepared_fft(std::uint64_t n) {
    if (n < 2 || !std::has_single_bit(n)) throw ContractFailure("FFT size must be a power of two >= 2");
    const int bits = std::countr_zero(n);
    if (bits > 32) throw ContractFailure("FFT size must fit the bit-reversal table");

    PreparedFft plan;
    plan.size = n;
    const std::uint64_t half = n / 2;
    plan.cosines.reserve(n - 1);
    plan.sines.reserve(n - 1);
    for (std::uint64_t k = 0; k < half; ++k) {
        const float theta = (static_cast<float>(k) * kTwoPi) / static_cast<float>(n);
        plan.cosines.push_back(std::cos(theta));
        plan.sines.push_back(std::sin(theta));
    }
    // For n = 8 the blocks hold 4, 2 and 1 entries at offsets 0, 4 and 6, which makes the n - 1 =
    // 7 entries reserved above.
    for (std::uint64_t stride = 2; stride <= half; stride *= 2) {
        for (std::uint64_t k = 0; k < half; k += stride) {
            plan.cosines.push_back(plan.cosines[k]);
            plan.sines.push_back(plan.sines[k]);
        }
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t r = reversed_bits(i, bits);
        // Keeping only i < r drops fixed points and the mirrored pair, which would undo the swap;
        // n = 8 leaves (1, 4) and (3, 6).
        if (i < r) plan.swaps.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(r));
    }
    return plan;
}

bool advance_fft(const PreparedFft& plan, std::span<float> real, std::span<float> imaginary, FftCursor& cursor,
                 std::uint64_t budget) noexcept {
    const std::uint64_t n = plan.size;
    assert(real.size() == n);
    assert(imaginary.size() == n);

    const std::uint64_t pairs = plan.swaps.size();
    const std::uint64_t swap_start = std::min(cursor.swaps_done, pairs);
    // The sum is clamped so that a huge budget meaning "run to the end" cannot wrap to a small
    // one.
    const std::uint64_t wanted = budget > std::numeric_limits<std::uint64_t>::max() - swap_start
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : swap_start + budget;
    const std::uint64_t swap_end = std::min(wanted, pairs);
    for (std::uint64_t s = swap_start; s < swap_end; ++s) {
        const auto [i, j] = plan.swaps[s];
        std::swap(real[i], real[j]);
        std::swap(imaginary[i], imaginary[j]);
    }
    cursor.swaps_done = std::max(cursor.swaps_done, swap_end);
    std::uint64_t remaining = budget - (swap_end - swap_start);

    std::uint64_t g = cursor.half_span == 0 ? 1 : cursor.half_span;
    cursor.half_span = g;
    // Unfinished swaps always leave remaining at 0, so no butterfly runs before the permutation is
    // complete.
    if (remaining == 0 || g >= n) return g == n;

    const std::uint64_t half = n / 2;
    const float* cosines = plan.cosines.data();
    const float* sines = plan.sines.data();
    while (remaining > 0 && g < n) {
        const std::uint64_t start = cursor.butterfly;
        const std::uint64_t stop = std::min(half, start + std::min(remaining, half));
        const std::uint64_t block = n - 2 * g;
        for (std::uint64_t b = start; b < stop; ++b) {
            const std::uint64_t v = b & (g - 1);
            // With g = 2 and b = 3, v is 1, top is 5 and bottom is 7: butterfly 3 is the second
            // one of the second group of four.
            const std::uint64_t top = 2 * b - v;
            const std::uint64_t bottom = top + g;
            const float c = cosines[block + v];
            const float s = sines[block + v];
            // Multiplies the bottom value by c - i s, the forward twiddle.
            const float pr = c * real[bottom] + s * imaginary[bottom];
            const float pi = c * imaginary[bottom] - s * real[bottom];
            // The bottom is written first because both results need the old top value.
            real[bottom] = real[top] - pr;
            imaginary[bottom] = imaginary[top] - pi;
            real[top] = real[top] + pr;
            imaginary[top] = imaginary[top] + pi;
        }
        cursor.butterfly = stop;
        remaining -= stop - start;
        // The stage advances only when all n/2 butterflies are done; otherwise the cursor keeps
        // the position for the next call.
        if (stop == half) {
            g *= 2;
            cursor.half_span = g;
            cursor.butterfly = 0;
        }
    }
    return g == n;
}

}  // namespace fft
