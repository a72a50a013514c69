#include "platform/cpu_features.hpp"

namespace platform {

CpuFeatures cpu_features() noexcept {
    static const CpuFeatures features = [] {
        // The probe may not have run yet when a static initialiser asks.
        __builtin_cpu_init();
        return CpuFeatures{.sse41 = __builtin_cpu_supports("sse4.1") != 0, .avx2 = __builtin_cpu_supports("avx2") != 0};
    }();
    return features;
}

}  // namespace platform
