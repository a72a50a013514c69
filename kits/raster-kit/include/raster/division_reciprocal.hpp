#pragma once
// Exact unsigned 64-bit division by a divisor fixed at run time, prepared once
// and then applied without a divide instruction: a shift for powers of two,
// otherwise a multiply-high by the 128-bit reciprocal ceil(2^128 / d), which is
// exact for every 64-bit numerator.

#include <cstdint>

namespace raster {

struct DivisionReciprocal {
    unsigned __int128 multiplier = 0;  // ceil(2^128 / d); 0 when d is a power of two
    std::uint8_t shift = 0;            // log2 d when d is a power of two
};

// [any-thread] prepares division by `divisor`. Throws ContractViolation for 0
// ("assertion failed: divisor != 0").
[[nodiscard]] DivisionReciprocal prepare_division(std::uint64_t divisor);

// [any-thread] floor(numerator / d) for the d that `reciprocal` was made for.
[[nodiscard]] std::uint64_t divide(std::uint64_t numerator, const DivisionReciprocal& reciprocal) noexcept;

}  // namespace raster
