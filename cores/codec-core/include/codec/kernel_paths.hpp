#pragma once
// The sample conversions of decoding and writing choose their vector paths
// from the CPU. Forcing the scalar paths for the whole process lets a test or
// a benchmark check that both give the same bits.

namespace codec {

// [any-thread] Takes effect from the next conversion.
void force_scalar_kernels(bool forced);
bool scalar_kernels_forced();

}  // namespace codec
