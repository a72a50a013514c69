#pragma once
// Sample storage mapped on a pool before it is filled, so that a long
// buffer's fresh pages are faulted in side by side rather than one by one by
// its first writer.

#include <cstddef>
#include <vector>

#include "sync/worker_pool.hpp"

namespace pcm {

// [job-thread] Reserves `count` samples in the empty `samples` and maps the
// storage's pages on `pool`; size and contents stay as they were. False when
// the storage cannot be allocated, and then nothing is reserved.
[[nodiscard]] bool reserve_mapped_samples(std::vector<float>& samples, std::size_t count,
                                          concurrency::WorkerPool& pool);

}  // namespace pcm
