#pragma once
// The SHA-256 of an open installer, read through its descriptor.

#include <optional>
#include <string>

#include "platform/regular_file.hpp"

namespace update::detail {

// 64 lower-case hexadecimal digits of everything the file holds, read in
// blocks of 65,536 bytes; none on a read error.
std::optional<std::string> sha256_of(const platform::RegularFile& file);

}  // namespace update::detail
