/*
 * Reserves a sample vector's storage, then maps its pages on a worker pool in 4 MiB runs. The
 * vector's size stays unchanged, and false means that the reservation failed.
 */
#include "pcm/mapped_samples.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/process_memory.hpp"

namespace pcm {

bool reserve_mapped_samples(std::vector<float>& samples, std::size_t count, concurrency::WorkerPool& pool) {
    try {
        samples.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    constexpr std::size_t kRunBytes = std::size_t{4} << 20;
    auto* const bytes = reinterpret_cast<unsigned char*>(samples.data());
    const std::size_t total = samples.capacity() * sizeof(float);
    // The count rounds up for a short tail: 9 MiB gives three runs, the last of 1 MiB.
    pool.run_batch((total + kRunBytes - 1) / kRunBytes, [&](std::size_t r) {
        const std::size_t at = r * kRunBytes;
        platform::map_pages_for_writing(bytes + at, std::min(kRunBytes, total - at));
    });
    return true;
}

}  // namespace pcm
