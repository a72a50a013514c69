#pragma once
// A radix-2 complex forward FFT prepared once for one power-of-two size and
// run in place on separate real and imaginary f32 arrays, its work spread
// over as many calls as the caller likes, each bounded by a budget of
// elementary operations (one swap of the bit-reversal list, or one
// butterfly). Progress lives in the caller's FftCursor.
// prepared_fft allocates (main thread); advance_fft is [audio-thread]: it
// allocates nothing, takes no lock and makes no system call.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace fft {

struct PreparedFft {
    // Twiddles in per-stage blocks: the first n/2 entries are cos and sin of
    // (k x 6.2831855) / n in f32 for k = 0 .. n/2 - 1; each further block
    // holds every second entry of the one before, down to one entry. The
    // block of g entries starts at n - 2g. n - 1 entries in all.
    std::vector<float> cosines;
    std::vector<float> sines;
    // The bit-reversal permutation as the pairs (i, r), i < r, in ascending i.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps;
    std::uint64_t size = 0;
};

// Progress of one transform; all zeros starts a new one.
struct FftCursor {
    std::uint64_t swaps_done = 0;
    std::uint64_t half_span = 0;  // of the stage under way; 0 is read as 1, size() when complete
    std::uint64_t butterfly = 0;  // next butterfly of the stage, 0 .. n/2

    friend bool operator==(const FftCursor&, const FftCursor&) = default;
};

// The plan of size n. Throws ContractFailure with "FFT size must be a power
// of two >= 2", or "FFT size must fit the bit-reversal table" above 2^32.
PreparedFft prepared_fft(std::uint64_t n);

// At most `budget` operations of the transform of real + i imaginary, in
// place; true once it is complete (X[k] = sum x[m] e^(-2 pi i k m / n), in
// natural order, not normalised) and on every later call with the same
// cursor. A whole transform costs swaps.size() + (n/2) log2 n operations.
// Both spans must hold exactly n values (checked by an assertion).
bool advance_fft(const PreparedFft& plan, std::span<float> real, std::span<float> imaginary, FftCursor& cursor,
                 std::uint64_t budget) noexcept;

}  // namespace fft
