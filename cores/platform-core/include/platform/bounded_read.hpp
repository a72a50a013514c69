#pragma once
// Whole-file reads of paths that come from outside the program.

#include "platform/io_error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <vector>

namespace platform {

struct BoundedReadError {
    enum class Kind { Io, NotRegularFile, TooLarge };

    Kind kind = Kind::Io;
    // The failure as an I/O error: the OS error for Kind::Io, a fixed text naming the path otherwise.
    IoError io;
};

inline constexpr std::uint64_t kUnboundedRead = std::numeric_limits<std::uint64_t>::max();

// [any-thread] Reads the whole file at `path`. The final path component must not be a symbolic link
// (it fails with ELOOP) and the file must be regular: a FIFO or device is refused without blocking.
// More than `max_bytes` bytes fail with TooLarge, also when the file grows while it is read.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, BoundedReadError> read_bounded_file(
    const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace platform
