/*
 * Picks the instruction level from the CPU's features; without SSE4.1 the result is scalar,
 * whatever AVX2 says.
 */
#include "raster/simd_level.hpp"

namespace raster {

SimdLevel simd_level_for(platform::CpuFeatures features) noexcept {
    if (!features.sse41) return SimdLevel::scalar;
    return features.avx2 ? SimdLevel::avx2 : SimdLevel::sse41;
}

SimdLevel detect_simd_level() noexcept { return simd_level_for(platform::cpu_features()); }

}  // namespace raster
