#pragma once
// A private per-user work folder for files the program makes while it runs.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// [any-thread, while no thread changes the environment] `name` inside
// $XDG_RUNTIME_DIR (an absolute path) when that variable is set: created
// with mode 0700 when missing, and refused unless it is a folder (not a
// symbolic link) owned by this user that no one else may enter. Without the
// variable a fresh folder "<name>-XXXXXX" made by mkdtemp in the system's
// temporary folder. Errors: Io naming the step that failed; Other
// "the work folder '<path>' is not private to this user".
[[nodiscard]] std::expected<std::filesystem::path, IoError> private_work_folder(std::string_view name);

namespace detail {
// The same with the runtime folder given (none: not set).
[[nodiscard]] std::expected<std::filesystem::path, IoError> private_work_folder_in(
    const std::optional<std::filesystem::path>& runtime_folder, std::string_view name);
}  // namespace detail

}  // namespace platform
