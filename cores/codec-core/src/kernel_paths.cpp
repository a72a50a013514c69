/*
 * Holds one process-wide flag, initially false; relaxed ordering suffices because it publishes no
 * other data.
 */
#include "codec/kernel_paths.hpp"

#include <atomic>

namespace codec {

namespace {

std::atomic<bool> forced_scalar{false};

}  // namespace

void force_scalar_kernels(bool forced) { forced_scalar.store(forced, std::memory_order_relaxed); }

bool scalar_kernels_forced() { return forced_scalar.load(std::memory_order_relaxed); }

}  // namespace codec
