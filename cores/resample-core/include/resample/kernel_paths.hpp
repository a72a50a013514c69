#pragma once
// The conversion and stretching kernels choose their vector paths from the CPU.
// Forcing the scalar paths for the whole process lets a test or a benchmark
// check that both give the same bits.

namespace resample {

// [any-thread] Takes effect from the next kernel run.
void force_scalar_kernels(bool forced);
bool scalar_kernels_forced();

}  // namespace resample
