#pragma once
// The process's own memory: what it holds resident, and handing freed heap
// memory back to the system.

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

}  // namespace platform
