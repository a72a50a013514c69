#pragma once
// Whole-file reads of the plug-in's own files, which anything may have put
// there: regular files only, no link followed, at most 1 MiB, valid UTF-8.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "rack/domain/preset/preset_error.hpp"

namespace sorvint::detail {

inline constexpr std::uint64_t kMaxStoredFileBytes = 1u << 20;

// The text of the file; none when nothing is at the path. Errors: I/O "read"
// with the system's text, "file is larger than 1 MiB", or "the file is not
// valid UTF-8".
[[nodiscard]] std::expected<std::optional<std::string>, rack::PresetError> read_stored_text(
    const std::filesystem::path& path);

}  // namespace sorvint::detail
