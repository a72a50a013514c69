#pragma once
// SHA-256 digests written as 64 lowercase hexadecimal characters.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/regular_file.hpp"

namespace onnx {

// [any-thread] The digest of `bytes`.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// [any-thread] The digest of `file` read from its start to its current end in reads of up to
// 64 KiB. Error: the system text of a failed read.
[[nodiscard]] std::expected<std::string, std::string> sha256_hex(const platform::RegularFile& file);

}  // namespace onnx
