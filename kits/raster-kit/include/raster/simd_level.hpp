#pragma once
// The vector level a renderer runs its per-pixel routines at. Every routine
// gives the same bytes at every level; the scalar member is the reference.

#include <cstdint>

#include "platform/cpu_features.hpp"

namespace raster {

enum class SimdLevel : std::uint8_t { scalar = 0, sse41 = 1, avx2 = 2 };

// [any-thread] AVX2 only together with SSE4.1; SSE4.1 alone gives sse41;
// anything else scalar.
[[nodiscard]] SimdLevel simd_level_for(platform::CpuFeatures features) noexcept;

// [any-thread] the level of this processor.
[[nodiscard]] SimdLevel detect_simd_level() noexcept;

}  // namespace raster
