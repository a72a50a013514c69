#pragma once
// The process's own memory: what it holds resident, handing freed heap
// memory back to the system, and mapping fresh pages ahead of their writes.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// [any-thread] The process's resident memory now, in bytes; nothing when
// the system does not tell.
std::optional<std::uint64_t> resident_bytes();

// [any-thread] Returns the heap's free pages to the system, so that memory a
// large job freed leaves the process's resident set. Costs a walk of the
// heap (milliseconds): call it after such a job, never on the audio thread.
void release_free_memory() noexcept;

// [any-thread] From now on every heap block of 1 MiB or more is mapped apart,
// so it leaves the resident set as soon as it is freed. Without this the
// heap raises that threshold each time such a block is freed (up to 32 MiB),
// and the large buffers allocated after it stay resident once freed. Call
// once, before the heavy work starts.
void release_large_blocks_when_freed() noexcept;

// [any-thread] Maps the whole pages inside [start, start + bytes) of memory the
// caller owns as writable now, so that the first writes there take no page
// faults; threads mapping parts of one block apart do it side by side. Changes
// no byte. A hint: where the system cannot, nothing happens.
void map_pages_for_writing(void* start, std::size_t bytes) noexcept;

}  // namespace platform
