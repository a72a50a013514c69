#pragma once
// Small helpers shared by the raster kit's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "raster/simd_level.hpp"

namespace raster::test {

// A pixel from its four bytes in memory order.
constexpr std::uint32_t rgba(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

inline std::string level_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::scalar:
            return "scalar";
        case SimdLevel::sse41:
            return "sse41";
        case SimdLevel::avx2:
            return "avx2";
    }
    return "unknown";
}

}  // namespace raster::test

namespace raster {
// Names levels in test output.
inline void PrintTo(SimdLevel level, std::ostream* os) { *os << test::level_name(level); }
}  // namespace raster

namespace raster::test {

// Skips the running test when this processor lacks `level`.
#define RASTER_SKIP_WITHOUT_LEVEL(level)                                                               \
    do {                                                                                               \
        if (static_cast<int>(::raster::detect_simd_level()) < static_cast<int>(level)) {               \
            GTEST_SKIP() << "this processor has no " << ::raster::test::level_name(level) << " level"; \
        }                                                                                              \
    } while (false)

}  // namespace raster::test
