#pragma once
// Seeds from the operating system's random source.

#include <cstdint>

namespace platform {

// [any-thread] 64 unpredictable bits; blocks only before the system's pool is
// first initialised.
std::uint64_t system_random_u64();

}  // namespace platform
