#pragma once
// The processor's instruction-set extensions that the vector paths choose by.

namespace platform {

struct CpuFeatures {
    bool sse41 = false;
    bool avx2 = false;  // only when the OS also saves the 256-bit registers
};

// [any-thread] probed once per process; safe to call during static
// initialisation.
CpuFeatures cpu_features() noexcept;

}  // namespace platform
