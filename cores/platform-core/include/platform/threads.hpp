#pragma once
// What the machine offers threads, and the name the OS shows for a thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// [any-thread] The CPUs this process may run on (its affinity mask), or none
// when the OS does not tell.
std::optional<std::uint64_t> available_parallelism();

// [any-thread] Names the calling thread. Linux keeps at most 15 bytes: a longer
// name is cut there, at a UTF-8 character boundary.
[[nodiscard]] std::expected<void, IoError> set_current_thread_name(std::string_view name);

// [any-thread] The calling thread's name as the OS reports it.
[[nodiscard]] std::expected<std::string, IoError> current_thread_name();

}  // namespace platform
